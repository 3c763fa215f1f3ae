#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace serenade::platform {
namespace {

TEST(TextCodecTest, RoundTripsJapanese) {
  const std::string utf8 = "表示ソ十―ＡＢ";
  const auto sjis = Utf8ToCp932(utf8);
  ASSERT_TRUE(sjis);
  EXPECT_EQ(*sjis, "\x95\x5C\x8E\xA6\x83\x5C\x8F\x5C\x81\x5C\x82\x60\x82\x61");
  EXPECT_EQ(Cp932ToUtf8(*sjis), utf8);
}

TEST(TextCodecTest, RejectsWhatCannotConvert) {
  EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80"));  // an emoji has no Shift-JIS form
  EXPECT_FALSE(Cp932ToUtf8("\x81"));              // a lone lead byte
  EXPECT_EQ(Cp932ToUtf8Lossy("a\x81"), "a?");
}

TEST(TextCodecTest, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("表"));
  EXPECT_FALSE(IsValidUtf8("\x95\x5C"));  // Shift-JIS, not UTF-8
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
}

}  // namespace
}  // namespace serenade::platform
