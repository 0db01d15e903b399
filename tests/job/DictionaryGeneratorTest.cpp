/*
 * Checks what a DictionaryGenerator knows after its Sort step: the title, the description and the
 * number of entries. A helper puts the source into a scratch file, runs Sort alone and copies the
 * three values out, so these tests do not look at the bytes of the output.
 */
#include <gtest/gtest.h>

#include <string>

#include "job/DictionaryGenerator.h"
#include "support/ScratchBytes.h"

namespace quillory {
namespace {

struct Sorted {
  std::string title;
  std::string description;
  std::int32_t entryCount;
};

Sorted SortSource(std::string_view sourceBytes, std::uint32_t flags = 0) {
  StdioFile source = testing::ScratchWith(sourceBytes);
  StdioFile output = StdioFile::CreateScratch();
  DictionaryGenerator job(source, output, flags);
  // The values are read only after Sort, which takes them from the source.
  job.Sort();
  return {job.Title(), job.Description(), job.EntryCount()};
}

TEST(DictionaryGeneratorSort, ShortSourcesGiveBlankTexts) {
  const Sorted empty = SortSource("");
  EXPECT_EQ(empty.title, " ");
  EXPECT_EQ(empty.description, " ");
  EXPECT_EQ(empty.entryCount, 0);

  const Sorted titleOnly = SortSource("My Dictionary");
  EXPECT_EQ(titleOnly.title, "My Dictionary");
  EXPECT_EQ(titleOnly.description, " ");
  EXPECT_EQ(titleOnly.entryCount, 0);
}

// The empty second line still counts as the description, so "dog" and "barks" form the one entry.
TEST(DictionaryGeneratorSort, EmptyDescriptionLineStillLeavesEntriesFromLineThree) {
  const Sorted sorted = SortSource("T\n\ndog\nbarks\n");
  EXPECT_EQ(sorted.description, " ");
  EXPECT_EQ(sorted.entryCount, 1);
}

TEST(DictionaryGeneratorSort, EndMarkerInDescriptionEndsTheSource) {
  const Sorted sorted = SortSource(
      "T\nDesc\x1A"
      "ription\ndog\nbarks\n");
  EXPECT_EQ(sorted.description, "Desc");
  EXPECT_EQ(sorted.entryCount, 0);
}

TEST(DictionaryGeneratorSort, CrLfSourceReadsLikeLfSource) {
  const Sorted lf = SortSource("Title\nDescription\ndog\nbarks\ncat\nmews\n");
  const Sorted crlf = SortSource("Title\r\nDescription\r\ndog\r\nbarks\r\ncat\r\nmews\r\n");
  EXPECT_EQ(crlf.title, lf.title);
  EXPECT_EQ(crlf.description, lf.description);
  // Fixed counts beside the comparisons, so that two equally wrong runs cannot pass.
  EXPECT_EQ(crlf.entryCount, 2);
  EXPECT_EQ(lf.entryCount, 2);
}

}  // namespace
}  // namespace quillory
