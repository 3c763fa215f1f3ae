#pragma once
// Keeps a second copy of the game from running: an advisory lock on a file
// in the user's runtime folder, held for the life of the process. The lock
// goes away with the process, however it ends, so a crash leaves nothing
// stale behind.
#include <memory>
#include <string>

namespace serenade::platform {

enum class LockResult { Acquired, AlreadyHeld, Failed };

class InstanceLock {
 public:
  // Takes the lock named `name` in `folder` (the runtime folder when
  // empty). On AlreadyHeld or Failed returns null; `error` says why.
  static std::unique_ptr<InstanceLock> Acquire(const std::string& name, LockResult* result, std::string* error,
                                               const std::string& folder = {});
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  const std::string& path() const { return path_; }

 private:
  InstanceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// $XDG_RUNTIME_DIR, else a per-user folder below /tmp.
std::string RuntimeFolder();

}  // namespace serenade::platform
