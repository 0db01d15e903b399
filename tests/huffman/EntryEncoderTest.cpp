/*
 * Codes the same stream with EntryEncoder and with the slow PlainEncode model and demands equal
 * bytes and equal entry offsets. The code tables mostly come from byte counts through CodesFor;
 * one is filled by hand with codes longer than such a tree gives. A stream is a row of entries of
 * two parts, the first closed by 0x00 and the second by 0xFF, so the generators keep both values
 * out of the parts themselves. Two tiny streams have their coded bytes spelled out, and
 * CountFrequencies and BitWriter are tested on their own at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "huffman/EntryEncoder.h"
#include "huffman/HuffmanTree.h"
#include "support/BitWriter.h"
#include "support/PlainEntryEncoder.h"

namespace quillory {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// The span borrows the characters, so `text` must outlive every use of the result.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using testing::PlainCoding;
using testing::PlainEncode;

CodeTable CodesFor(const ByteFrequencies& counts) {
  return AssignCodes(HuffmanTree::BuildTree(counts).Root());
}

CodeTable CodesFor(std::string_view stream) {
  ByteFrequencies counts{};
  CountFrequencies(AsBytes(stream), counts);
  return CodesFor(counts);
}

// One encoder lives through all pieces while its bytes are taken out after each, so the bits of an
// unfinished byte and the offsets must carry over from call to call. DataBytes must therefore
// count the bytes already taken too. `pieceBytes` must not be 0 for a stream with bytes in it, or
// `at` would never advance.
PlainCoding Encode(const CodeTable& codes, std::string_view stream, std::size_t pieceBytes) {
  EntryEncoder encoder(codes);
  PlainCoding result;
  for (std::size_t at = 0; at < stream.size(); at += pieceBytes) {
    encoder.EncodeEntries(AsBytes(stream.substr(at, pieceBytes)));
    result.data.insert(result.data.end(), encoder.Data().begin(), encoder.Data().end());
    encoder.TakeData();
  }
  result.offsets = encoder.Offsets();
  EXPECT_EQ(encoder.DataBytes(), result.data.size());
  return result;
}

// The encoder fed `stream` in pieces of each size gives the bytes and offsets of the plain
// model, which codes one bit at a time.
void ExpectSameAsPlain(const CodeTable& codes, std::string_view stream,
                       std::initializer_list<std::size_t> pieceSizes, const std::string& what) {
  const PlainCoding plain = PlainEncode(codes, stream);
  for (const std::size_t piece : pieceSizes) {
    const PlainCoding fast = Encode(codes, stream, piece);
    EXPECT_EQ(fast.data, plain.data) << what << ", pieces of " << piece;
    EXPECT_EQ(fast.offsets, plain.offsets) << what << ", pieces of " << piece;
  }
}

TEST(EntryEncoder, CodesTheTwoEntryExample) {
  const std::string stream =
      "a\0b\xFF"
      "c\0dd\xFF"s;
  // The codes are 00 for 0xFF, 10 for 0x00, 11 for 'd', 010 for 'c', 0110 for 'a' and 0111 for
  // 'b'. The first entry is 0110 10 0111 00, 12 bits, filled with four zeros to 69 C0. The second
  // is 010 10 11 11 00, 11 bits, filled with five zeros to 57 80, and so starts at byte 2.
  const PlainCoding coded = Encode(CodesFor(stream), stream, stream.size());
  EXPECT_EQ(coded.data, (Bytes{0x69, 0xC0, 0x57, 0x80}));
  EXPECT_EQ(coded.offsets, (std::vector<std::uint64_t>{0, 2}));
}

TEST(EntryEncoder, AddsNoFillWhenAnEntryEndsOnAByte) {
  const std::string stream = "a\0b\xFF"s;
  // Four bytes that occur once each get two bits each, so the entry fills exactly one byte: 11 10
  // 00 01 is E1. Pieces of one byte make the encoder hold those bits over four calls.
  const PlainCoding coded = Encode(CodesFor(stream), stream, 1);
  EXPECT_EQ(coded.data, (Bytes{0xE1}));
  EXPECT_EQ(coded.offsets, (std::vector<std::uint64_t>{0}));
}

std::string RandomStream(std::mt19937& random, int entries, int alphabet) {
  std::string stream;
  for (int e = 0; e < entries; ++e) {
    for (int part = 0; part < 2; ++part) {
      // A part has 1 to 12 bytes and is never empty. Byte values run from 1 to `alphabet`, which
      // must stay at or below 254 to keep 0xFF for the end of an entry.
      const std::size_t length = 1 + random() % 12;
      for (std::size_t i = 0; i < length; ++i) {
        stream.push_back(static_cast<char>(1 + random() % static_cast<unsigned>(alphabet)));
      }
      stream.push_back(part == 0 ? '\0' : '\xFF');
    }
  }
  return stream;
}

TEST(EntryEncoder, MatchesTheBitByBitRuleOnGeneratedStreams) {
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    const std::string stream = RandomStream(random, 1 + round * 3, 2 + round * 4 % 250);
    // Pieces of 1 and 7 bytes end in the middle of entries; the last size hands over the whole
    // stream at once.
    ExpectSameAsPlain(CodesFor(stream), stream, {1, 7, stream.size()},
                      "round " + std::to_string(round));
  }
}

TEST(EntryEncoder, WritesFibonacciCodesLongerThan32Bits) {
  // Fibonacci counts give the deepest tree that 32-bit weights allow.
  ByteFrequencies counts{};
  std::int32_t previous = 1;
  std::int32_t current = 1;
  for (int value = 1; value <= 42; ++value) {
    counts[static_cast<std::size_t>(value)] = current;
    const std::int32_t next = previous + current;
    previous = current;
    current = next;
  }
  counts[0x00] = 1;
  counts[0xFF] = 1;
  const CodeTable codes = CodesFor(counts);
  // Without this check a change to the counts could leave only short codes and the test would pass
  // without testing anything.
  ASSERT_GT(codes[1].Length(), 32U);
  std::mt19937 random(5);
  std::string stream;
  for (int e = 0; e < 50; ++e) {
    stream += static_cast<char>(1 + random() % 3);  // the rarest, longest codes
    stream += static_cast<char>(1 + random() % 42);
    stream += '\0';
    stream += static_cast<char>(1 + random() % 42);
    stream += '\xFF';
  }
  // An entry here is always five bytes long, so each piece is exactly one entry.
  ExpectSameAsPlain(codes, stream, {5}, "Fibonacci codes");
}

TEST(EntryEncoder, WritesCodesOfAnyLengthUpTo255Bits) {
  // Longer than any tree of 32-bit weights makes, so built by hand: the encoder must not care.
  std::mt19937 random(9);
  CodeTable codes{};
  for (BitCode& code : codes) {
    const unsigned length = 1 + random() % 255;
    for (unsigned i = 0; i < length; ++i) {
      // Random bits do not make a prefix code, so this output could not be decoded. That does not
      // matter, as only equality with the model is asked for.
      code.Append(random() % 2 == 1);
    }
  }
  const std::string stream = RandomStream(random, 40, 254);
  ExpectSameAsPlain(codes, stream, {3}, "codes up to 255 bits");
}

// Trees whose longest code lies in each band the encoder treats apart: it stores after four,
// three, two or one code as the longest code allows.
TEST(EntryEncoder, MatchesTheBitByBitRuleWhateverTheLongestCode) {
  std::mt19937 random(23);
  std::vector<unsigned> longestSeen;
  // Geometric counts give codes up to about 28 bits; Fibonacci counts the deepest trees that
  // 32-bit weights allow.
  std::vector<ByteFrequencies> distributions;
  // A ratio of 1.0 gives 256 equal counts and thus codes of 8 bits; larger ratios skew the counts
  // and lengthen the longest code.
  for (const double ratio : {1.0, 1.02, 1.03, 1.05, 1.1}) {
    ByteFrequencies counts{};
    double count = 5e6;
    for (int value = 0; value < 256; ++value) {
      counts[static_cast<std::size_t>(value)] = std::max(1, static_cast<std::int32_t>(count));
      count /= ratio;
    }
    distributions.push_back(counts);
  }
  for (const int deepest : {36, 43}) {  // 43: the counts still sum below 2^31
    ByteFrequencies counts{};
    std::int32_t previous = 1;
    std::int32_t current = 1;
    for (int value = 1; value <= deepest; ++value) {
      counts[static_cast<std::size_t>(value)] = current;
      current = std::exchange(previous, current) + current;
    }
    counts[0x00] = 1;
    counts[0xFF] = 1;
    distributions.push_back(counts);
  }
  for (const ByteFrequencies& counts : distributions) {
    const CodeTable codes = CodesFor(counts);
    unsigned longest = 0;
    for (const BitCode& code : codes) {
      longest = std::max(longest, code.Length());
    }
    longestSeen.push_back(longest);
    // Mostly common bytes with the rare, long-coded ones among them.
    std::string stream;
    for (int entry = 0; entry < 300; ++entry) {
      for (int part = 0; part < 2; ++part) {
        for (std::size_t n = 1 + random() % 40; n != 0; --n) {
          unsigned value = random() % 4 == 0 ? 1 + random() % 254 : 1 + random() % 6;
          // The Fibonacci tables count only the values up to `deepest` and the two end bytes.
          // Other values have no code, which shows as length 0, and are drawn again.
          while (codes[value].Length() == 0) {
            value = 1 + random() % 254;  // only bytes the tree was built for
          }
          stream.push_back(static_cast<char>(value));
        }
        stream.push_back(part == 0 ? '\0' : '\xFF');
      }
    }
    ExpectSameAsPlain(codes, stream, {3, 100, stream.size()},
                      "longest code " + std::to_string(longest));
  }
  // The bands of four, three, two and one code a store, and codes beyond 32 bits.
  for (const auto& [low, high] :
       std::vector<std::pair<unsigned, unsigned>>{{8, 14}, {15, 19}, {20, 28}, {33, 56}}) {
    // Makes sure the distributions still reach the bands. At the upper edges, four codes of 14
    // bits, three of 19 or two of 28 come to 56, 57 and 56 bits.
    EXPECT_TRUE(std::any_of(
        longestSeen.begin(), longestSeen.end(),
        [low = low, high = high](unsigned length) { return length >= low && length <= high; }))
        << "no longest code in " << low << ".." << high;
  }
}

TEST(CountFrequencies, CountsEveryByteOfPiecesOfAnyLengthAndPlace) {
  std::mt19937 random(31);
  std::string bytes(5000, ' ');
  for (char& c : bytes) {
    c = static_cast<char>(random() % 4 == 0 ? random() % 256 : 'e');
  }
  for (const std::size_t start : {0, 1, 3, 7}) {
    // Lengths just below, at and above 8 and 16, with uneven starts, would show a byte lost or
    // counted twice by code that takes eight at a time.
    for (const std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 4000}) {
      const std::string_view piece = std::string_view(bytes).substr(start, length);
      ByteFrequencies counts{};
      counts['e'] = 5;  // counts are added to
      CountFrequencies(AsBytes(piece), counts);
      ByteFrequencies expected{};
      expected['e'] = 5;
      for (const char c : piece) {
        ++expected[static_cast<std::uint8_t>(c)];
      }
      ASSERT_EQ(counts, expected) << "start " << start << ", length " << length;
    }
  }
}

TEST(BitWriter, PadsWithZerosOnlyWhenBitsArePending) {
  Bytes out;
  BitWriter writer(out);
  writer.PadToByte();
  EXPECT_TRUE(out.empty());
  writer.WriteBit(true);
  // The single 1 and then 101 give 1101, which is padded to 1101 0000, or D0. The FF after it
  // starts on a fresh byte.
  writer.WriteBits(0x5, 3);  // 101
  writer.PadToByte();
  writer.WriteBits(0xFF, 8);
  writer.PadToByte();
  EXPECT_EQ(out, (Bytes{0xD0, 0xFF}));
  EXPECT_EQ(writer.PendingBits(), 0U);
}

}  // namespace
}  // namespace quillory
