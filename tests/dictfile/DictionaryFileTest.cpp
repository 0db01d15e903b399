/*
 * Pins down the bytes of the dictionary file: two small files by hand, the header and text bytes,
 * and the size arithmetic at its limits. Larger generated sources are compiled and read back by
 * Decode, which follows the layout without using the writer's code, so a mistake in the writer
 * isn't mirrored in the check. The layout runs from a header through title, description, code tree
 * and entry offsets to the coded entries, and the tree and the offsets share one byte. Sources go
 * through Compile as plain text, so the reading and sorting of entries is tested along with the
 * writing.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dictfile/DictionaryWriter.h"
#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"
#include "format/FormatLimits.h"
#include "format/HeadwordOrder.h"
#include "job/CompileSource.h"
#include "support/OrderModel.h"

namespace quillory {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Compile(const std::string& source, std::uint32_t flags = 0) {
  return CompileSource(source, flags);
}

// The entry needs four symbols: a, the 0x00 between headword and definition, b, and the 0xFF that
// ends it. Four leaves need three inner records, which makes 7 tree records.
TEST(DictionaryFile, SingleEntryGivesThe45ByteFile) {
  const Bytes expected = {0x00,
                          'Q',
                          'L',
                          0x00,
                          0x00,
                          0x4D,
                          0x87,
                          0xB0,
                          0x00,
                          0x00,
                          0x00,
                          0x00,
                          0x00,
                          0x00,
                          0x00,
                          0x01,
                          'T' ^ TEXT_MASK,
                          0xFF,
                          'D' ^ TEXT_MASK,
                          0x00,
                          0x01,
                          0x00,
                          0x04,
                          0x01,
                          0x00,
                          0x03,
                          0x00,
                          0x62,
                          0x00,
                          0x00,
                          0xFF,
                          0x00,
                          0x01,
                          0x00,
                          0x06,
                          0x00,
                          0x00,
                          0x00,
                          0x00,
                          0x61,
                          0x00,
                          0x00,
                          0x00,
                          0x2C,
                          0xE1};
  EXPECT_EQ(Compile("T\nD\na\nb\n"), expected);
}

TEST(DictionaryFile, TwoEntriesGiveThe64ByteFile) {
  // The source gives c before a, but the file holds them sorted, so the first offset belongs to a.
  // Six symbols make 11 tree records, or 33 bytes, starting at byte 20.
  const Bytes file = Compile("T\nD\nc\ndd\na\nb\n");
  ASSERT_EQ(file.size(), 64U);
  const Bytes tree = {0x01, 0x00, 0x08, 0x01, 0x00, 0x03, 0x00, 0xFF, 0x00, 0x01, 0x00,
                      0x05, 0x00, 0x63, 0x00, 0x01, 0x00, 0x07, 0x00, 0x61, 0x00, 0x00,
                      0x62, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x64};
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16), (Bytes{0, 0, 0, 2}));
  // 32 of the 33 tree bytes are compared here. The last one, at byte 52, is also the first byte of
  // the offsets and is checked with them. The two offsets fill bytes 52 to 59, so the data begins
  // at byte 60.
  EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 52), tree);
  EXPECT_EQ(Bytes(file.begin() + 52, file.end()),
            (Bytes{0, 0, 0, 60, 0, 0, 0, 62, 0x69, 0xC0, 0x57, 0x80}));
}

TEST(DictionaryFile, HeaderHoldsTheFlagsWord) {
  const std::vector<std::pair<std::uint32_t, Bytes>> cases = {
      {0, {0, 0, 0, 0}},
      {FLAG_IGNORE_CASE, {0, 0, 0, 1}},
      {FLAG_GBK, {0, 0, 1, 0}},
      {FLAG_IGNORE_CASE | FLAG_GBK, {0, 0, 1, 1}},
  };
  for (const auto& [flags, word] : cases) {
    const Bytes file = Compile("T\nD\na\nb\n", flags);
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 12), word) << flags;
  }
}

TEST(DictionaryFile, SourceWithoutEntriesGivesAnEmptyFile) {
  // A headword at the end of the source without a definition line makes no entry, and without
  // entries not even a header is written.
  EXPECT_TRUE(Compile("Title\nDescription\nlonely headword\n").empty());
}

TEST(DictionaryHeadBytes, MasksTheTextsButNotTheirEndBytes) {
  // Masking turns 0x0A into 0x00 and 0xF5 into 0xFF, yet neither ends its text early: the title
  // runs to the first 0xFF and the description to the first 0x00. The entry count 258 is 0x0102,
  // which shows the byte order.
  const Bytes head = DictionaryHeadBytes({FLAG_GBK, 258,
                                          "\x0A"
                                          "b",
                                          "\xF5"});
  EXPECT_EQ(head, (Bytes{0x00, 'Q',  'L',  0x00, 0x00, 0x4D, 0x87,       0xB0, 0x00, 0x00, 0x01,
                         0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 'b' ^ 0x0A, 0xFF, 0xFF, 0x00}));
}

// A decoder written from the file layout alone, one tree step per bit.
struct Decoded {
  std::string title;
  std::string description;
  std::vector<std::pair<std::string, std::string>> entries;
};

// `at` throws when an index lies outside the file, so a wrong offset fails the test instead of
// reading foreign memory. Each byte is widened before its shift, since a byte of 0x80 or more
// shifted by 24 would not fit a signed int.
std::uint32_t BE32(const Bytes& file, std::size_t at) {
  return std::uint32_t{file.at(at)} << 24 | std::uint32_t{file.at(at + 1)} << 16 |
         std::uint32_t{file.at(at + 2)} << 8 | std::uint32_t{file.at(at + 3)};
}

// Reads the parts in file order, because the start of each follows from the length of the one
// before: the texts end at their end bytes, the tree's length has to be counted, and the offsets
// follow it. The file must not be empty, as the header is taken for granted.
Decoded Decode(const Bytes& file) {
  Decoded result;
  std::size_t at = HEADER_SIZE;
  while (file.at(at) != 0xFF) {
    result.title += static_cast<char>(file[at++] ^ TEXT_MASK);
  }
  ++at;
  while (file.at(at) != 0x00) {
    result.description += static_cast<char>(file[at++] ^ TEXT_MASK);
  }
  const std::size_t treeStart = ++at;
  std::size_t records = 0;
  // `pending` counts the tree places still to be filled. An inner record fills one and opens two,
  // a leaf fills one. With 3 inner records and 4 leaves it goes from 1 to 1 + 3 - 4 = 0, and
  // `records` ends at 7.
  for (int pending = 1; pending != 0; ++records) {
    pending += file.at(treeStart + 3 * records) == 0x01 ? 1 : -1;
  }
  // The minus one is the shared byte: the last byte of the last record is also the top byte of the
  // first offset. With 7 records from byte 20 the offsets start at 20 + 21 - 1 = 40.
  const std::size_t offsetStart = treeStart + 3 * records - 1;
  const std::uint32_t count = BE32(file, 12);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Offsets count bytes from the start of the file, so every entry begins on a whole byte. The
    // value is widened first because a 32-bit offset times 8 could overflow.
    std::size_t bit = 8 * std::size_t{BE32(file, offsetStart + 4 * i)};
    std::string text[2];
    int part = 0;
    for (;;) {
      std::size_t record = 0;
      while (file.at(treeStart + 3 * record) == 0x01) {
        // Bits are taken from the top of each byte: bit 0 is reached by a shift of 7, bit 7 by a
        // shift of 0.
        const bool one = (file.at(bit / 8) >> (7 - bit % 8)) & 1;
        ++bit;
        // A 0 bit goes to the record that follows directly, a 1 bit to the record whose index
        // stands in the two bytes after the marker. The index counts records, not bytes, hence the
        // factor 3.
        record = one ? (std::size_t{file.at(treeStart + 3 * record + 1)} << 8 |
                        file.at(treeStart + 3 * record + 2))
                     : record + 1;
      }
      const std::uint8_t symbol = file.at(treeStart + 3 * record + 1);
      // 0xFF and 0x00 serve as the end of the entry and the end of the headword, so neither can
      // occur in the text of an entry.
      if (symbol == 0xFF) {
        break;
      }
      if (symbol == 0x00) {
        part = 1;
      } else {
        text[part] += static_cast<char>(symbol);
      }
    }
    result.entries.emplace_back(text[0], text[1]);
  }
  return result;
}

TEST(DictionaryFile, GeneratedDictionariesDecodeToTheirSortedEntries) {
  // The fixed seed gives the same sources in every run, so a failing round can be repeated. One
  // more or one fewer call to `random` changes everything generated after it.
  std::mt19937 random(42);
  for (int round = 0; round < 30; ++round) {
    const bool ignoreCase = round % 2 == 1;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string source = "Title " + std::to_string(round) + "\nDescription\n";
    const int alphabet = 2 + round * 7;  // definitions stay within 0x20..0xEC
    // Round 0 has 1 entry and round 29 has 378. The growing alphabet also widens the code tree
    // from round to round.
    for (int e = 0; e < 1 + round * 13; ++e) {
      std::string headword = "h";  // appended, not `"h" + ...`: g++ 12 warns falsely on that
      // The number closed by an underscore makes each headword distinct, even with case ignored:
      // h1_ and h10_ differ at their third character. So no headword gets spaces appended, and the
      // sort below meets no ties.
      headword += std::to_string(e) + "_";
      std::string definition;
      // The limit is drawn anew before each pass. It is at least 1, so the first pass always
      // happens and no definition is empty, which would drop the pair.
      for (int i = 0; i < 1 + static_cast<int>(random() % 30); ++i) {
        // The 90 characters run from '!' to 'z' and include both cases of the letters, so the
        // order with case ignored really differs from the plain one.
        headword += static_cast<char>('!' + random() % 90);
        definition += static_cast<char>(0x20 + random() % static_cast<unsigned>(alphabet));
      }
      source += headword + "\n" + definition + "\n";
      entries.emplace_back(headword, definition);
    }
    // The expected order comes from the model in the test support, with the same case rule as the
    // flag passed to Compile below.
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
      return testing::HeadwordLess{ignoreCase}(a.first, b.first);
    });
    const Bytes file = Compile(source, ignoreCase ? FLAG_IGNORE_CASE : 0);
    const Decoded decoded = Decode(file);
    EXPECT_EQ(decoded.title, "Title " + std::to_string(round));
    EXPECT_EQ(decoded.description, "Description");
    ASSERT_EQ(decoded.entries, entries) << "round " << round;
  }
}

TEST(FormatLimits, FileSizeCountsTheSharedByteOnce) {
  // The 45-byte file: T=1, D=1, 7 tree records, 1 entry, 1 data byte.
  EXPECT_EQ(DictionaryFileSize(1, 1, 7, 1, 1), 45U);
  // 17 fixed bytes, 2 for the texts, 33 for 11 records, 8 for two offsets and 4 of data, the
  // 64-byte file from above.
  EXPECT_EQ(DictionaryFileSize(1, 1, 11, 2, 4), 64U);
}

TEST(FormatLimits, FileStaysBelowItsLimit) {
  EXPECT_TRUE(FileSizeFits((std::uint64_t{1} << 32) - 1));
  EXPECT_FALSE(FileSizeFits(std::uint64_t{1} << 32));
  // A stream below its own limit can still give a file the offsets cannot describe.
  const std::uint64_t entries = std::uint64_t{1} << 29;
  // The 2^29 offsets of 4 bytes take 2^31 bytes. The bracket holds the fixed bytes, both texts and
  // 511 tree records, so the total is exactly 2^32, one byte more than fits.
  const std::uint64_t data = (std::uint64_t{1} << 31) - (17 + 127 + 1023 + 3 * 511);
  EXPECT_EQ(DictionaryFileSize(127, 1023, 511, entries, data), std::uint64_t{1} << 32);
  EXPECT_FALSE(FileSizeFits(DictionaryFileSize(127, 1023, 511, entries, data)));
  EXPECT_TRUE(FileSizeFits(DictionaryFileSize(127, 1023, 511, entries, data - 1)));
}

TEST(WriteBE32, WritesMostSignificantByteFirst) {
  std::uint8_t out[4];
  // The value's top byte is zero and must still be written, so the result keeps its four bytes. It
  // is the word that stands at bytes 4 to 7 of the 45-byte file.
  WriteBE32(out, 0x004D87B0);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x00, 0x4D, 0x87, 0xB0}));
}

}  // namespace
}  // namespace quillory
