// Plain models of the search library's rules: every headword read and measured, nothing
// narrowed. The tests compare the library's walks with them, and the benchmarks use them to
// know the right answer.
#pragma once

#include <quillory/search.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::search::testing {

// The headwords of a dictionary as a plain list: UTF-8, copies left out, in dictionary order.
struct ModelHeadword {
  std::string text;  // UTF-8, as stored less copy spaces
  std::string stored;
  std::uint32_t index = 0;
};
struct ModelDictionary {
  std::vector<ModelHeadword> headwords;
  bool ignoreCase = false;
  Encoding encoding = Encoding::Utf8;
  std::set<std::string> keys;  // every stored headword, copies too, as the ordering folds it
};
ModelDictionary ReadModel(const Dictionary& dictionary);
// Whether stored (bytes as stored) is a homograph copy: a stored headword ending in a space is one
// where the headword with one space fewer is stored too.
bool NamesCopy(const ModelDictionary& model, std::string_view stored);

// The optimal string alignment distance by the whole table.
std::size_t TableDistance(std::u32string_view a, std::u32string_view b);

struct ModelAnswer {
  MatchKind kind = MatchKind::Suggested;
  std::vector<std::string> headwords;  // hits, or suggestions in rank order
  std::vector<std::size_t> distances;  // for suggestions
  std::vector<MatchKind> kinds;        // for hits: how each matched
};
// The case forms of word: every headword equal to it under Unicode case folding (FoldText), in
// dictionary order. The one model of the rule for every test of it.
std::vector<std::string> ModelCaseForms(const ModelDictionary& model, std::string_view word);

// The answer of Lookup with inflections left out (LookupOptions::inflections false).
ModelAnswer ModelLookup(const ModelDictionary& model, std::string_view word, std::size_t most,
                        bool exactOnly = false);
ModelAnswer ModelSuggest(const ModelDictionary& model, std::string_view word, std::size_t most);

// The headwords a strategy should find (all of them; no limit).
std::vector<std::string> ModelMatch(const ModelDictionary& model, Strategy strategy,
                                    std::string_view pattern);

}  // namespace quillory::search::testing
