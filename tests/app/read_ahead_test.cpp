// What start-up reads ahead of the first script: the pictures, fonts and
// characters of its lines up to the first that waits or leaves the
// straight path.
#include "app/read_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_loader.h"

namespace serenade::app {
namespace {

const std::string kA = "\x82\xA0";  // あ
const std::string kI = "\x82\xA2";  // い
constexpr std::uint16_t kCodeA = 0x82A0, kCodeI = 0x82A2;

FirstFrameNeeds Needs(const std::string& content) {
  script::LineTable table;
  EXPECT_TRUE(script::TranslateEventScript(content, table).ok());
  return ReadFirstFrameNeeds(table, 0);
}

TEST(ReadAhead, PicturesAreReadUpToTheFirstWaitOrTurn) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> pictures;
  };
  // Each case lists the expected pictures in first-seen order. In the first case a.png is named
  // twice but listed once, "b.PNG" keeps its case as written, and c.png after the Wait is never
  // reached.
  const Case cases[] = {
      {"each picture once, in order, up to a wait",
       "*lbl_start\n@[SimpleBG file=\"a.png\" time=\"800\"]\n@[SimplePlainChara page=\"0\" file=\"b.PNG\"]\n"
       "@[SimpleBG file=\"a.png\"]\n@[Wait time=\"1\"]\n@[SimpleBG file=\"c.png\"]\n",
       {"a.png", "b.PNG"}},
      {"a call leaves the straight path (its file is no picture)",
       "@[SimpleBG file=\"a.png\"]\n@[Call file=\"x.evt\" label=\"*l\"]\n@[SimpleBG file=\"c.png\"]\n", {"a.png"}},
      {"so does a jump", "@[Jump file=\"x.evt\" label=\"*l\"]\n@[SimpleBG file=\"c.png\"]\n", {}},
      {"and a condition", "@[If flag=\"E_X\" value=\"1\"]\n@[SimpleBG file=\"c.png\"]\n@[Endif]\n", {}},
      {"a page break", "@[PageBreak]\n@[SimpleBG file=\"c.png\"]\n", {}},
      {"Lua lines and sounds are passed over",
       "ScSetFlag(\"E_X\", 1)\n@[PlayBGM file=\"m.ogg\"]\n@[SimpleBG file=\"d.bmp\"]\n", {"d.bmp"}},
      {"the end of the script", "@[SimpleBG file=\"a.png\"]\nScEnd()\n@[SimpleBG file=\"c.png\"]\n", {"a.png"}},
      {"a name without an extension is no picture", "@[SimpleBG file=\"png\"]\n@[SimpleBG file=\".png\"]\n", {}},
  };
  // SCOPED_TRACE puts the case's description into any failure message, so a failing row can be
  // told apart from the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Needs(c.content).pictures, c.pictures);
  }
}

TEST(ReadAhead, FontsOfWindowsAndTheCharactersOfTheText) {
  // The two unnamed size-72 MES fonts collapse into one entry and the DEF line adds none. A
  // missing bold gives 400. The text after WaitClick is never read.
  const FirstFrameNeeds needs =
      Needs("@[SetFont type=\"MES\" page=\"2\" size=\"72\"]\n@[SetFont type=\"MES\" page=\"3\" size=\"72\"]\n"
            "@[SetFont type=\"MES\" page=\"4\" size=\"32\" bold=\"700\" fontname=\"X\"]\n"
            "@[SetFont type=\"DEF\" size=\"40\"]\n"
            "<C>" + kA + kI + "<n>" + kA + "!\n@[WaitClick]\n" + kI + "?\n");
  // The expected fonts are given as name, size and weight.
  const std::vector<FirstFrameNeeds::Font> fonts = {{"", 72, 400}, {"X", 32, 700}};
  EXPECT_EQ(needs.fonts, fonts);
  // Tags, the line ends and the call around the text are not characters.
  const std::vector<std::uint16_t> characters = {kCodeA, kCodeI, '!'};
  // あ appears twice but is listed once, and '?' is absent because it follows the WaitClick.
  // Characters therefore come out unique and in first-seen order.
  EXPECT_EQ(needs.characters, characters);
}

// A script that never waits is read only so far.
TEST(ReadAhead, TheReadingIsBounded) {
  std::string content;
  // Builds 3 × kReadAheadLines lines, each naming a different picture and none waiting. Only the
  // read-ahead bound can stop the reading.
  for (int i = 0; i < 3 * kReadAheadLines; ++i) content += "@[SimpleBG file=\"p" + std::to_string(i) + ".png\"]\n";
  const FirstFrameNeeds needs = Needs(content);
  // The bound holds and some reading did happen: the result is neither empty nor larger than
  // kReadAheadLines.
  EXPECT_LE(needs.pictures.size(), static_cast<std::size_t>(kReadAheadLines));
  EXPECT_FALSE(needs.pictures.empty());
}

}  // namespace
}  // namespace serenade::app
