/*
 * Checks how LineReader splits input into lines, by running small byte strings through scratch
 * files with buffers from one byte up. The same expectations must hold at every buffer size,
 * because a fill may end anywhere, even between a CR and its LF. Whole-line and piecewise reading
 * are held to the same results. Later tests stop after some lines and take the remaining bytes
 * raw, or look at what is recorded once a 0x1A has ended the lines. A pipe stands in for input
 * whose size can't be known beforehand.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "io/LineReader.h"
#include "support/ScratchBytes.h"

namespace quillory {
namespace {

// Reads every line the way the tab-file importer does: a line per read until a read reaches the
// end of the input, that last read included.
std::vector<std::string> Lines(std::string_view bytes, std::size_t bufferBytes) {
  StdioFile file = testing::ScratchWith(bytes);
  LineReader reader(file, bufferBytes);
  std::vector<std::string> lines;
  std::string line;
  // A fresh reader is not at its end even when the input is empty, so the loop runs at least once
  // and "" gives one empty line.
  while (!reader.AtEnd()) {
    reader.ReadLine(line);
    lines.push_back(line);
  }
  return lines;
}

// The same lines read in pieces; every piece is checked to be non-empty and no larger than
// the buffer, so that a line is never gathered before it is handed on.
std::vector<std::string> LinesInPieces(std::string_view bytes, std::size_t bufferBytes) {
  StdioFile file = testing::ScratchWith(bytes);
  LineReader reader(file, bufferBytes);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) {
    // Declared inside the loop because pieces are appended: an empty line brings no piece at all,
    // and would otherwise repeat the line before it.
    std::string line;
    reader.ReadLineInPieces([&](std::string_view piece) {
      EXPECT_FALSE(piece.empty());
      EXPECT_LE(piece.size(), bufferBytes);
      line += piece;
    });
    lines.push_back(line);
  }
  return lines;
}

struct LinesCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Only a CR directly before an LF belongs to the line end: "\r\r\r\nb" gives "\r\r" and "b". A CR
// followed by anything else, by 0x1A or by the end of the input is part of the line.
TEST(LineReader, FollowsTheLineRulesWhateverTheBufferSize) {
  using namespace std::string_literals;
  const std::vector<LinesCase> cases = {
      {"empty input", "", {""}},
      {"LF ends a line; the read after the last LF reaches the end", "a\nbc\n", {"a", "bc", ""}},
      {"last line without LF", "a\nbc", {"a", "bc"}},
      {"CR LF reads as LF", "a\r\nbc\r\n", {"a", "bc", ""}},
      {"lone CR is an ordinary byte", "a\rb\nc\r", {"a\rb", "c\r"}},
      {"CR CR LF keeps the first CR", "a\r\r\n", {"a\r", ""}},
      {"CR before the end marker stays",
       "a\r\x1A"
       "b\n",
       {"a\r"}},
      {"CR CR at the end stays", "a\r\r", {"a\r\r"}},
      {"CR CR CR LF keeps two", "\r\r\r\nb", {"\r\r", "b"}},
      {"0x1A ends the input mid-line",
       "ab\x1A"
       "cd\nef\n",
       {"ab"}},
      {"0x1A at the start of a line",
       "ab\n\x1A"
       "cd\n",
       {"ab", ""}},
      {"empty lines", "\n\n", {"", "", ""}},
      {"other bytes pass", "\t \x00\xFF\xEF\xBB\xBF\n"s, {"\t \x00\xFF\xEF\xBB\xBF"s, ""}},
  };
  for (const LinesCase& c : cases) {
    // With a buffer of one byte, each CR is the last byte of its fill, so whether it is kept can
    // be decided only after the next fill or the end of the input.
    for (const std::size_t bufferBytes : {1, 2, 3, 7, 4096}) {
      EXPECT_EQ(Lines(c.bytes, bufferBytes), c.lines) << c.name << ", buffer " << bufferBytes;
      EXPECT_EQ(LinesInPieces(c.bytes, bufferBytes), c.lines)
          << c.name << ", in pieces, buffer " << bufferBytes;
    }
  }
}

TEST(LineReader, CrLfGivesTheSameLinesAsLf) {
  std::string lf;
  std::string crlf;
  for (int i = 0; i < 200; ++i) {
    // Runs of 0 to 12 x's shift the line ends against the buffer edges, and the CR inside each
    // line must survive in both versions. The largest buffer holds the whole text at once.
    const std::string line =
        std::string(static_cast<std::size_t>(i % 13), 'x') + "\r" + std::to_string(i);
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  for (const std::size_t bufferBytes : {1, 5, 64, 1 << 20}) {
    EXPECT_EQ(Lines(crlf, bufferBytes), Lines(lf, bufferBytes));
    EXPECT_EQ(LinesInPieces(crlf, bufferBytes), Lines(lf, bufferBytes));
  }
}

// ReadRest starts at the first byte the lines did not use, whether it is already buffered or still
// in the file, and changes nothing in it. A 0x1A matters only if a line read met it: then the rest
// is empty, while one further on is passed along like other bytes.
TEST(LineReader, HandsOnTheRestAfterTheLinesRead) {
  struct RestCase {
    std::string name;
    std::string bytes;
    std::size_t linesFirst;
    std::string rest;
  };
  const std::vector<RestCase> cases = {
      {"after two lines", "title\ndescription\nword\ndefinition\n", 2, "word\ndefinition\n"},
      {"nothing read yet", "a\nb", 0, "a\nb"},
      {"CR LF and 0x1A are passed on as they are",
       "t\r\nd\r\na\r\n\x1A"
       "b",
       2,
       "a\r\n\x1A"
       "b"},
      {"the end reached by the lines", "only\n", 2, ""},
      {"0x1A ended the lines",
       "t\n\x1A"
       "d\ne\n",
       2, ""},
  };
  for (const RestCase& c : cases) {
    for (const std::size_t bufferBytes : {1, 3, 4096}) {
      for (const std::size_t pieceBytes : {1, 5, 1 << 16}) {
        StdioFile file = testing::ScratchWith(c.bytes);
        LineReader reader(file, bufferBytes);
        std::string line;
        for (std::size_t i = 0; i < c.linesFirst; ++i) {
          reader.ReadLine(line);
        }
        std::string rest;
        std::vector<std::uint8_t> piece(pieceBytes);
        while (const std::size_t got = reader.ReadRest(piece)) {
          ASSERT_LE(got, pieceBytes);
          rest.append(reinterpret_cast<const char*>(piece.data()), got);
        }
        EXPECT_EQ(rest, c.rest) << c.name << ", buffer " << bufferBytes << ", pieces of "
                                << pieceBytes;
        // Asking again after the end must still give 0, not start over.
        EXPECT_EQ(reader.ReadRest(piece), 0U) << c.name;
      }
    }
  }
}

// Where a byte 0x1A among the lines stood, and how many bytes followed it: counted from the
// file's size when it is a regular file, from what was read when it is a pipe.
TEST(LineReader, RemembersWhereAByte0x1AEndedTheLines) {
  struct MarkCase {
    std::string name;
    std::string bytes;
    std::uint64_t position;  // of the 0x1A
    std::uint64_t line;
  };
  const std::vector<MarkCase> cases = {
      {"in the first line", "ti\x1Atle\nd\n", 2, 1},
      {"first in the second line", "t\r\n\x1A", 3, 2},
      {"after a CR", "t\nd\r\x1A\n", 4, 2},
      {"last in the third line", "t\nd\nabc\x1A", 7, 3},
      {"the first of two", "t\n\x1A\x1A\n", 2, 2},
  };
  for (const MarkCase& c : cases) {
    // The mark itself is not counted: "ti\x1Atle\nd\n" has 9 bytes with the mark at position 2,
    // which leaves 6.
    const std::uint64_t after = c.bytes.size() - c.position - 1;
    for (const std::size_t bufferBytes : {1, 3, 4096}) {
      SCOPED_TRACE(c.name + ", buffer " + std::to_string(bufferBytes));
      StdioFile file = testing::ScratchWith(c.bytes);
      LineReader reader(file, bufferBytes);
      std::string line;
      std::uint64_t linesRead = 0;
      while (!reader.AtEnd()) {
        reader.ReadLine(line);
        ++linesRead;
      }
      // The line cut short by the mark is read like the others but ended by no LF, so LinesEnded()
      // stays one below the number of reads.
      EXPECT_EQ(linesRead, c.line);
      EXPECT_EQ(reader.LinesEnded(), c.line - 1);
      ASSERT_TRUE(reader.EndMark().has_value());
      EXPECT_EQ(reader.EndMark()->position, c.position);
      EXPECT_EQ(reader.EndMark()->line, c.line);
      const BytesAfterMark unread = reader.CountBytesAfterMark();
      EXPECT_EQ(unread.count, after);
      EXPECT_TRUE(unread.exact);
    }
  }

  // Through a pipe the count is what was read past the mark, or what one more read brings.
  for (const std::size_t bufferBytes : {1, 4096}) {
    for (const std::string tail : {"", "more\nbytes\n"}) {
      SCOPED_TRACE("pipe, buffer " + std::to_string(bufferBytes) + ", tail " +
                   std::to_string(tail.size()));
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      const std::string bytes = "t\nd\x1A" + tail;
      // Closing the write end lets the reader see the end of the input; with an empty tail, a
      // further read would otherwise wait forever.
      std::thread writer([&] {
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
      });
      StdioFile file = StdioFile::Adopt(fdopen(ends[0], "rb"), "a pipe");
      LineReader reader(file, bufferBytes);
      std::string line;
      while (!reader.AtEnd()) {
        reader.ReadLine(line);
      }
      const BytesAfterMark unread = reader.CountBytesAfterMark();
      // The thread uses bytes and ends by reference, and a std::thread destroyed before being
      // joined terminates the program, so the join has to come within this round.
      writer.join();
      EXPECT_EQ(reader.EndMark()->position, 3U);
      EXPECT_EQ(unread.count, tail.size());
      // A pipe has no size to ask for, so after a tail of 11 bytes more could still follow and the
      // count is only a lower bound. With no tail the end itself is seen, which makes 0 exact.
      EXPECT_EQ(unread.exact, tail.empty());
    }
  }
}

}  // namespace
}  // namespace quillory
