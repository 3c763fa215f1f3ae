/*
 * Builds the map from bare file name to the chosen loose file by walking the game folder
 * depth-first. ScanFolder lists each folder, converts host names with GameNameFromHost and skips
 * the excluded folders and files. It hands each regular file to Offer, which settles clashes
 * between files of the same name. visited_ holds folder identities only while Scan runs and is
 * emptied at both ends.
 */
#include "archive/loose_index.h"

#include "base/sjis.h"
#include "base/trace.h"
#include "platform/file.h"
#include "platform/text_codec.h"

namespace serenade::archive {
namespace {

bool SkipFolder(const std::string& name) {
  // Matching uses the host name and is case-sensitive, so folders named "debug" or "SaveData" are
  // still scanned.
  return name.empty() || name[0] == '.' || name[0] == '_' || name == "Debug" || name == "Release" ||
         name == "savedata";
}

bool SkipFile(const std::string& name) { return name.empty() || name[0] == '_' || name == "desktop.ini"; }

std::string_view FromPatch(std::string_view path) {
  const std::size_t at = sjis::Find(path, "patch");
  // For "data\patch2\bgm" this gives "patch2\bgm"; Offer compares the text from the first "patch"
  // onward.
  return at == std::string_view::npos ? std::string_view() : path.substr(at);
}

}  // namespace

std::string GameNameFromHost(const std::string& hostName) {
  if (platform::IsValidUtf8(hostName)) {
    if (auto converted = platform::Utf8ToCp932(hostName)) return *converted;
  }
  return hostName;
}

void LooseIndex::Scan(const std::string& gameDir) {
  visited_.clear();
  // The game folder is marked first, so a link back to it is not followed.
  if (const auto self = platform::IdentityOf(gameDir)) visited_.insert(*self);
  ScanFolder(gameDir, "");
  visited_.clear();
}

void LooseIndex::ScanFolder(const std::string& hostFolder, const std::string& relFolder) {
  const auto entries = platform::ListDirectory(hostFolder);
  if (!entries) return;
  for (const platform::DirEntry& entry : *entries) {
    const std::string hostPath = hostFolder + "/" + entry.name;
    const std::string name = GameNameFromHost(entry.name);
    if (entry.isDirectory) {
      if (SkipFolder(entry.name)) continue;
      // A link back to a folder already entered would make the scan endless.
      const auto identity = platform::IdentityOf(hostPath);
      // A folder whose identity cannot be read is skipped as well.
      if (!identity || !visited_.insert(*identity).second) {
        Trace("[DIR]  %s is a folder already scanned (a link); not entered again", hostPath.c_str());
        continue;
      }
      Trace("[DIR]  %s", hostPath.c_str());
      // The host path keeps the name as it is on disk, while the relative path is built from the
      // Shift-JIS name.
      ScanFolder(hostPath, relFolder.empty() ? name : relFolder + "\\" + name);
      continue;
    }
    if (SkipFile(entry.name)) continue;
    if (!entry.isRegular) {
      Trace("loose files: %s is neither a file nor a folder; left out", hostPath.c_str());
      continue;
    }
    Offer(name, relFolder, hostPath);
  }
}

void LooseIndex::Offer(const std::string& name, const std::string& relFolder, const std::string& hostPath) {
  LooseFile file{hostPath, relFolder.empty() ? name : relFolder + "\\" + name};
  auto it = files_.find(name);
  if (it == files_.end()) {
    files_.emplace(name, std::move(file));
    return;
  }
  const std::string_view folderFromPatch = FromPatch(relFolder);
  if (folderFromPatch.empty()) {
    it->second = std::move(file);  // ordinary folders: the last one found wins
    return;
  }
  const std::string_view recordedFromPatch = FromPatch(it->second.relPath);
  // Between patch folders the comparison is byte-wise: "patch2" beats "patch1", but "patch10"
  // loses to "patch2".
  if (recordedFromPatch.empty() || folderFromPatch > recordedFromPatch) {
    it->second = std::move(file);
    return;
  }
  // The file already recorded stays when its patch path is equal or greater.
  Trace("重複したファイル名：%s", LogText(name).c_str());
}

const LooseFile* LooseIndex::Find(std::string_view name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace serenade::archive
