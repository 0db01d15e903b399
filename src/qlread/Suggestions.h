// "Did you mean": the headwords nearest a word that is not in a dictionary, found by reading
// the word's neighbourhood in the sorted index and looking up a few spellings directly, never
// by reading the whole dictionary.
//
// The rule. The word's place is the first entry whose headword does not order before it. The
// neighbourhood is the entries from NEIGHBOURS_BEFORE before the place to NEIGHBOURS_AFTER
// from it, cut at the dictionary's ends; every headword in it is read and measured. The
// headwords that share a start with the word stand together around its place, so those that
// share its first k bytes all lie in the neighbourhood as soon as k is more than the bytes it
// shares with the neighbourhood's first headword and with its last (an end of the
// neighbourhood that is an end of the dictionary does not count). The narrowed start is the
// least such k (0 when the neighbourhood is the whole dictionary). So:
//   - every headword within MAX_SUGGESTION_DISTANCE edits of the word that keeps its narrowed
//     start (its edits all lie after it) is measured;
//   - for an edit at a byte i within the narrowed start, the spellings known without the
//     dictionary's help are looked up: the word with byte i left out, and with bytes i and
//     i + 1 swapped (each a search of the whole dictionary, unless the neighbourhood already
//     holds its place);
//   - a byte missing from the word, or a wrong byte, within the narrowed start is not found
//     unless the neighbourhood happens to hold that headword (nor a byte missing at the end of
//     a word that starts more headwords than the neighbourhood holds: its narrowed start would
//     be longer than the word itself).
// In a million random words of lower-case letters the narrowed start is about four bytes.
// Whether an entry is read depends only on the dictionary's headwords, never on how the file
// is reached, so a damaged file answers the same mapped or read with pread.
//
// Cost: a search for the word's place, the headwords of the neighbourhood (each decoded up to
// its 0x00, none of the definitions), and at most two searches per byte of the narrowed start.
#pragma once

#include <quillory/reader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::reader {

struct Suggestion {
  std::string headword;  // without the spaces of a homograph copy
  std::size_t distance = 0;
  std::uint32_t index = 0;  // the entry found, the first copy where several were
};

// Few: in a large dictionary a wider neighbourhood seldom shortens the narrowed start (eight
// times as many headwords read save about one of its seven searches), and costs more to read.
inline constexpr std::uint32_t NEIGHBOURS_BEFORE = 4;
inline constexpr std::uint32_t NEIGHBOURS_AFTER = 4;
inline constexpr std::size_t MAX_SUGGESTION_DISTANCE = 2;

// Headwords of dictionary within MAX_SUGGESTION_DISTANCE edits of word (as the rule above
// finds them), nearest first, then in index order, each once, at most `most`. Words longer
// than 64 bytes get none. Errors are those of the entries read.
Result<std::vector<Suggestion>> NearestHeadwords(const Dictionary& dictionary,
                                                 std::string_view word, std::size_t most);

}  // namespace quillory::reader
