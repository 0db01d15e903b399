// Files from the real compiler: they read back as the entries the source rules give, and
// qlread --dump compiles back to the same file byte for byte.
#include <gtest/gtest.h>

#include <sstream>

#include "format/DictionaryFormat.h"
#include "job/CompileSource.h"
#include "qlread/RunQlread.h"
#include "reader/ParsedFile.h"
#include "reader/VerifyDictionary.h"
#include "reader/support/PlainModel.h"
#include "reader/support/RandomEntries.h"
#include "reader/support/TempFile.h"

namespace quillory::qlread {

namespace {

namespace rt = reader::testing;
using reader::Describe;
using reader::ParsedFile;
using reader::ParseFile;
using reader::VerifyDictionary;

// The compiler reads this text by lines: title, description, then two lines for each entry. A line
// break inside a headword or definition would shift all the pairs after it.
std::string Source(const std::string& title, const std::string& description,
                   const std::vector<Entry>& entries) {
  std::string source = title + "\n" + description + "\n";
  for (const Entry& entry : entries)
    source += entry.headword + "\n" + entry.definition + "\n";
  return source;
}

std::vector<Entry> ReadAll(const ParsedFile& dictionary) {
  std::vector<Entry> entries;
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    // A function that returns a value cannot use ASSERT, so an unreadable entry is reported and
    // left out, and the list then also comes out too short for the caller's comparison.
    auto entry = dictionary.ReadEntry(i);
    EXPECT_TRUE(entry.Ok()) << Describe(entry.Error());
    if (entry.Ok())
      entries.push_back(entry.Value());
  }
  return entries;
}

bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  // The form of std::equal with both ends compares the lengths too, so a missing or extra entry at
  // the end counts as a difference.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Entry& x, const Entry& y) {
    return x.headword == y.headword && x.definition == y.definition;
  });
}

std::string Dump(const std::vector<std::uint8_t>& file) {
  // qlread takes a path, so the bytes go into a temporary file that lives until the run is over.
  const rt::TempFile dictionary(file);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunQlread({"--dump", dictionary.Path()}, out, err), 0) << err.str();
  return out.str();
}

// The parameter is the set of flags a file is compiled with. The plain TESTs further down must not
// share a suite name with a fixture of another kind, yet they do not touch this parameter.
class CompiledFiles : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(CompiledFiles, ReadBackAsTheSourceRulesGiveAndDumpRecompilesIdentically) {
  const std::uint32_t flags = GetParam();
  const bool ignoreCase = (flags & FLAG_IGNORE_CASE) != 0;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    // The seed fixes the entries, so a failure can be repeated from the number in its message.
    // This list stays as it is and serves as the expectation, while the copy gets the pairs to be
    // dropped.
    const std::vector<Entry> kept = rt::RandomEntries(seed, 120);
    std::vector<Entry> source = kept;
    // Pairs the compiler drops: an empty line, or a byte the file cannot code as text.
    source.insert(source.begin() + 10, {"", "no headword"});
    source.insert(source.begin() + 20, {"no definition", ""});
    // The length 5 keeps the zero byte and the x behind it, where a plain literal would end at
    // "nul".
    source.insert(source.begin() + 30, {std::string("nul\0x", 5), "d"});
    source.insert(source.begin() + 40, {"h", "ff\xFF"});
    const auto compiled = CompileSource(Source("Title", "Description", source), flags);

    auto parsed = ParseFile(compiled);
    ASSERT_TRUE(parsed.Ok()) << Describe(parsed.Error());
    EXPECT_EQ(parsed.Value().Flags(), flags);
    EXPECT_EQ(parsed.Value().Title(), "Title");
    EXPECT_EQ(parsed.Value().Description(), "Description");
    EXPECT_TRUE(VerifyDictionary(compiled).Ok());
    // The expected list is worked out from the kept entries alone, so a dropped pair must leave no
    // trace in what is read back or in its order.
    EXPECT_TRUE(SameEntries(ReadAll(parsed.Value()), rt::CompilerOrder(kept, ignoreCase)))
        << "seed " << seed;

    // A dump is itself source text, but it does not carry the flags, so the same ones have to be
    // passed again for the bytes to match.
    EXPECT_EQ(CompileSource(Dump(compiled), flags), compiled) << "seed " << seed;
  }
}

// The two flags are tried apart, together and not at all, because case affects the order and both
// are stored in the file.
INSTANTIATE_TEST_SUITE_P(Flags, CompiledFiles,
                         ::testing::Values(0u, FLAG_IGNORE_CASE, FLAG_GBK,
                                           FLAG_IGNORE_CASE | FLAG_GBK));

TEST(CompiledFiles, HomographCopiesStayThemselvesWhenRecompiled) {
  // The dump holds 'bank', 'bank\tx', 'bank ', 'bank  ': all distinct, so recompiling adds
  // no spaces and keeps the order.
  const std::vector<Entry> source = {
      {"bank", "river"}, {"bank", "money"}, {"bank\tx", "tab"}, {"bank", "tilt"}, {"Bank", "cap"}};
  // Of the three "bank" entries the first keeps its name and the others get one and two spaces. If
  // recompiling took those for duplicates again, it would add more spaces and the bytes would
  // differ.
  for (const std::uint32_t flags : {0u, FLAG_IGNORE_CASE}) {
    const auto compiled = CompileSource(Source("T", "D", source), flags);
    auto parsed = ParseFile(compiled);
    ASSERT_TRUE(parsed.Ok()) << Describe(parsed.Error());
    EXPECT_TRUE(
        SameEntries(ReadAll(parsed.Value()), rt::CompilerOrder(source, flags == FLAG_IGNORE_CASE)));
    EXPECT_EQ(CompileSource(Dump(compiled), flags), compiled);
  }
}

// The first two lines of the source are empty, and w and d form its one entry. Without that entry
// the result would be the empty file of the next test and there would be no title to read.
TEST(CompiledFiles, NormalisedTitleAndDescriptionRoundTrip) {
  // An empty title and description become " ", which the dump writes and the compiler keeps.
  const auto compiled = CompileSource("\n\nw\nd\n", 0);
  auto parsed = ParseFile(compiled);
  ASSERT_TRUE(parsed.Ok()) << Describe(parsed.Error());
  EXPECT_EQ(parsed.Value().Title(), " ");
  EXPECT_EQ(parsed.Value().Description(), " ");
  EXPECT_EQ(CompileSource(Dump(compiled), 0), compiled);
}

TEST(CompiledFiles, ASourceWithoutEntriesRoundTripsThroughTheEmptyFile) {
  // The third source has a headword but no definition line, so it too holds no complete pair.
  for (const char* source : {"", "Title\nDescription\n", "T\nD\nheadword without definition\n"}) {
    const auto compiled = CompileSource(source, FLAG_IGNORE_CASE);
    // Without entries the compiler writes no bytes at all, so even a title and description are
    // lost.
    ASSERT_TRUE(compiled.empty()) << source;
    // A file of length zero counts as a valid dictionary with 0 entries and not as a damaged one.
    auto verified = VerifyDictionary(compiled);
    ASSERT_TRUE(verified.Ok()) << Describe(verified.Error());
    EXPECT_EQ(verified.Value().entryCount, 0u);
    const std::string dump = Dump(compiled);
    EXPECT_EQ(dump, "");
    EXPECT_TRUE(CompileSource(dump, FLAG_IGNORE_CASE).empty());
  }
}

}  // namespace
}  // namespace quillory::qlread
