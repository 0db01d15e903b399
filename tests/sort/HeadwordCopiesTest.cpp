#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sort/HeadwordCopies.h"

namespace quillory {
namespace {

TEST(SpacesAfterHeadword, CountsTheSpacesOfACopyAndNothingElse) {
  struct Case {
    std::string key;
    std::string headword;
    bool ignoreCase;
    std::optional<std::size_t> spaces;
  };
  const std::string longRun(600, ' ');
  const std::vector<Case> cases = {
      {"bank", "bank", false, 0},
      {"bank   ", "bank", false, 3},
      {"bank  x", "bank", false, std::nullopt},
      {"bank\t", "bank", false, std::nullopt},
      {"ban", "bank", false, std::nullopt},
      {"Bank ", "bank", false, std::nullopt},
      {"Bank ", "bank", true, 1},
      {"bank" + longRun, "bank", false, 600},
      // A stray byte deep in a long run, past the first blocks compared.
      {"bank" + longRun.substr(0, 300) + "x" + longRun.substr(0, 299), "bank", false, std::nullopt},
      {"bank" + longRun + "x", "bank", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpacesAfterHeadword(c.key, c.headword, c.ignoreCase), c.spaces)
        << "'" << c.key.substr(0, 12) << "' (" << c.key.size() << " bytes) after '" << c.headword
        << "'" << (c.ignoreCase ? " (-i)" : "");
  }
}

TEST(CountCopies, CountsEveryCopyWhereverItStands) {
  EntryStore store;
  for (const char* key : {"bank", "bank\tx", "Bank", "bank  ", "banks", "bank "}) {
    store.Add(key, "d");
  }
  const HeadwordCopies caseSensitive = CountCopies(store, "bank", false);
  EXPECT_EQ(caseSensitive.count, 3U);
  EXPECT_EQ(caseSensitive.mostSpaces, 2U);
  const HeadwordCopies ignoringCase = CountCopies(store, "BANK", true);
  EXPECT_EQ(ignoringCase.count, 4U);
  EXPECT_EQ(ignoringCase.mostSpaces, 2U);
  EXPECT_EQ(CountCopies(store, "dog", false).count, 0U);
}

}  // namespace
}  // namespace quillory
