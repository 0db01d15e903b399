#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/Utf8.h"

namespace quillory {
namespace {

TEST(Utf8, EveryCodePointEncodesAndDecodesBackAndNoSurrogateDecodes) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    std::string bytes;
    AppendUtf8(code, bytes);
    const Utf8Character read = DecodeUtf8Character(bytes);
    if (code >= 0xD800 && code <= 0xDFFF) {
      ASSERT_EQ(read.length, 0u) << std::hex << static_cast<std::uint32_t>(code);
      continue;
    }
    ASSERT_EQ(read.length, bytes.size()) << std::hex << static_cast<std::uint32_t>(code);
    ASSERT_EQ(static_cast<std::uint32_t>(read.code), static_cast<std::uint32_t>(code))
        << std::hex << static_cast<std::uint32_t>(code);
    ASSERT_EQ(Utf8AnnouncedLength(static_cast<unsigned char>(bytes[0])), bytes.size());
  }
}

TEST(Utf8, RefusesWhatIsNotTheShortestFormOfACharacter) {
  struct Case {
    std::string text;
    std::size_t firstInvalid;  // npos: valid
  };
  const std::size_t valid = std::string_view::npos;
  const std::vector<Case> cases = {
      {"", valid},
      {"plain", valid},
      {"M\u00E4dchen \u65E5 \U0001F41D", valid},
      {"a\xC0\x80", 1},             // overlong NUL
      {"\xC1\xBF", 0},              // overlong
      {"\xE0\x80\x80", 0},          // overlong three bytes
      {"\xF0\x80\x80\x80", 0},      // overlong four bytes
      {"ab\xED\xA0\x80", 2},        // a surrogate
      {"\xF4\x90\x80\x80", 0},      // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},      // no lead byte
      {"x\x80", 1},                 // a continuation alone
      {"\xE6\x97", 0},              // cut short
      {"\xE6\x97!", 0},             // broken off
      {"\xEF\xBF\xBF", valid},      // U+FFFF is a character
      {"\xF4\x8F\xBF\xBF", valid},  // U+10FFFF
  };
  for (const Case& each : cases) {
    EXPECT_EQ(FirstInvalidUtf8(each.text), each.firstInvalid) << each.text;
    EXPECT_EQ(IsValidUtf8(each.text), each.firstInvalid == valid) << each.text;
  }
}

TEST(Utf8, StepsBackToTheStartOfTheCharacterBefore) {
  const std::string text = "a\xC3\xA4\xE6\x97\xA5\xF0\x9F\x90\x9D";
  EXPECT_EQ(Utf8CharacterStartBefore(text, 1), 0u);
  EXPECT_EQ(Utf8CharacterStartBefore(text, 3), 1u);
  EXPECT_EQ(Utf8CharacterStartBefore(text, 6), 3u);
  EXPECT_EQ(Utf8CharacterStartBefore(text, 10), 6u);
  // No character is longer than four bytes: a longer run of continuation bytes is not searched.
  EXPECT_EQ(Utf8CharacterStartBefore("a\x80\x80\x80\x80", 5), 1u);
}

}  // namespace
}  // namespace quillory
