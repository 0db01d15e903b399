/*
 * Checks how a header line becomes the stored title or description: a UTF-8 mark is removed from
 * titles, unstorable bytes are dropped and counted, an empty text becomes one blank, and the rest
 * is cut to length. Tables of cases pin down the whole-line functions. The builder, which is fed a
 * line in pieces, is then compared with a simple model that works on the whole line, for many
 * awkward lines and piece sizes. The last test looks at how much of a long line the builder keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "job/HeaderText.h"

namespace quillory {
namespace {

// The mark counts only when complete and at the very start; input shorter than three bytes is
// simply not a match.
TEST(HasUtf8Bom, NeedsAllThreeBytes) {
  EXPECT_TRUE(HasUtf8Bom("\xEF\xBB\xBF"));
  EXPECT_TRUE(
      HasUtf8Bom("\xEF\xBB\xBF"
                 "AB"));
  EXPECT_FALSE(HasUtf8Bom(""));
  EXPECT_FALSE(HasUtf8Bom("\xEF"));
  EXPECT_FALSE(HasUtf8Bom("\xEF\xBB"));
  EXPECT_FALSE(HasUtf8Bom("A\xEF\xBB\xBF"));
}

struct TextCase {
  std::string name;
  std::string line;
  std::string text;
  // Counts the unstorable bytes alone; neither a removed mark nor the bytes lost to the cut are in
  // it.
  std::size_t dropped;
};

// The order shows in the results. For 0xF5, 127 times x and y, dropping first leaves 128 bytes,
// which are cut to 127; cutting first would leave only 126. The cut counts bytes, so it may split
// a UTF-8 character.
TEST(NormaliseTitle, AppliesMarkDropBlankAndCutInThatOrder) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<TextCase> cases = {
      {"plain", "My Dictionary", "My Dictionary", 0},
      {"mark removed", bom + "AB", "AB", 0},
      {"mark alone becomes a blank", bom, " ", 0},
      {"two bytes of the mark stay", "\xEF\xBB", "\xEF\xBB", 0},
      {"empty becomes a blank", "", " ", 0},
      {"blanks and tabs stay", " \t ", " \t ", 0},
      {"127 bytes stay", std::string(127, 'x'), std::string(127, 'x'), 0},
      {"128 bytes lose the last", std::string(127, 'x') + "y", std::string(127, 'x'), 0},
      {"mark then 127 bytes is not cut", bom + std::string(127, 'x'), std::string(127, 'x'), 0},
      {"mark then 128 bytes", bom + std::string(127, 'x') + "y", std::string(127, 'x'), 0},
      {"unstorable bytes dropped",
       "A\xF5"
       "B\xF5",
       "AB", 2},
      {"only unstorable bytes become a blank", "\xF5\xF5\xF5", " ", 3},
      {"mark before unstorable byte",
       bom + "\xF5"
             "C",
       "C", 1},
      {"drop before cut", std::string("\xF5") + std::string(127, 'x') + "y", std::string(127, 'x'),
       1},
      {"UTF-8 cut mid-character", std::string(126, 'x') + "\xC3\xA9",
       std::string(126, 'x') + "\xC3", 0},
  };
  for (const TextCase& c : cases) {
    const NormalisedText result = NormaliseTitle(c.line);
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.droppedBytes, c.dropped) << c.name;
  }
}

// Differs from the title in three ways: the mark is kept, 0xF5 is allowed, and the limit is 1023
// bytes.
TEST(NormaliseDescription, KeepsTheMarkAndCutsAt1023) {
  const std::vector<TextCase> cases = {
      {"mark stays",
       "\xEF\xBB\xBF"
       "d",
       "\xEF\xBB\xBF"
       "d",
       0},
      {"empty becomes a blank", "", " ", 0},
      {"1023 bytes stay", std::string(1023, 'd'), std::string(1023, 'd'), 0},
      {"1024 give 1023", std::string(1024, 'd'), std::string(1023, 'd'), 0},
      {"5000 give the first 1023", std::string(1023, 'd') + std::string(3977, 'e'),
       std::string(1023, 'd'), 0},
      {"0xF5 is storable in a description", "\xF5", "\xF5", 0},
  };
  for (const TextCase& c : cases) {
    const NormalisedText result = NormaliseDescription(c.line);
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.droppedBytes, c.dropped) << c.name;
  }
}

// The normalisation as first written, on the whole line: the yardstick for the builder that
// sees the line in pieces and keeps only what the cut leaves.
NormalisedText WholeLineModel(std::string line, bool isTitle) {
  const std::string bom = "\xEF\xBB\xBF";
  if (isTitle && line.starts_with(bom)) {
    line.erase(0, bom.size());
  }
  const char unstorable = isTitle ? '\xF5' : '\x0A';
  // std::remove only moves the kept bytes forward and returns their new end, so the number dropped
  // has to be taken before the erase shortens the line.
  const auto kept = std::remove(line.begin(), line.end(), unstorable);
  NormalisedText result;
  result.droppedBytes = static_cast<std::size_t>(line.end() - kept);
  line.erase(kept, line.end());
  // Comes after the drop, so that a line of nothing but unstorable bytes also gives a blank.
  if (line.empty()) {
    line.push_back(' ');
  }
  // The minimum matters, since resize would otherwise pad a shorter line with zero bytes.
  line.resize(std::min<std::size_t>(line.size(), isTitle ? 127 : 1023));
  result.text = std::move(line);
  return result;
}

NormalisedText BuildInPieces(std::string_view line, bool isTitle, std::size_t pieceBytes) {
  HeaderTextBuilder builder =
      isTitle ? HeaderTextBuilder::ForTitle() : HeaderTextBuilder::ForDescription();
  // An empty line leads to no Add at all, so Finish alone has to supply the blank. substr shortens
  // the last piece by itself.
  for (std::size_t at = 0; at < line.size(); at += pieceBytes) {
    builder.Add(line.substr(at, pieceBytes));
  }
  return builder.Finish();
}

// Lines made to land on the mark, the drops and the cut in every way the pieces can split them.
std::vector<std::string> AwkwardLines() {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string f5(1, '\xF5');
  const std::string lf(1, '\x0A');
  std::vector<std::string> lines = {
      "",
      bom,
      "\xEF\xBB",
      "\xEF",
      bom + bom + "x",
      "\xEF" + f5 + "\xBB\xBF",  // a mark only once the unstorable byte is gone: it stays
      bom + std::string(100000, 'x'),
      bom + std::string(5000, '\xF5'),
      std::string(5000, '\xF5'),
      std::string(5000, '\x0A'),
      std::string(300, '\xF5') + std::string(2000, 'x'),
      std::string(2000, 'x') + std::string(300, '\xF5'),
      bom + f5 + std::string(126, 'x') + f5 + "y" + f5,
  };
  // One below, at and one above each of the two cuts, plain and with a mark or unstorable bytes
  // around them. The bytes added in front shift where the cut falls in the raw line.
  for (const std::size_t length : {126, 127, 128, 1022, 1023, 1024}) {
    lines.push_back(std::string(length, 'x'));
    lines.push_back(bom + std::string(length, 'x'));
    lines.push_back(f5 + std::string(length, 'x') + f5);
    lines.push_back(lf + std::string(length, 'x') + lf);
    std::string every4th;
    for (std::size_t i = 0; i < length; ++i) {
      // Every fourth byte is dropped from a title, so its 127th kept byte is byte 170 of the line.
      // For the long lines, the drops behind that point must still be counted.
      every4th += i % 4 == 0 ? '\xF5' : static_cast<char>('a' + i % 26);
    }
    lines.push_back(every4th);
    lines.push_back(bom + every4th + lf);
  }
  std::mt19937 random(7);
  // Few different bytes, so that marks, parts of marks and unstorable bytes meet often; about half
  // the lines also get a whole mark in front.
  const std::string alphabet = "x\xF5\xEF\xBB\xBF\x0A ";
  for (int i = 0; i < 300; ++i) {
    std::string line(random() % 1400, 'x');
    for (char& byte : line) {
      byte = alphabet[random() % alphabet.size()];
    }
    if (random() % 2 == 0) {
      line.insert(0, bom);
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(HeaderTextBuilder, GivesTheWholeLineResultWhateverThePieces) {
  for (const std::string& line : AwkwardLines()) {
    for (const bool isTitle : {true, false}) {
      const NormalisedText expected = WholeLineModel(line, isTitle);
      // Pieces of one and two bytes split the three-byte mark, 127 and 128 end at or just past the
      // title's cut, and the largest hands over each line at once.
      for (const std::size_t pieceBytes : {1, 2, 3, 4, 5, 127, 128, 1000, 1 << 20}) {
        const NormalisedText built = BuildInPieces(line, isTitle, pieceBytes);
        EXPECT_EQ(built.text, expected.text) << (isTitle ? "title" : "description") << " of "
                                             << line.size() << " bytes, pieces of " << pieceBytes;
        EXPECT_EQ(built.droppedBytes, expected.droppedBytes)
            << (isTitle ? "title" : "description") << " of " << line.size() << " bytes, pieces of "
            << pieceBytes;
      }
    }
  }
}

TEST(HeaderTextBuilder, KeepsNoMoreThanTheCut) {
  HeaderTextBuilder builder = HeaderTextBuilder::ForTitle();
  const std::string piece(1 << 16, 'x');
  // Feeds 64 pieces of 65536 bytes, 4 MiB in all. The very first one fills the title, so each 0xF5
  // arrives after the cut and must still be counted.
  for (int i = 0; i < 64; ++i) {
    builder.Add(piece);
    builder.Add("\xF5");
  }
  const NormalisedText result = builder.Finish();
  EXPECT_EQ(result.text, std::string(127, 'x'));
  EXPECT_EQ(result.droppedBytes, 64U);
  // The bound leaves room for a buffer larger than the 127 bytes of a title, but not for one that
  // grew with the line.
  EXPECT_LE(result.text.capacity(), 1023U);
}

}  // namespace
}  // namespace quillory
