// What the parts of a Searcher share (Searcher.cpp; Lookup.cpp: lookup and suggestions;
// Match.cpp: the strategies; DefinitionSearch.cpp): what a Searcher learns once and keeps, and
// how a hit of a stored headword is made.
#pragma once

#include <quillory/search.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "search/HeadwordTable.h"
#include "search/PrefixWalk.h"

namespace quillory::search {

struct Searcher::State {
  std::mutex mutex;
  std::optional<std::vector<FirstCharacter>> firstCharacters;
  // The tables of headwords, rendered and folded, each made by the first scan that needs it,
  // then kept and never changed: a pointer to one stays valid; null where none can be made.
  // A stop requested while one is made leaves it for the next scan.
  struct LazyTable {
    std::mutex mutex;
    bool made = false;
    std::optional<HeadwordTable> table;
  };
  LazyTable tables[2];  // rendered, folded

  Result<const HeadwordTable*> Table(const Dictionary& dictionary, Encoding encoding, bool folded,
                                     unsigned threads, std::stop_token stop) {
    LazyTable& lazy = tables[folded ? 1 : 0];
    std::lock_guard lock(lazy.mutex);
    if (!lazy.made) {
      auto built = BuildHeadwordTable(dictionary, encoding, folded, threads, stop);
      if (!built.Ok())
        return built.Error();
      lazy.table = std::move(built).Value();
      lazy.made = true;
    }
    return lazy.table ? &*lazy.table : nullptr;
  }

  // Read on first use, then kept: never changed once made, so the pointer stays valid.
  Result<const std::vector<FirstCharacter>*> FirstCharacters(const Dictionary& dictionary,
                                                             Encoding encoding) {
    std::lock_guard lock(mutex);
    if (!firstCharacters) {
      auto read = ReadFirstCharacters(dictionary, encoding);
      if (!read.Ok())
        return read.Error();
      firstCharacters = std::move(read).Value();
    }
    return &*firstCharacters;
  }
};

// Where a suggestion walk gives up: far beyond what a word of a real dictionary needs (a few
// thousand prefixes), so that no word makes one lookup take seconds.
constexpr std::size_t MOST_SUGGESTION_PREFIXES = 200'000;

// The hits of one stored headword: its entry and its copies, as Find gives them; none where it
// is not stored, nor when hits already holds it.
Status AddHit(const Dictionary& dictionary, Encoding encoding, const std::string& stored,
              std::vector<HeadwordHit>& hits);

// The headwords a walk finds (those at distance `only` when given), added to hits in
// dictionary order, up to most in all.
Status AddWalkHits(const Dictionary& dictionary, Encoding encoding,
                   const std::vector<FirstCharacter>* firstCharacters, const WalkRequest& request,
                   std::optional<std::size_t> only, std::size_t most,
                   std::vector<HeadwordHit>& hits);

}  // namespace quillory::search
