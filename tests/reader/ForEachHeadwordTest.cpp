// ForEachHeadword: the headwords of a range in index order, as the sorted model lists them,
// without decoding the definitions, and a damaged headword reported as ReadHeadword reports it,
// whichever way the file is reached.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reader/support/EveryAccess.h"
#include "reader/support/PlainModel.h"
#include "reader/support/RandomEntries.h"
#include "reader/support/TestDictionary.h"

namespace quillory {
namespace {

using reader::testing::Access;
using reader::testing::AccessName;
using reader::testing::Bytes;
using reader::testing::EveryAccess;
using Seen = std::vector<std::pair<std::uint32_t, std::string>>;

// Runs the walk and records each visited index and headword in seen. The limit counts what seen
// already holds, so callers pass an empty one. The callback records before it decides, so the
// entry that reaches the limit is included.
Result<std::uint32_t> Collect(const Dictionary& dictionary, IndexRange range, Seen& seen,
                              std::size_t most = SIZE_MAX) {
  return dictionary.ForEachHeadword(range, [&](std::uint32_t index, std::string_view headword) {
    // Copied into a string so that seen owns its text and does not depend on the view after the
    // callback returns.
    seen.emplace_back(index, std::string(headword));
    return seen.size() < most;
  });
}

TEST(ForEachHeadword, VisitsARangesHeadwordsInIndexOrderAndStopsWhenAsked) {
  std::vector<Entry> entries = reader::testing::RandomEntries(41, 300);
  entries.push_back({std::string(300, 'z'), "longer than a short headword"});
  reader::testing::DictionaryPlan plan;
  // Expectations come from plan.entries, not entries: its positions are the indexes in the built
  // dictionary.
  plan.entries = reader::testing::CompilerOrder(entries, false);
  const EveryAccess file(reader::testing::BuildDictionary(plan));
  const auto count = static_cast<std::uint32_t>(plan.entries.size());
  // Half-open ranges: the whole dictionary, an empty one, a single entry, a middle stretch and the
  // last entry. The fixed bounds need count to be at least 250, or the expected loop would index
  // past plan.entries.
  const IndexRange ranges[] = {{0, count}, {0, 0}, {17, 18}, {100, 250}, {count - 1, count}};
  for (const Access access : reader::testing::EVERY_ACCESS) {
    auto opened = file.Open(access);
    ASSERT_TRUE(opened.Ok());
    for (const IndexRange range : ranges) {
      Seen expected;
      for (std::uint32_t i = range.begin; i < range.end; ++i)
        expected.emplace_back(i, plan.entries[i].headword);
      Seen seen;
      auto visited = Collect(opened.Value(), range, seen);
      ASSERT_TRUE(visited.Ok()) << visited.Error().Describe();
      EXPECT_EQ(visited.Value(), range.Size()) << AccessName(access) << " from " << range.begin;
      EXPECT_EQ(seen, expected) << AccessName(access) << " from " << range.begin;
    }
    Seen three;
    // With a limit of 3 the callback returns false on index 7, after 5 and 6. Stopping is a
    // success, and the entry that asked for it is counted, hence 3.
    auto stopped = Collect(opened.Value(), {5, 50}, three, 3);
    ASSERT_TRUE(stopped.Ok());
    EXPECT_EQ(stopped.Value(), 3u) << AccessName(access);
    EXPECT_EQ(three, (Seen{{5, plan.entries[5].headword},
                           {6, plan.entries[6].headword},
                           {7, plan.entries[7].headword}}))
        << AccessName(access);
  }
}

// Entries aaa..zzz, every definition damaged (a byte after the entry's end) and entry 12's
// headword empty: the walk passes the definitions by and stops at entry 12 with ReadHeadword's
// error; a range past the last entry ends with OutOfRange after the entries that exist.
TEST(ForEachHeadword, SkipsDefinitionsAndReportsADamagedHeadwordAsReadHeadwordDoes) {
  std::vector<std::string> streams;
  for (char c = 'a'; c <= 'z'; ++c) {
    // 'm' is the 13th letter, so its empty headword lands at index 12.
    const std::string headword = c == 'm' ? "" : std::string(3, c);
    // The zero byte between headword and definition is built by length, since a "\0" literal would
    // append nothing.
    streams.push_back(headword + std::string(1, '\0') + "meaning of " + c + "\xFF");
  }
  const auto book = reader::testing::MakeCodeBook(streams, reader::testing::TreeShape::Huffman);
  std::vector<Bytes> blobs;
  for (const std::string& stream : streams) {
    blobs.push_back(reader::testing::EncodeStream(book, stream));
    // Added after encoding, so the headword's code at the front of the blob is untouched.
    blobs.back().push_back(0x01);
  }
  const EveryAccess file(reader::testing::AssembleFile("T", "D", 0, book, blobs));
  for (const Access access : reader::testing::EVERY_ACCESS) {
    auto opened = file.Open(access);
    ASSERT_TRUE(opened.Ok());
    const Dictionary& dictionary = opened.Value();
    // Without this check, a walk that did decode definitions could pass unnoticed.
    ASSERT_FALSE(dictionary.ReadEntry(0).Ok()) << "the definitions are damaged";

    Seen before;
    auto clean = Collect(dictionary, {0, 12}, before);
    ASSERT_TRUE(clean.Ok()) << clean.Error().Describe();
    EXPECT_EQ(clean.Value(), 12u);
    EXPECT_EQ(before.back(), (std::pair<std::uint32_t, std::string>{11, "lll"}));

    Seen all;
    auto damaged = Collect(dictionary, dictionary.All(), all);
    ASSERT_FALSE(damaged.Ok()) << AccessName(access);
    // The expected error is taken from ReadHeadword on the same dictionary, so message and
    // position are compared without fixing their values here.
    const ReadError expected = dictionary.ReadHeadword(12).Error();
    EXPECT_EQ(damaged.Error().message, expected.message) << AccessName(access);
    EXPECT_EQ(damaged.Error().position, expected.position) << AccessName(access);
    // Checked against a constant, as two equal errors could still both be of the wrong kind.
    EXPECT_EQ(damaged.Error().kind, ErrorKind::DamagedEntry) << AccessName(access);
    EXPECT_EQ(all, before) << "the entries before the damaged one were visited";

    Seen last;
    // The 26 entries have indexes 0 to 25, so 24 and 25 are visited and 26 fails. Starting at 24
    // keeps the damaged entry 12 out of the walk.
    auto past = Collect(dictionary, {24, 28}, last);
    ASSERT_FALSE(past.Ok());
    EXPECT_EQ(past.Error().kind, ErrorKind::OutOfRange);
    EXPECT_EQ(last, (Seen{{24, "yyy"}, {25, "zzz"}})) << AccessName(access);
  }
}

}  // namespace
}  // namespace quillory
