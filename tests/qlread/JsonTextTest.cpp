/*
 * Checks how dictionary bytes become JSON strings, Base64, JSON lines and tab lines. Text in valid
 * UTF-8 passes through, while a stray byte is shown as the character of the same number and marks
 * the string as inexact. JsonlEntry builds on that mark: an inexact field gets a second, Base64
 * copy from which the true bytes can be recovered. The tests therefore parse and decode the output
 * again besides comparing it with fixed text.
 */
#include <gtest/gtest.h>

#include "qlread/Base64.h"
#include "qlread/DumpFormats.h"
#include "qlread/JsonText.h"
#include "qlread/support/JsonCheck.h"

namespace quillory::qlread {
namespace {

struct EscapeCase {
  std::string bytes;
  std::string body;
  // False when a stray byte was replaced by an escape, since a JSON reader then sees a character
  // and cannot tell that it was a single byte.
  bool exact;
};

TEST(JsonText, EscapesSoTheStringIsValidJsonAndFlagsStrayBytes) {
  const EscapeCase cases[] = {
      {"plain", "plain", true},
      {"a\"b\\c", "a\\\"b\\\\c", true},
      {"tab\there\r\n", "tab\\there\\r\\n", true},
      {std::string("\x01\x1F\x7F", 3), "\\u0001\\u001f\x7F", true},
      {"caf\xC3\xA9", "caf\xC3\xA9", true},                         // valid UTF-8 passes through
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},               // four-byte character
      {"caf\xE9", "caf\\u00e9", false},                             // Latin-1 byte
      {"\xC0\xAF", "\\u00c0\\u00af", false},                        // overlong '/'
      {"\xED\xA0\x80", "\\u00ed\\u00a0\\u0080", false},             // surrogate
      {"\xF4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080", false},  // past U+10FFFF
      {"\xE2\x82", "\\u00e2\\u0082", false},                        // cut short
      {"\xB0\xA1\xC4\xE3", "\\u00b0\\u00a1\\u00c4\\u00e3", false},  // GBK text
  };
  for (const EscapeCase& c : cases) {
    const JsonString escaped = EscapeJsonString(c.bytes);
    EXPECT_EQ(escaped.body, c.body) << c.bytes;
    EXPECT_EQ(escaped.exact, c.exact) << c.bytes;
    // The body comes without its quotes, so it is put into a small object and parsed, which proves
    // the escaping valid apart from the expected text.
    EXPECT_TRUE(testing::ParseFlatJsonObject("{\"k\":\"" + escaped.body + "\"}")) << c.bytes;
  }
}

TEST(JsonText, Base64MatchesTheStandardAlphabetAndPadding) {
  // The lengths leave remainders of 1, 2 and 0 bytes, giving two, one and no padding signs. The
  // bytes FF 00 FB split into the six-bit values 63, 48, 3 and 59, which are "/wD7" and so also
  // reach the end of the alphabet.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\x00\xFB", 3), "/wD7"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(EncodeBase64(bytes), text);
    EXPECT_EQ(testing::DecodeBase64(text), bytes);
  }
}

TEST(JsonlEntry, CarriesExactBytesOnlyWhenTheTextCannotShowThem) {
  std::string plainLine = JsonlEntry({"na\xC3\xAFve", "a \"quoted\" word"});
  // The line break ends the record and is not part of the object, so it is taken off before
  // parsing.
  ASSERT_EQ(plainLine.back(), '\n');
  plainLine.pop_back();
  auto plain = testing::ParseFlatJsonObject(plainLine);
  ASSERT_TRUE(plain);
  // Two keys mean that no Base64 copy was added for text that can be shown exactly.
  EXPECT_EQ(plain->size(), 2u);
  EXPECT_EQ(plain->at("headword"), "na\xC3\xAFve");
  EXPECT_EQ(plain->at("definition"), "a \"quoted\" word");

  std::string line = JsonlEntry({"\xC4\xE3", "ok"});
  ASSERT_EQ(line.back(), '\n');
  line.pop_back();
  auto stray = testing::ParseFlatJsonObject(line);
  ASSERT_TRUE(stray);
  // The mark works field by field: the valid definition gets no copy although the headword does.
  EXPECT_EQ(stray->count("definition_base64"), 0u);
  EXPECT_EQ(testing::DecodeBase64(stray->at("headword_base64")), "\xC4\xE3");
  EXPECT_EQ(stray->at("headword"), "\xC3\x84\xC3\xA3");  // U+00C4 U+00E3 as text
}

// The stored escapes pass through, so a tab-file tool reads the line breaks they stand for.
TEST(TabEntry, PassesEscapesThroughAndEscapesATabInTheText) {
  // A real tab separates the two fields and a real line break ends the record, so both are escaped
  // inside the text. The backslash in c\d stays single, as stored text may already hold escapes.
  EXPECT_EQ(TabEntry({"a\tb", "c\\d\ne"}), "a\\tb\tc\\d\\ne\n");
  EXPECT_EQ(TabEntry({"\\t", "x\\n\\\\"}), "\\t\tx\\n\\\\\n");
}

}  // namespace
}  // namespace quillory::qlread
