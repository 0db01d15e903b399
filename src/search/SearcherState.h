// What the parts of a Searcher share (Searcher.cpp; Lookup.cpp: lookup and suggestions;
// Match.cpp: the strategies; DefinitionSearch.cpp): what a Searcher learns once and keeps, and
// how a hit of a stored headword is made.
#pragma once

#include <quillory/search.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "search/HeadwordTable.h"
#include "search/Inflections.h"
#include "search/PrefixWalk.h"

namespace quillory::search {

struct Searcher::State {
  explicit State(std::shared_ptr<TableBudget> given)
      : budget(given ? std::move(given) : std::make_shared<TableBudget>(SIZE_MAX)) {}
  ~State() {
    for (const LazyTable& lazy : tables)
      budget->shelf->Forget(&lazy);
  }

  std::mutex mutex;
  std::optional<std::vector<FirstCharacter>> firstCharacters;
  // The tables of headwords, rendered and folded, each made by the first scan that needs it and
  // kept in the budget (under the LazyTable's address) until it drops them; made again by the
  // next scan then. A scan holds the table it reads. none: none can be made, known for good.
  // A stop requested while one is made, or a budget without room, leaves it for the next scan
  // (the scan without room reads every headword instead).
  struct LazyTable {
    std::mutex mutex;
    bool none = false;
  };
  LazyTable tables[2];                  // rendered, folded
  std::shared_ptr<TableBudget> budget;  // unbounded where the caller gave none

  // Whether the table (folded or not) is kept now.
  bool Kept(bool folded) const { return budget->shelf->Holds(&tables[folded ? 1 : 0]); }

  Result<std::shared_ptr<const HeadwordTable>> Table(const Dictionary& dictionary,
                                                     Encoding encoding, bool folded,
                                                     unsigned threads, std::stop_token stop) {
    LazyTable& lazy = tables[folded ? 1 : 0];
    std::lock_guard lock(lazy.mutex);  // a second scan waits for the table being made
    if (lazy.none)
      return std::shared_ptr<const HeadwordTable>();
    if (auto kept = budget->shelf->Find(&lazy))
      return kept;
    auto built = BuildHeadwordTable(dictionary, encoding, folded, threads, *budget->shelf, stop);
    if (!built.Ok())
      return built.Error();
    if (!built.Value().table) {
      lazy.none = !built.Value().noRoom;
      return std::shared_ptr<const HeadwordTable>();
    }
    auto table = std::make_shared<const HeadwordTable>(std::move(*built.Value().table));
    budget->shelf->Keep(&lazy, table, table->Bytes());
    return table;
  }

  // The languages of inflection: none set means DefaultLanguages(), decided on first need.
  // Their inflectors are found on first need too, then kept.
  std::optional<std::vector<std::string>> languages;
  std::optional<std::vector<std::shared_ptr<const Inflector>>> inflectors;

  std::vector<std::string> Languages() {
    std::lock_guard lock(mutex);
    if (!languages)
      languages = DefaultLanguages();
    return *languages;
  }

  std::vector<std::shared_ptr<const Inflector>> Inflectors() {
    const std::vector<std::string> names = Languages();
    std::lock_guard lock(mutex);
    if (!inflectors) {
      inflectors.emplace();
      for (const std::string& name : names)
        if (auto inflector = InflectorFor(name))
          inflectors->push_back(std::move(inflector));
    }
    return *inflectors;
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

// The hits of one stored headword: its entry and its copies, as Find gives them, labelled kind;
// none where it is not stored, nor when hits already holds it.
Status AddHit(const Dictionary& dictionary, Encoding encoding, const std::string& stored,
              std::vector<HeadwordHit>& hits, MatchKind kind = MatchKind::Exact);

// The headwords a walk finds (those at distance `only` when given), added to hits in
// dictionary order, up to most in all, labelled kind.
Status AddWalkHits(const Dictionary& dictionary, Encoding encoding,
                   const std::vector<FirstCharacter>* firstCharacters, const WalkRequest& request,
                   std::optional<std::size_t> only, std::size_t most,
                   std::vector<HeadwordHit>& hits, MatchKind kind = MatchKind::Exact);

// The headword as given (UTF-8) where stored (its copies' spaces are not a headword of their
// own), labelled kind, then every headword equal to it under Unicode case folding, labelled
// CaseFolded, in dictionary order; with exactOnly, the latter only when the former is missing.
Status AddCaseForms(const Dictionary& dictionary, Encoding encoding,
                    const std::vector<FirstCharacter>* firstCharacters, std::string_view word,
                    MatchKind kind, bool exactOnly, std::stop_token stop,
                    std::vector<HeadwordHit>& hits);

}  // namespace quillory::search
