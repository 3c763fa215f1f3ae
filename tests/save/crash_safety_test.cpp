// A writer killed at any moment leaves the system file whole: a child
// process writes ever newer versions of it in a loop and is killed with
// SIGKILL at a random moment after its first complete write; after each
// kill the file must be exactly a version the child wrote completely, no
// older than the last one it reported done: never a mix, a part or nothing.
#include <gtest/gtest.h>
#include <poll.h>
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

// Writes versions firstVersion, firstVersion + 1, ... and reports each
// complete one with a byte on `done`.
[[noreturn]] void WriteForever(const std::string& path, int firstVersion, int done) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(60);  // never outlive a stuck test
  platform::SetDebugOutputToStderr(false);
  SystemData data;
  script::C_FlagStore flags;
  for (int v = firstVersion;; ++v) {
    BuildVersion(v, &data, &flags);
    if (!SaveSystemData(path, kWord, data, flags)) ::_exit(3);
    const char byte = 1;
    if (::write(done, &byte, 1) != 1) ::_exit(4);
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
  int onDisk = 0, midWrite = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      WriteForever(path, onDisk + 1, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    // The kill lands at a random moment once the writer is at work.
    pollfd ready{pipeEnds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 20000), 1) << "the writer never finished a first write";
    ::usleep(static_cast<useconds_t>(random() % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself, status " << status;

    SystemData data;
    script::C_FlagStore flags;
    ASSERT_EQ(LoadSystemData(path, kWord, &data, &flags), SystemLoadResult::Loaded) << "after kill " << kill;
    const int version = static_cast<int>(flags.GetNumber(FlagKind::System, "S_Version"));
    ASSERT_GT(version, onDisk) << "after kill " << kill << ": a complete write is missing";
    const auto bytes = platform::ReadWholeFile(path);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(std::string(bytes->begin(), bytes->end()), ExpectedBytes(version))
        << "after kill " << kill << " the file is not version " << version << " as written";
    onDisk = version;

    // A temporary file left behind means the kill came in the middle of a
    // write; clear it for the next round.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "sysdata.d") continue;
      EXPECT_EQ(name.rfind("sysdata.d.tmp-", 0), 0u) << name;
      std::filesystem::remove(entry.path());
      ++midWrite;
    }
  }
  // Some kills did land between the new file's creation and its rename.
  EXPECT_GE(midWrite, kKills / 20);
}

}  // namespace
}  // namespace serenade::save
