// The walk under every forgiving search: the dictionary's headwords seen as a tree of stored
// prefixes (a prefix's entries stand together, FindPrefix finds them), descended a character at
// a time while the folded prefix stays within an edit budget of the folded word.
//
// The measure is the optimal string alignment distance (a character left out, added, replaced,
// or two neighbours swapped) between folded forms, kept as a band of the table around its
// diagonal: a headword whose length differs from the word's by more than the budget is never
// followed, and only as many bytes of each headword are decoded as the band reaches.
//
// Where the band still has room for an edit, every next character the prefix has in the
// dictionary is visited (the dictionary's own alphabet, read as one headword start and one
// narrowed search per character). Where it has none, only the characters that fold to the
// word's next ones are probed, one narrowed search each (CharactersFoldingTo).
#pragma once

#include <quillory/search.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "search/Unicode.h"

namespace quillory::search {

// The start of a headword: at least the bytes asked for (all of a shorter headword).
struct HeadwordStart {
  std::string bytes;
  bool complete = false;  // bytes is the whole headword
};
Result<HeadwordStart> ReadHeadwordStart(const Dictionary& dictionary, std::uint32_t index,
                                        std::size_t bytes);

// One next character of the whole dictionary: what the walks start from, learnt once.
struct FirstCharacter {
  std::string bytes;
  IndexRange range;
  HeadwordStart first;  // the start of the range's first headword
};
Result<std::vector<FirstCharacter>> ReadFirstCharacters(const Dictionary& dictionary,
                                                        Encoding encoding);

struct WalkHit {
  std::string stored;  // the headword as stored
  std::uint32_t index = 0;
  std::size_t distance = 0;
};

struct WalkRequest {
  std::u32string word;  // folded in mode
  FoldMode mode = FoldMode::StripMarks;
  std::size_t budget = 0;  // at most 2
  bool prefix = false;     // collect the ranges of headwords starting with the word (budget 0)
  // Where the walk gives up, so that no word makes a search unbounded: this many prefixes.
  std::size_t mostPrefixes = 1'000'000;
  // Looked at every STOP_CHECK_NARROWINGS steps (narrowed searches and headwords read).
  std::stop_token stop;
};

struct WalkResult {
  std::vector<WalkHit> hits;       // headwords within budget (copies left out), walk order
  std::vector<IndexRange> ranges;  // prefix mode: ranges whose headwords all start with word
  bool cut = false;                // mostPrefixes was reached, or a stop requested
  bool stopped = false;            // a stop was requested: the rest is unfinished
};

// Precondition: firstCharacters is ReadFirstCharacters of dictionary (or empty, to read what
// the walk needs itself).
Result<WalkResult> Walk(const Dictionary& dictionary, Encoding encoding,
                        const std::vector<FirstCharacter>* firstCharacters,
                        const WalkRequest& request);

}  // namespace quillory::search
