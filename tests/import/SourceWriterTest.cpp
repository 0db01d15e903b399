// The source an import writes: entries given in pieces past the size held in memory, taken
// back when they turn out to be left out, cut at their end, and the format's limit kept.
#include <gtest/gtest.h>

#include "import/SourceWriter.h"
#include "io/RunFailure.h"

namespace quillory {
namespace {

std::string SourceOf(StdioFile& scratch) {
  scratch.Flush();
  scratch.Rewind();
  std::string text;
  std::uint8_t buffer[65536];
  for (std::size_t got = scratch.Read(buffer); got != 0; got = scratch.Read(buffer)) {
    text.append(reinterpret_cast<const char*>(buffer), got);
  }
  return text;
}

constexpr std::size_t HELD = SourceWriter::HELD_ENTRY_BYTES;

TEST(SourceWriter, EntriesInPiecesPastWhatIsHeldAreWrittenTakenBackOrCut) {
  const std::string big(HELD + 100, 'x');
  const struct {
    std::string name;
    std::vector<std::string> pieces;  // of the first entry's definition
    std::uint64_t cutTo;              // its length kept, UINT64_MAX for all
    std::string firstEntry;           // its lines in the source, or nothing when left out
  } cases[] = {
      {"whole", {big, "end"}, UINT64_MAX, "one\n" + big + "end\n"},
      {"a byte 0x1A after the held size", {big, "\x1A"}, UINT64_MAX, ""},
      {"a byte 0x00 after the held size", {big, big, std::string(1, '\0')}, UINT64_MAX, ""},
      {"cut back into what was written", {"kept", big, big}, 4, "one\nkept\n"},
      {"cut back to nothing", {big}, 0, ""},
      {"cut within what is held", {big, "abc"}, big.size() + 1, "one\n" + big + "a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StdioFile scratch = StdioFile::CreateScratch();
    SourceWriter writer(scratch, "T", "D");
    writer.Begin("one", false, 1);
    for (const std::string& piece : c.pieces) {
      writer.Append(piece);
    }
    if (c.cutTo != UINT64_MAX) {
      writer.CutDefinition(c.cutTo);
    }
    writer.End();
    writer.Add("two", "short", false, 2);
    writer.Finish();
    EXPECT_EQ(SourceOf(scratch), "T\nD\n" + c.firstEntry + "two\nshort\n");
    EXPECT_EQ(writer.Counts().entries, c.firstEntry.empty() ? 1u : 2u);
  }
}

TEST(SourceWriter, TheEntriesStopAtTheStreamLimitAsTheyAreWritten) {
  constexpr std::uint64_t LIMIT = 4 * HELD;
  StdioFile scratch = StdioFile::CreateScratch();
  SourceWriter writer(scratch, "T", "D", NoProgress(), LIMIT);
  const std::string definition(HELD / 2, 'd');
  std::uint64_t number = 0;
  try {
    for (; number < 1000; ++number) {
      writer.Add("word", definition, false, number + 1);
    }
    FAIL() << "no limit";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "the entries reach the dictionary format's limit of " + std::to_string(LIMIT) +
                  " bytes (headwords and definitions with two bytes each) at entry 8 of the "
                  "input");
  }
  EXPECT_EQ(number, 7u);  // 7 records of 5 + HELD / 2 + 1 bytes stay below; the 8th reaches it
  EXPECT_LT(scratch.RegularFileSize().value_or(0), LIMIT);
}

// Raw text in pieces is escaped as it would be whole, its blanks at the end cut.
TEST(DefinitionText, PiecesAreEscapedAsTheWholeAndBlanksAtTheEndCut) {
  const struct {
    std::vector<std::string> pieces;
    bool cut;
    std::string definition;
  } cases[] = {
      {{"a\r", "\nb"}, false, "a\\nb"},           {{"a\r", "\r\nb"}, false, "a\\n\\nb"},
      {{"a \t", " \r", "\n", "  "}, true, "a"},   {{"a \t", " b ", " "}, true, "a \\t b"},
      {{"a \t", " b ", " "}, false, "a \\t b  "}, {{"x\\", "\t"}, false, "x\\\\\\t"},
  };
  for (const auto& c : cases) {
    StdioFile scratch = StdioFile::CreateScratch();
    SourceWriter writer(scratch, "T", "D");
    writer.Begin("w", false, 1);
    DefinitionText text(writer);
    for (const std::string& piece : c.pieces) {
      text.AddRaw(piece);
    }
    if (c.cut) {
      text.CutBlanksAtEnd();
    }
    writer.End();
    writer.Finish();
    EXPECT_EQ(SourceOf(scratch), "T\nD\nw\n" + c.definition + "\n");
  }
}

}  // namespace
}  // namespace quillory
