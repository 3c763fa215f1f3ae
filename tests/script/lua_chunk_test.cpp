/*
 * Checks the Shift-JIS pre-pass and loader of lua_chunk. EscapeSjisInLuaStrings doubles a 0x5C
 * trail byte inside short quoted strings so the stock Lua lexer keeps it as a character, while
 * long strings, comments and text outside strings pass unchanged. NeedsSjisEscape must report
 * exactly when that rewrite changes its input. The LuaChunkRun fixture gives each test a fresh
 * state with the standard libraries, loads chunks through LoadGameChunk and reads back global x.
 * Through it the tests check single characters, random text, arbitrary bytes, hand-escaped text,
 * ordinary escapes and precompiled chunks.
 */
#include "script/lua_chunk.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <string>

#include "script/lua_host.h"

namespace serenade::script {
namespace {

struct EscapeCase {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(LuaChunk, DoublesTrailBackslashesOnlyInsideShortStrings) {
  const EscapeCase cases[] = {
      {"plain ASCII", "x = 'a\\n' -- c", "x = 'a\\n' -- c"},
      {"double quotes", "x = \"\x95\x5C\x8E\xA6\"", "x = \"\x95\x5C\x5C\x8E\xA6\""},
      {"single quotes", "x = '\x8F\x5C'", "x = '\x8F\x5C\x5C'"},
      {"two in a row", "x='\x8F\x5C\x94\x5C'", "x='\x8F\x5C\x5C\x94\x5C\x5C'"},
      {"already escaped by hand", "x='\x95\x5C\x5C\x8E\xA6'", "x='\x95\x5C\x5C\x8E\xA6'"},
      {"other quote inside", "x=\"'\x8F\x5C'\"", "x=\"'\x8F\x5C\x5C'\""},
      {"escaped quote before", "x='\\'\x8F\x5C'", "x='\\'\x8F\x5C\x5C'"},
      {"escaped backslash before", "x='\\\\\x8F\x5C'", "x='\\\\\x8F\x5C\x5C'"},
      {"backslash before a lead byte", "x='\\\x8F\x5C'", "x='\\\x8F\x5C\x5C'"},
      {"long string", "x=[[\x8F\x5C]]", "x=[[\x8F\x5C]]"},
      {"long string with level", "x=[==[\x8F\x5C]]'\x8F\x5C]==]", "x=[==[\x8F\x5C]]'\x8F\x5C]==]"},
      {"line comment", "-- '\x8F\x5C\nx='\x8F\x5C'", "-- '\x8F\x5C\nx='\x8F\x5C\x5C'"},
      {"long comment", "--[[ '\x8F\x5C ]] x='\x8F\x5C'", "--[[ '\x8F\x5C ]] x='\x8F\x5C\x5C'"},
      {"string ends at a line break", "x='a\ny='\x8F\x5C'", "x='a\ny='\x8F\x5C\x5C'"},
      {"escaped line break", "x='a\\\n\x8F\x5C'", "x='a\\\n\x8F\x5C\x5C'"},
      {"outside strings", "\x8F\x5C", "\x8F\x5C"},
      {"lead byte at the end", "x='\x8F", "x='\x8F"},
      {"stray lead byte before the quote", "x='\x8F' y='\x8F\x5C'", "x='\x8F' y='\x8F\x5C\x5C'"},
      {"escaped stray lead byte", "x='\\\x8F' y='\x8F\x5C'", "x='\\\x8F' y='\x8F\x5C\x5C'"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapeSjisInLuaStrings(c.input), c.expected) << c.what;
    // The predicate is checked against the rewrite itself: true exactly when the expected output
    // differs from the input.
    EXPECT_EQ(NeedsSjisEscape(c.input), c.input != c.expected) << c.what;
  }
}

class LuaChunkRun : public ::testing::Test {
 protected:
  // Each test owns one state, closed by the destructor.
  LuaChunkRun() : L_(luaL_newstate()) { luaL_openlibs(L_); }
  ~LuaChunkRun() override { lua_close(L_); }

  // Compiles and runs `chunk`; returns global x, or the error text prefixed
  // with "error: ".
  std::string RunAndRead(const std::string& chunk) {
    // On a load or run failure the message is on top of the stack; settop(0) clears it so the next
    // call starts empty.
    if (LoadGameChunk(L_, chunk, "test") != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
      std::string message = std::string("error: ") + lua_tostring(L_, -1);
      lua_settop(L_, 0);
      return message;
    }
    lua_getglobal(L_, "x");
    std::size_t length = 0;
    const char* text = lua_tolstring(L_, -1, &length);
    // "(nil)" tells an unset x apart from an empty string.
    std::string value = text ? std::string(text, length) : std::string("(nil)");
    lua_settop(L_, 0);
    return value;
  }

  lua_State* L_;
};

TEST_F(LuaChunkRun, CharactersEndingIn5CStayIntact) {
  // 十 表 能 予 ソ ― all end in 0x5C.
  const std::string characters[] = {"\x8F\x5C", "\x95\x5C", "\x94\x5C", "\x97\x5C", "\x83\x5C", "\x81\x5C"};
  for (const std::string& c : characters) {
    for (const char* quote : {"\"", "'"}) {
      // If the 0x5C were read as an escape, the following 'n' would turn into a line feed; the
      // equality rules that out.
      const std::string inMiddle = c + "n" + c + "\x8E\xA6";  // "十n十示": n must not become a line break
      EXPECT_EQ(RunAndRead(std::string("x = ") + quote + c + quote), c);
      EXPECT_EQ(RunAndRead(std::string("x = ") + quote + inMiddle + quote), inMiddle);
      // Concatenating two literals checks that each string still closes at its own quote.
      EXPECT_EQ(RunAndRead(std::string("x = ") + quote + c + quote + " .. " + quote + c + quote), c + c);
    }
  }
}

TEST_F(LuaChunkRun, RandomShiftJisTextRoundTrips) {
  // Random mixes of ASCII and double-byte characters, a third of them with
  // a 0x5C trail byte, compiled from a string literal, come back unchanged.
  std::uint32_t seed = 12345;
  // A linear congruential step from a fixed seed; next(range) takes the bits above the lowest
  // eight, modulo range, so every run repeats.
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const std::uint32_t length = next(12);
    for (std::uint32_t k = 0; k < length; ++k) {
      switch (next(3)) {
        case 0:
          text += static_cast<char>('a' + next(26));
          break;
        case 1: {
          // The lead byte falls in 0x81-0x9F or 0xE0-0xEF, each paired with a 0x5C trail.
          const std::uint32_t lead = next(2) ? 0x81 + next(0x1F) : 0xE0 + next(0x10);
          text += static_cast<char>(lead);
          text += '\x5C';
          break;
        }
        default: {
          const std::uint32_t lead = 0x81 + next(0x1F);
          // The trail spans 0x40-0xFC; 0x7F is not a Shift-JIS trail byte, so it is moved to 0x80.
          std::uint32_t trail = 0x40 + next(0xBD);
          if (trail == 0x7F) trail = 0x80;
          text += static_cast<char>(lead);
          text += static_cast<char>(trail);
          break;
        }
      }
    }
    const char* quote = next(2) ? "'" : "\"";
    ASSERT_EQ(RunAndRead(std::string("x = ") + quote + text + quote), text) << "round " << round;
  }
}

TEST_F(LuaChunkRun, ArbitraryBytesNeverUpsetThePrePass) {
  // Bytes that matter to the walk, in random order: the pre-pass only ever
  // adds backslashes, and the loader gets a chunk it can judge.
  const char alphabet[] = {'\'', '"', '\\', '[', ']', '=', '-', '\n', '\r', 'a', '\x81', '\x95', '\xE0', '\x5C', '\x7F', '\xFD'};
  std::uint32_t seed = 99;
  for (int round = 0; round < 2000; ++round) {
    std::string chunk;
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t length = (seed >> 8) % 40;
    for (std::uint32_t k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      chunk += alphabet[(seed >> 8) % sizeof(alphabet)];
    }
    const std::string escaped = EscapeSjisInLuaStrings(chunk);
    // The pre-pass only inserts bytes, so the output is never shorter.
    ASSERT_GE(escaped.size(), chunk.size());
    std::string withoutAdded;
    // Walking the output and keeping each byte that matches the next input byte rebuilds the input
    // exactly when the output is the input with bytes added.
    for (std::size_t i = 0, j = 0; j < escaped.size(); ++j) {
      if (i < chunk.size() && escaped[j] == chunk[i]) {
        withoutAdded += escaped[j];
        ++i;
      }
    }
    EXPECT_EQ(withoutAdded, chunk);
    // The raw chunk goes to the loader; its result is ignored, and the run must only end without a
    // crash.
    if (LoadGameChunk(L_, chunk, "fuzz") == 0) lua_pcall(L_, 0, 0, 0);
    lua_settop(L_, 0);
  }
}

TEST_F(LuaChunkRun, HandEscapedCharactersKeepTheirMeaning) {
  // Written around the stock lexer: "表\示" reads as "表示".
  EXPECT_EQ(RunAndRead("x = '\x95\x5C\x5C\x8E\xA6'"), "\x95\x5C\x8E\xA6");
  EXPECT_EQ(RunAndRead("x = '\x95\x5C\x5C'"), "\x95\x5C");
}

TEST_F(LuaChunkRun, EscapesOfTheScriptStillWork) {
  EXPECT_EQ(RunAndRead("x = 'a\\tb\\\\c\\65'"), "a\tb\\cA");
  EXPECT_EQ(RunAndRead("x = [[\x8F\x5C]]"), "\x8F\x5C");
  // A broken string still gives the stock error, with the chunk name "test".
  EXPECT_EQ(RunAndRead("x = 'unfinished"), "error: [string \"test\"]:1: unfinished string near '<eof>'");
}

TEST_F(LuaChunkRun, PrecompiledChunksAreLoadedUntouched) {
  // The stock loader turns the doubled trail into a single 0x5C, so the bytecode holds the
  // intended value.
  ASSERT_EQ(luaL_loadstring(L_, "x = '\x8F\x5C\x5C'"), 0);  // the bytes as the pre-pass would give them
  std::string bytecode;
  lua_dump(
      L_,
      [](lua_State*, const void* p, std::size_t size, void* out) {
        // The writer appends each block and returns 0 so the dump continues.
        static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
        return 0;
      },
      &bytecode);
  lua_settop(L_, 0);
  // The bytecode goes through LoadGameChunk unchanged; were the pre-pass applied to it, the value
  // would not come back as the single character.
  EXPECT_EQ(RunAndRead(bytecode), "\x8F\x5C");
}

}  // namespace
}  // namespace serenade::script
