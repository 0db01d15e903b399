// How each strategy of the table (Strategies(), <quillory/search.h>) finds its headwords: the
// part of a table row the library keeps to itself. Searcher::Match reads it and nothing else
// about a strategy.
#pragma once

#include <quillory/search.h>
#include <re2/re2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillory::search {

// Where a strategy's headwords come from.
enum class Reach {
  Find,     // the pattern as stored, looked up (Dictionary::Find)
  Near,     // the walk of the prefixes within edit distance 1 of the pattern (as Suggest's)
  Prefix,   // the prefix walk's ranges (PrefixRanges): every headword in them
  Stretch,  // as Prefix, a stretch of them: the pattern "SKIP#COUNT#PREFIX" (ParseStretch)
  Scan,     // every headword tested (the Searcher's table of headwords where one serves)
};

// A pattern made ready to test headwords (Reach::Scan).
struct HeadwordTest {
  bool none = false;  // the pattern matches nothing: no need to look
  // Whether a headword matches, given its shown form (UTF-8, escapes rendered); it folds the
  // headword itself where the strategy folds.
  std::function<bool(std::string_view)> matches;
  // One pass over a table's joined lines (folded where the strategy folds), ended by '\n':
  // memmem for needle, each hit kept only where it stands as a whole word of its line when
  // wholeWord; else RE2's lines (^ and $ at each line's ends); else matches on each line.
  // tableServes false: such a pass would not find what matches finds; each headword is tested.
  std::string needle;
  bool wholeWord = false;
  std::shared_ptr<const RE2> lines;
  bool tableServes = true;
};

struct StrategyMethod {
  Reach reach;
  // Reach::Scan: the pattern made ready; a pattern the strategy refuses is InvalidText.
  Result<HeadwordTest> (*prepare)(std::string_view pattern);
};

// The pattern of a Reach::Stretch strategy: "SKIP#COUNT#PREFIX", SKIP and COUNT decimal; any
// other pattern is the prefix whole, nothing skipped, no count.
struct Stretch {
  std::size_t skip = 0;
  std::size_t count = SIZE_MAX;
  std::string_view prefix;
};
Stretch ParseStretch(std::string_view pattern);

// Whether word (folded) stands in text (folded) as a whole word: the characters on either side
// of one of its occurrences are no word characters (IsWordCharacter).
bool HoldsWord(std::string_view text, std::string_view word);

}  // namespace quillory::search
