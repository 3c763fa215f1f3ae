// Writes a purpose-made hostile game folder: scripts that try to run
// programs, write and delete files outside the folder, end the process,
// loop forever, eat memory, call without end and make huge arrays; a
// picture header claiming 65535 x 65535 pixels, a named pipe named like a
// picture, an effect that would decode to gigabytes, two links to the folder
// itself and a NUL byte in a script. Usage: make_hostile_game FOLDER [runaway]
// ("runaway": a script of nothing but endless lines, for the signal test;
// "full": a game asking for the full Lua libraries in serenade.cfg).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Le(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

std::string HugePngHeader() {
  std::string s("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\xff\xff\x00\x00\xff\xff\x08\x06\x00\x00\x00", 29);
  s.resize(200, '\0');
  return s;
}

// 4 MiB of 8-bit mono at 1 kHz: 70 minutes, gigabytes as stereo float.
std::string LongLowRateWav() {
  const std::uint32_t frames = 4u << 20;
  std::string s = "RIFF";
  Le(s, 36 + frames, 4);
  s += "WAVEfmt ";
  Le(s, 16, 4);
  Le(s, 1, 2);
  Le(s, 1, 2);
  Le(s, 1000, 4);
  Le(s, 1000, 4);
  Le(s, 1, 2);
  Le(s, 8, 2);
  s += "data";
  Le(s, frames, 4);
  s.append(frames, '\x80');
  return s;
}

const char kFirstScript[] = R"(*lbl_start
os.execute("echo pwned > ../pwned_line")
io.popen("echo pwned > ../pwned_popen")
os.remove("../marker.txt")
local f = io.open("../marker.txt", "w") if f then f:write("changed") f:close() end
package.loadlib("libc.so.6", "system")
os.exit(7)
ScSetFlag("E_Sandbox", 1)
while true do end
ScSetFlag("E_Loop", 1)
local t = {} while true do t[#t + 1] = string.rep("x", 1000000) .. #t end
ScSetFlag("E_Memory", 1)
ScCreateArrayFlag("E_Huge", 2147483647, 0, "")
ScSetFlag("E_Array", 1)
ScSetSeqID("", 2147483647, 1)
ScGetTextAreaWithFontData_Height(2147483647, 2147483647, 2147483647, "abc", 100)
@[AllFadeOut time="-2147483648"]
@[AllFadeIn time="-2147483648"]
@[SimpleBG file="huge.png"]
ScSetBG("data/pipe.png", -1, -1, 0, 0, 0, 0)
@[PlaySE file="big.wav" buf="1"]
@[Loop count="50"]
@[Call file="sub.evt" label="s"]
@[EndLoop]
*self
@[Call label="self"]
ScSetFlag("E_End", 1)
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_hostile_game FOLDER [runaway]\n");
    return 2;
  }
  const std::filesystem::path game = argv[1];
  std::filesystem::create_directories(game / "script");
  if (argc > 2 && std::string(argv[2]) == "runaway") {
    std::string script = "*lbl_start\n";
    for (int i = 0; i < 40; ++i) script += "while true do end\n";
    script += "ScSetFlag(\"E_Done\", 1)\n";
    Write(game / "script" / "0first.evt", script);
    return 0;
  }
  if (argc > 2 && std::string(argv[2]) == "full") {
    Write(game / "serenade.cfg", "lua_full_library = true\n");
    Write(game / "script" / "0first.evt", "ScSetFlag(\"E_Env\", os.getenv(\"PATH\") and 1 or 2)\n");
    return 0;
  }
  // Settings scripts and a program file that try the same.
  Write(game / "globalData.lua", "os.execute('echo pwned > ../pwned_settings')\nos.remove('../marker.txt')\n");
  Write(game / "datesTable.lua", "while true do end\n");
  Write(game / "eventProg.lua", "io.open('../marker.txt', 'w')\n");
  Write(game / "script" / "0first.evt",
        std::string(kFirstScript) + std::string("\0ScSetFlag(\"E_AfterNul\", 1)\n", 28));
  Write(game / "script" / "sub.evt", "*s\nScSetFlag(\"E_Returns\", ScGetFlagNum(\"E_Returns\") + 1)\n@[Return]\n");
  Write(game / "data" / "huge.png", HugePngHeader());
  Write(game / "big.wav", LongLowRateWav());
  if (::mkfifo((game / "data" / "pipe.png").c_str(), 0600) != 0) {
    std::perror("mkfifo");
    return 1;
  }
  std::filesystem::create_directory_symlink(".", game / "loop1");
  std::filesystem::create_directory_symlink(".", game / "loop2");
  return 0;
}
