/*
 * Compares QuoteForMessage with a table of byte strings and the exact text expected for each,
 * covering escapes, the length cut and how the two interact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sort/QuotedText.h"

namespace quillory {
namespace {

using namespace std::string_literals;

TEST(QuoteForMessage, EscapesAllButPrintableAsciiAndCutsLongTexts) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string quoted;
  };
  // In the last case 59 letters and two tabs make 61 bytes: the first tab is the 60th and is shown
  // as \x09, the second is only counted.
  const std::vector<Case> cases = {
      {"plain", "bank", "\"bank\""},
      {"empty", "", "\"\""},
      {"blanks stay, quote and backslash escaped", "a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
      {"control bytes", "\t\x1B[2J\x7F\x00"s, "\"\\x09\\x1B[2J\\x7F\\x00\""},
      {"bytes from 0x80 up", "caf\xC3\xA9", "\"caf\\xC3\\xA9\""},
      {"60 bytes are shown whole", std::string(60, 'w'), "\"" + std::string(60, 'w') + "\""},
      {"61 bytes are cut", std::string(60, 'w') + "x",
       "\"" + std::string(60, 'w') + "\"... (61 bytes)"},
      {"the cut counts source bytes, not escapes", std::string(59, 'w') + "\t\t",
       "\"" + std::string(59, 'w') + "\\x09\"... (61 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteForMessage(c.bytes), c.quoted) << c.name;
  }
}

}  // namespace
}  // namespace quillory
