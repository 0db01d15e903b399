#include <gtest/gtest.h>

#include <random>

#include "server/ReplyText.h"

namespace quillory::server {
namespace {

// The text back from its lines: CRLF taken off, a stuffed dot taken off; lines joined by line
// feeds where the text had one. Folded lines come back joined, so the model reads the fold
// points from the original text.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    const auto end = out.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CRLF";
    if (end == std::string::npos)
      break;
    lines.push_back(out.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool ValidUtf8Start(const std::string& line) {
  return line.empty() || (static_cast<unsigned char>(line[0]) & 0xC0) != 0x80;
}

TEST(ReplyTextTest, LinesAreStuffedEndedAndHeldToTheLimit) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {".", {".."}},
      {"..two dots\n.one dot\n.\nnone.", {"...two dots", "..one dot", "..", "none."}},
      {"\n\n", {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    AppendTextLines(out, c.text);
    EXPECT_EQ(Lines(out), c.lines);
  }
}

TEST(ReplyTextTest, LongLinesFoldWithinTheLimitAndNeverInsideACharacter) {
  // Lines of ASCII, of two- and three-byte characters, and ones that start with a dot after
  // each fold, at lengths around the limit.
  for (const std::string unit : {"x", "\xC3\xA9", "\xE4\xB8\xAD", ".abc"}) {
    for (std::size_t length : {1020u, 1021u, 1022u, 1023u, 3000u}) {
      std::string line;
      while (line.size() < length)
        line += unit;
      SCOPED_TRACE(std::to_string(line.size()) + " bytes of " + unit);
      std::string out;
      AppendTextLines(out, line);
      std::string joined;
      for (const auto& folded : Lines(out)) {
        EXPECT_LE(folded.size() + 2, TEXT_LINE_BYTES);
        EXPECT_TRUE(ValidUtf8Start(folded));
        // Unstuffed: a line that starts with "." had one added.
        ASSERT_FALSE(folded.empty());
        joined += folded[0] == '.' ? folded.substr(1) : folded;
      }
      EXPECT_EQ(joined, line);
    }
  }
}

TEST(ReplyTextTest, PiecesGiveWhatTheWholeGives) {
  std::mt19937 random(19);
  std::string text;
  const std::vector<std::string> parts = {"a", ".", "\n", "\r\n", "\xC3\xA9", "word ", "\n.."};
  for (int i = 0; i < 4000; ++i)
    text += parts[random() % parts.size()];
  text += std::string(2500, 'y');
  std::string whole;
  AppendTextLines(whole, text);
  for (int trial = 0; trial < 20; ++trial) {
    std::string pieces;
    TextLineWriter writer(pieces);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t size = 1 + random() % 700;
      writer.Write(std::string_view(text).substr(at, size));
      at += size;
    }
    writer.Finish();
    ASSERT_EQ(pieces, whole);
  }
}

// Whether a definition already begins with its headword line, as dictd's databases write it
// (WordNet's and the Jargon File's the headword alone, the CIDE's the headword and its forms).
TEST(ReplyTextTest, AHeadwordLineIsTheHeadwordAtTheStartOfTheFirstLine) {
  struct Case {
    std::string text;
    std::string headword;
    bool starts;
  };
  const std::vector<Case> cases = {
      {"weird\n    adj 1: strange", "weird", true},
      {"Light \\Light\\ (l[imac]t), n.\n   1.", "Light", true},
      {"LIGHT, n.", "light", true},
      {"hack", "hack", true},
      {"    adj 1: strange", "weird", false},
      {"Wine \\Wine\\, n.", "light", false},
      {"Apples are round.", "apple", false},
      {"apple2 is a computer", "apple", false},
      {"\n\n    [very common]", "hack", false},
      {"hac", "hack", false},
      {"caf\xC3\xA9 au lait", "caf\xC3\xA9", true},
      {"caf\xC3\xA9 au lait", "caf", false},
      {"A round fruit.\nweird", "weird", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StartsWithHeadwordLine(c.text, c.headword), c.starts)
        << c.text << " / " << c.headword;
}

}  // namespace
}  // namespace quillory::server
