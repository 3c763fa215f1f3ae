/*
 * Picks the lock folder and takes a single-instance lock with flock. Acquire builds
 * <folder>/<name>.lock, opens or creates it and tries an exclusive, non-blocking lock. On success
 * the returned object owns the descriptor, and its destructor closes it, which releases the lock.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace serenade::platform {

std::string RuntimeFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  std::string dir = "/tmp/serenade-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& name, LockResult* result, std::string* error,
                                                    const std::string& folder) {
  const std::string path = (folder.empty() ? RuntimeFolder() : folder) + "/" + name + ".lock";
  // O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the lock.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *result = LockResult::Failed;
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved because close may change it; only EWOULDBLOCK means another process holds the
    // lock.
    const int why = errno;
    close(fd);
    *result = why == EWOULDBLOCK ? LockResult::AlreadyHeld : LockResult::Failed;
    if (error) *error = path + ": " + std::strerror(why);
    return nullptr;
  }
  *result = LockResult::Acquired;
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd, path));
}

InstanceLock::~InstanceLock() {
  // Closing drops the lock; the file stays so that the next start does not
  // race a removal.
  close(fd_);
}

}  // namespace serenade::platform
