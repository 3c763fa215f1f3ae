// A writer killed at any moment leaves the system file whole: a child
// process writes ever newer versions of it in a loop and is killed with
// SIGKILL at random moments; after each kill the file must be exactly the
// version that was there before or one the child wrote completely.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/debug_output.h"
#include "save/record_test_support.h"
#include "save/system_data.h"
#include "support/scratch_dir.h"

namespace serenade::save {
namespace {

using script::FlagKind;

constexpr std::uint32_t kWord = 0x5A3C96E1;
constexpr int kKills = 250;

// Version v of the system data; sizes vary from version to version so that
// a mix of two versions could not pass for either.
void BuildVersion(int v, SystemData* data, script::C_FlagStore* flags) {
  *data = SystemData{};
  flags->Clear();
  data->musicVolume = v % 101;
  for (int k = 0; k < kEffectChannels; ++k) data->effectVolumes[static_cast<std::size_t>(k)] = (v + k) % 101;
  const int marks = 200 + (v * 37) % 800;
  for (int m = 0; m < marks; ++m)
    data->readMarks["scene" + std::to_string(m % 40) + ".evt"]["*lbl_" + std::to_string(m)] = v + m;
  flags->SetNumber(FlagKind::System, "S_Version", v);
  for (int f = 0; f < (v * 13) % 300; ++f)
    flags->SetString(FlagKind::System, "S_F" + std::to_string(f), std::string(static_cast<std::size_t>(v % 50), 'x'));
}

std::string ExpectedBytes(int v) {
  SystemData data;
  script::C_FlagStore flags;
  BuildVersion(v, &data, &flags);
  return serenade::testing::ScrambledByHand(FormatSystemData(data, flags), kWord);
}

[[noreturn]] void WriteForever(const std::string& path, int firstVersion) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(60);  // never outlive a stuck test
  platform::SetDebugOutputToStderr(false);
  SystemData data;
  script::C_FlagStore flags;
  for (int v = firstVersion;; ++v) {
    BuildVersion(v, &data, &flags);
    if (!SaveSystemData(path, kWord, data, flags)) ::_exit(3);
  }
}

TEST(SystemFileCrashSafety, AKilledWriterLeavesTheOldOrTheNewCompleteFile) {
  serenade::testing::ScratchDir dir;
  const std::string path = dir.str() + "/sysdata.d";
  {
    SystemData data;
    script::C_FlagStore flags;
    BuildVersion(0, &data, &flags);
    ASSERT_TRUE(SaveSystemData(path, kWord, data, flags));
  }
  std::mt19937 random(20240607);
  int onDisk = 0, advanced = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriteForever(path, onDisk + 1);
    ::usleep(static_cast<useconds_t>(random() % 6000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself, status " << status;

    SystemData data;
    script::C_FlagStore flags;
    ASSERT_EQ(LoadSystemData(path, kWord, &data, &flags), SystemLoadResult::Loaded) << "after kill " << kill;
    const int version = static_cast<int>(flags.GetNumber(FlagKind::System, "S_Version"));
    ASSERT_GE(version, onDisk) << "after kill " << kill;
    const auto bytes = platform::ReadWholeFile(path);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(std::string(bytes->begin(), bytes->end()), ExpectedBytes(version))
        << "after kill " << kill << " the file is not version " << version << " as written";
    if (version != onDisk) ++advanced;
    onDisk = version;
  }
  // The kills did land while the writer was at work.
  EXPECT_GE(advanced, kKills / 10);

  // Nothing else in the folder but temporary files of killed writers.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "sysdata.d" || name.rfind("sysdata.d.tmp-", 0) == 0) << name;
  }
}

}  // namespace
}  // namespace serenade::save
