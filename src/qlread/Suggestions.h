// "Did you mean": the headwords nearest a word that is not in a dictionary, found by probing
// the neighbourhoods where its likely corrections stand in the sorted index rather than by
// reading the whole dictionary.
//
// A correction one edit away (a byte left out, one too many, one replaced, two neighbours
// swapped) shares the word's bytes before the edit. The word's leading bytes are narrowed a
// byte at a time, each a search within the last range, until at most SCAN_LIMIT headwords
// start with them; those are read and measured (edits after the narrowed start, up to two).
// For an edit inside the narrowed start, the swapped and the left-out spellings are looked up
// directly. So a replaced or missing byte within the first few bytes of a word in a large
// dictionary is not suggested; everything else one edit away is.
#pragma once

#include <quillory/reader.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::reader {

struct Suggestion {
  std::string headword;  // without the spaces of a homograph copy
  std::size_t distance = 0;
};

inline constexpr std::uint32_t SCAN_LIMIT = 256;
inline constexpr std::size_t MAX_SUGGESTION_DISTANCE = 2;

// Headwords of dictionary within MAX_SUGGESTION_DISTANCE edits of word, nearest first (then
// in index order), each once, at most `most`. Words longer than 64 bytes get none.
Result<std::vector<Suggestion>> NearestHeadwords(const Dictionary& dictionary,
                                                 std::string_view word, std::size_t most);

}  // namespace quillory::reader
