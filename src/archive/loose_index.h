#pragma once
// The loose-file index: bare file name -> the file chosen for it among the
// game folder's sub-folders. Files in folders whose path contains "patch"
// take precedence; between patch folders the greater path wins; among
// ordinary folders the file found last wins.
//
// "patch" is looked for in the path relative to the game folder, so where
// the game itself is installed does not matter.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace serenade::archive {

struct LooseFile {
  std::string hostPath;  // absolute path on the host, to open the file
  std::string relPath;   // relative to the game folder, "\"-separated, Shift-JIS
};

class LooseIndex {
 public:
  // Scans the game folder recursively. Sub-folders starting with "." or "_"
  // and the folders "Debug", "Release" and "savedata" are skipped, as are
  // files starting with "_" and "desktop.ini". A folder reached a second
  // time through a link is not entered again (so a link loop ends), and
  // anything that is neither a regular file nor a folder is left out.
  void Scan(const std::string& gameDir);

  // Offers one file found in `relFolder` ("\"-separated, "" for the game
  // folder itself) under `name`; applies the precedence rules.
  void Offer(const std::string& name, const std::string& relFolder, const std::string& hostPath);

  const LooseFile* Find(std::string_view name) const;
  bool empty() const { return files_.empty(); }
  std::size_t size() const { return files_.size(); }
  const std::map<std::string, LooseFile, std::less<>>& files() const { return files_; }

 private:
  void ScanFolder(const std::string& hostFolder, const std::string& relFolder);
  std::map<std::string, LooseFile, std::less<>> files_;
  std::set<platform::FileIdentity> visited_;  // folders entered during a scan
};

// A host file name as the engine names it: names stored as UTF-8 on disk
// become Shift-JIS; anything else is kept byte for byte.
std::string GameNameFromHost(const std::string& hostName);

}  // namespace serenade::archive
