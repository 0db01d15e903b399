// The escapes of definitions, cross-references, encodings and folding.
#include <gtest/gtest.h>
#include <quillory/search.h>

#include "search/support/SearchFixture.h"
#include "support/SourceGenerator.h"

namespace quillory::search::testing {
namespace {

using quillory::testing::Random;

// Escapes are read from left to right and a doubled backslash uses up both, so in a\\nb the n
// after the pair stays a plain n. A backslash before an unlisted letter, or alone at the end, is
// kept as it stands: three backslashes give two, one from the pair and one left over.
TEST(EscapesTest, RenderAsTabled) {
  const std::vector<std::pair<std::string, std::string>> table = {{"a\\nb", "a\nb"},
                                                                  {"a\\tb", "a\tb"},
                                                                  {"a\\\\b", "a\\b"},
                                                                  {"a\\\\nb", "a\\nb"},
                                                                  {"\\\\\\n", "\\\n"},
                                                                  {"a\\xb", "a\\xb"},
                                                                  {"a\\", "a\\"},
                                                                  {"\\", "\\"},
                                                                  {"\\\\\\", "\\\\"},
                                                                  {"no escapes", "no escapes"},
                                                                  {"", ""},
                                                                  {"\\n\\n", "\n\n"}};
  for (const auto& [stored, shown] : table) {
    EXPECT_EQ(RenderEscapes(stored), shown) << stored;
    // In pieces, split at every place, the same.
    for (std::size_t cut = 0; cut <= stored.size(); ++cut) {
      // A cut can fall between a backslash and its letter, so the renderer has to remember the
      // backslash from one Write to the next. Finish then puts out one that nothing followed, as
      // in the row ending in a lone backslash.
      EscapeRenderer renderer;
      std::string out;
      renderer.Write(std::string_view(stored).substr(0, cut), out);
      renderer.Write(std::string_view(stored).substr(cut), out);
      renderer.Finish(out);
      EXPECT_EQ(out, shown) << stored << " cut at " << cut;
    }
  }
}

TEST(EscapesTest, EscapingRoundTrips) {
  Random random(3);
  // Holds a backslash, n and t beside a real newline and tab, so that many texts look like escapes
  // already and a backslash left undoubled would render as something else.
  const std::string alphabet = "ab\\nt\n\t ";
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    const std::size_t length = random.Below(12);
    for (std::size_t j = 0; j < length; ++j)
      text.push_back(alphabet[random.Below(alphabet.size())]);
    const std::string stored = EscapeText(text);
    EXPECT_EQ(stored.find_first_of("\n\t"), std::string::npos) << text;
    EXPECT_EQ(RenderEscapes(stored), text) << stored;
  }
  EXPECT_EQ(EscapeText("\\n"), "\\\\n");  // a backslash and an n stay that
}

// Runs shown as text with each reference in [brackets]; split at every byte, the same as whole.
TEST(ReferencesTest, BracedHeadwordsOnOneLineAreReferencesWhereverThePiecesSplit) {
  // A later opening brace starts the reference anew and leaves the earlier one as plain text. A
  // headword may be 256 bytes long; at 257 the braces are plain, yet a reference further on is
  // still found.
  const std::pair<std::string, std::string> cases[] = {
      {"see {Vine}.", "see [Vine]."},
      {"{a} and {b c}", "[a] and [b c]"},
      {"an open { brace\nnext", "an open { brace\nnext"},  // not closed on its line
      {"{{x}", "{[x]"},
      {"a } alone", "a } alone"},
      {"to the end {unclosed", "to the end {unclosed"},
      {"{}", "[]"},
      {"{" + std::string(256, 'x') + "}", "[" + std::string(256, 'x') + "]"},
      {"{" + std::string(257, 'x') + "}", "{" + std::string(257, 'x') + "}"},  // too long
      {"{" + std::string(300, 'x') + " {y}", "{" + std::string(300, 'x') + " [y]"},
      {"{ab\n{cd} {", "{ab\n[cd] {"},
      {"{a{b}}{", "{a[b]}{"},
  };
  for (const auto& [text, shown] : cases) {
    for (std::size_t split = 0; split <= text.size(); ++split) {
      ReferenceSplitter splitter;
      std::string out;
      // Plain text may arrive in several parts without changing out, but a reference has to come
      // in one call: handed over in two, Vine would show as [Vi][ne].
      const ReferenceSplitter::Run run = [&](std::string_view part, bool reference) {
        out += reference ? "[" + std::string(part) + "]" : std::string(part);
      };
      splitter.Write(std::string_view(text).substr(0, split), run);
      splitter.Write(std::string_view(text).substr(split), run);
      // Text after a brace that was never closed may still be held back here, and Finish has to
      // hand it over as plain.
      splitter.Finish(run);
      EXPECT_EQ(out, shown) << text << " split at " << split;
    }
  }
}

TEST(EncodingTest, GbkConvertsBothWaysAndNamesTheBadByte) {
  const std::string utf8 = "日本語 text 末世";
  const std::string gbk = ToGbkForTest(utf8);
  auto back = ToUtf8(Encoding::Gbk, gbk);
  ASSERT_TRUE(back.Ok());
  EXPECT_EQ(back.Value(), utf8);
  auto there = FromUtf8(Encoding::Gbk, utf8);
  ASSERT_TRUE(there.Ok());
  EXPECT_EQ(there.Value(), gbk);

  // The offset counts bytes of the input up to the start of the character that fails, not to the
  // byte where the failure shows.
  struct Bad {
    Encoding encoding;
    bool toUtf8;
    std::string text;
    std::uint64_t offset;
  };
  // With 81 20 after good text the offset is that of the 81, though the 20 is what breaks the
  // pair. The literal with ff is written in two halves because a b straight after it would be read
  // as another hex digit.
  const std::vector<Bad> table = {
      {Encoding::Gbk, true, "ab\x81", 2},  // ends inside a character
      {Encoding::Gbk, true,
       "a\xff"
       "b",
       1},  // no such lead byte
      {Encoding::Gbk, true, gbk + "\x81\x20", gbk.size()},
      {Encoding::Gbk, false, "ab\xc3", 2},  // not UTF-8
      {Encoding::Gbk, false, "ab🙂", 2},  // no GBK form
      {Encoding::Utf8, false, "x\x80", 1},
  };
  for (const Bad& bad : table) {
    auto converted = bad.toUtf8 ? ToUtf8(bad.encoding, bad.text) : FromUtf8(bad.encoding, bad.text);
    ASSERT_FALSE(converted.Ok()) << bad.text;
    EXPECT_EQ(converted.Error().kind, ErrorKind::InvalidText);
    EXPECT_EQ(converted.Error().position, bad.offset) << bad.text;
  }
}

TEST(EncodingTest, PiecesSplitInsideACharacterConvertAsTheWhole) {
  const std::string gbk = ToGbkForTest("末世の日本語");
  // Each of the six characters takes two bytes in GBK, so every odd cut leaves half a character at
  // the end of the first piece. That Write must still succeed and keep the half for the next one.
  for (std::size_t cut = 0; cut <= gbk.size(); ++cut) {
    Utf8Converter converter(Encoding::Gbk);
    std::string out;
    ASSERT_TRUE(converter.Write(std::string_view(gbk).substr(0, cut), out).Ok());
    ASSERT_TRUE(converter.Write(std::string_view(gbk).substr(cut), out).Ok());
    ASSERT_TRUE(converter.Finish(out).Ok());
    EXPECT_EQ(out, "末世の日本語") << cut;
  }
}

TEST(FoldTest, FoldsCaseAndMarksAsUnicodeSays) {
  // ß becomes two letters, so folding can change the length. An e with a combining accent comes
  // out as the single letter é when marks are kept, and a byte that is not UTF-8 passes through
  // unchanged.
  const std::vector<std::tuple<std::string, bool, std::string>> table = {
      {"MÄDCHEN", false, "mädchen"},  {"MÄDCHEN", true, "madchen"}, {"Straße", false, "strasse"},
      {"ΣΟΦΙΑ", false, "σοφια"},      {"café", true, "cafe"},       {"cafe\xcc\x81", false, "café"},
      {"ÅNGSTRÖM", true, "angstrom"}, {"日本", true, "日本"},       {"a\xff", false, "a\xff"}};
  for (const auto& [text, strip, folded] : table)
    EXPECT_EQ(FoldText(text, strip), folded) << text;
}

}  // namespace
}  // namespace quillory::search::testing
