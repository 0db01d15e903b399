#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "format/DictionaryFormat.h"
#include "huffman/CodeTable.h"
#include "huffman/HuffmanTree.h"
#include "io/RunFailure.h"
#include "job/CompileSource.h"
#include "support/PlainCompile.h"
#include "support/PlainEntrySorter.h"
#include "support/SourceGenerator.h"
#include "sysfile/FaultSeam.h"

namespace quillory {
namespace {

// A source with a header but no entry gives no bytes at all, not a dictionary with zero entries.
TEST(CompileSource, GivesTheDictionaryOrAnEmptyResult) {
  EXPECT_EQ(CompileSource("T\nD\na\nb\n", 0).size(), 45U);
  EXPECT_TRUE(CompileSource("T\nD\n", 0).empty());
}

TEST(CompileSource, EveryFailedFileOperationThrowsAndLeaksNothing) {
  const std::vector<std::uint8_t> expected = CompileSource("T\nD\ndog\nbarks\ncat\nmews\n", 0);
  for (std::uint64_t call = 1;; ++call) {
    faults::ToolFileCalls().FailCall(call, EIO);
    std::vector<std::uint8_t> result;
    bool threw = false;
    try {
      result = CompileSource("T\nD\ndog\nbarks\ncat\nmews\n", 0);
    } catch (const RunFailure&) {
      threw = true;
    }
    const bool fired = faults::ToolFileCalls().Fired();
    faults::ToolFileCalls().Disarm();
    EXPECT_EQ(threw, fired) << "call " << call;
    if (!fired) {
      EXPECT_EQ(result, expected);
      break;
    }
  }
}

struct SourceKind {
  std::string name;
  std::string source;
};

std::string WithCrLf(const std::string& source) {
  std::string crlf;
  for (const char c : source) {
    // A CR already in front of an LF is kept, so that place becomes CR CR LF.
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return crlf;
}

// Lines from a few pieces, so that copies, case variants, spaced copies, CRs, tabs and the
// bytes that drop a pair abound; the last piece may end the input early.
std::string PieceSource(std::mt19937& random, std::size_t lines) {
  using namespace std::string_literals;
  const std::vector<std::string> pieces = {"a",    "A",  "b",  "B", " ",    "\t",    "\r",  "\xC3",
                                           "\x81", "ab", "Ab", "",  "\xFF", "\x00"s, "\r\n"};
  std::string source = "Title\r\nDescription\n";
  for (std::size_t line = 0; line < lines; ++line) {
    // Zero to three pieces for each line, so empty headwords and definitions occur. The piece
    // "\r\n" adds a line end of its own, so the source can have more lines than asked for.
    for (std::size_t p = random() % 4; p != 0; --p) {
      source += pieces[random() % pieces.size()];
    }
    source += '\n';
  }
  return random() % 4 == 0 ? source + "tail\x1Aignored\nlines\n" : source;
}

std::vector<SourceKind> SourceKinds() {
  std::vector<SourceKind> kinds = {
      {"generated", testing::GenerateSource(300000, 1)},
      {"generated, short definitions", testing::GenerateSource(300000, 2, 20, 230)},
      {"generated, long definitions", testing::GenerateSource(300000, 3, 100, 1500)},
      {"generated, CR LF", WithCrLf(testing::GenerateSource(300000, 4))},
      // Over several of the reader's one-megabyte reads, so that lines cross their edges.
      {"generated, 2.5 MB", testing::GenerateSource(2500000, 5)},
  };
  std::mt19937 random(99);
  for (int round = 0; round < 20; ++round) {
    kinds.push_back({"pieces " + std::to_string(round), PieceSource(random, 1 + random() % 400)});
  }
  std::string copies = "Copies\nof one headword\n";
  for (int i = 0; i < 1000; ++i) {
    copies += (i % 3 == 0   ? "Word\n"
               : i % 3 == 1 ? "word\n"
                            : "word \n") +
              std::to_string(i) + "\n";
    if (i % 10 == 0) {
      copies += "word" + std::string(static_cast<std::size_t>(i % 7), ' ') + "\tx\nbetween\n";
    }
  }
  kinds.push_back({"many copies of one headword", copies});
  // Definitions long enough to be left on the scratch file and read again from it, after long
  // header lines (so the entries start mid-read), their ends beside a read's edge: reads take a
  // mebibyte at a time from the file's start.
  constexpr std::size_t MEBIBYTE = std::size_t{1} << 20;
  const std::string head = "Long\n" + std::string(5000, 'd') + "\n";
  const auto endingAt = [&](std::size_t end, char fill) {
    return std::string(end - head.size() - 4, fill);  // after the headword "big\n"
  };
  kinds.push_back({"a long definition, its CR last of a read",
                   head + "big\n" + endingAt(3 * MEBIBYTE - 1, 'y') + "\r\nz\ny\n"});
  kinds.push_back({"a long definition, its LF first of a read",
                   head + "big\n" + endingAt(3 * MEBIBYTE, 'y') + "\nz\ny\n"});
  kinds.push_back({"long definitions of copies of a headword, among short ones",
                   head + "Big\n" + std::string(2 * MEBIBYTE + 3, 'b') + "\nbig\nshort\nbig\n" +
                       std::string(2 * MEBIBYTE, 'c') + "\nbig \n" +
                       std::string(3 * MEBIBYTE, 'e') + "\na\nb\n"});
  kinds.push_back({"a long definition ended by 0x1A",
                   head + "big\n" + std::string(3 * MEBIBYTE, 'y') + "\x1A\nz\ny\n"});
  kinds.push_back({"empty", ""});
  kinds.push_back({"header only", "T\nD\n"});
  return kinds;
}

TEST(CompileSource, GivesThePlainModelsBytesForSourcesOfEveryKind) {
  for (const SourceKind& kind : SourceKinds()) {
    for (const std::uint32_t flags : {0U, FLAG_IGNORE_CASE, FLAG_IGNORE_CASE | FLAG_GBK}) {
      // -gbk sets a header flag and nothing else: the small sources show it, and the large
      // ones are not compiled a third time for it.
      if ((flags & FLAG_GBK) != 0 && kind.source.size() > 100000) {
        continue;
      }
      const std::vector<std::uint8_t> fast = CompileSource(kind.source, flags);
      const std::vector<std::uint8_t> plain = testing::PlainCompileSource(kind.source, flags);
      ASSERT_TRUE(fast == plain) << kind.name << ", flags " << flags << ": " << fast.size()
                                 << " bytes against the model's " << plain.size();
    }
  }
}

// Byte counts that follow the Fibonacci numbers make the deepest code tree: one entry whose
// separator and terminator come once each, whose headword byte comes twice, and whose
// definition bytes 3, 5, 8, ... times, gives the rarest bytes codes longer than 32 bits.
// (No source gives codes beyond 56 bits: the weights would pass 32 bits first.)
TEST(CompileSource, GivesThePlainModelsBytesWithCodesLongerThan32Bits) {
  std::string definition;
  std::uint64_t previous = 2;
  std::uint64_t current = 3;
  // The 31 bytes from 'A' to '_' leave out 'h' and all line ends, so the definition stays on one
  // line and the count of 'h' stays 2. The first step appends 3 bytes, then current becomes 2 + 3
  // = 5, then 3 + 5 = 8.
  for (char byte = 'A'; byte < 'A' + 31; ++byte) {
    definition.append(current, byte);
    current = std::exchange(previous, current) + current;
  }
  // Mixes the long runs of equal bytes; the counts, and so the code lengths, stay the same.
  std::shuffle(definition.begin(), definition.end(), std::mt19937(3));
  const std::string source = "Deep\ncodes\nhh\n" + definition + "\n";
  const std::string stream = testing::PlainSortedStream({"hh", definition}, false);
  ByteFrequencies counts{};
  for (const char byte : stream) {
    ++counts[static_cast<std::uint8_t>(byte)];
  }
  const CodeTable codes = AssignCodes(HuffmanTree::BuildTree(counts).Root());
  unsigned longest = 0;
  for (const BitCode& code : codes) {
    longest = std::max(longest, code.Length());
  }
  // Makes sure the input really gets there, as otherwise the comparison below would prove nothing
  // about long codes. The 34 different bytes form a chain, whose deepest code has 33 bits.
  ASSERT_GT(longest, 32U);
  for (const std::uint32_t flags : {0U, FLAG_IGNORE_CASE}) {
    EXPECT_TRUE(CompileSource(source, flags) == testing::PlainCompileSource(source, flags))
        << "flags " << flags;
  }
}

}  // namespace
}  // namespace quillory
