// The headwords equal to a word under case folding, found by their spellings in the sorted
// index. The byte order keeps a word's case forms apart ("LIGHT" < "Light" < "light"), but
// each is reached from the root a character at a time through prefixes that some headword
// spells: only the characters whose folded form continues the folded word are tried, each by
// one search of the whole index (whose top levels the reader keeps), so a word costs a few
// searches where the edit walk (PrefixWalk.h), which keeps room for edits, narrows ranges and
// reads them whole.
//
// Where the word goes on with an ASCII point, the characters tried are its other case and the
// few beyond ASCII that CharactersFoldingTo lists for it (every character whose folded form
// starts with an ASCII point is among them: ß, ſ, the Kelvin sign, the ligatures, İ). Where it
// goes on beyond ASCII, the prefix's own stored characters beyond ASCII are read instead: no
// table lists every character folding to such a point (canonical singletons such as U+212B,
// the CJK compatibility ideographs).
#pragma once

#include <quillory/search.h>

#include <stop_token>
#include <string>
#include <vector>

#include "search/PrefixWalk.h"

namespace quillory::search {

// The stored headwords (copies left out) whose folded form (FoldMode::CaseFold) is folded, in
// dictionary order, with distance 0. Precondition: folded not empty; firstCharacters is
// ReadFirstCharacters of dictionary, or null; known, where given, a stored headword (and its
// index) whose folded form is folded, as the exact hit of a lookup is: the starts of its
// spelling are then not searched for. Cost: one search of the index and one headword read per
// character tried that some headword spells there, a character tried being the word's other
// case (a capital after a small letter) and the few folding to its next points; nothing for
// the first character, nor along the known spelling. A stop requested is answered within
// STOP_CHECK_NARROWINGS steps.
Result<std::vector<WalkHit>> FindCaseForms(const Dictionary& dictionary, Encoding encoding,
                                           const std::vector<FirstCharacter>* firstCharacters,
                                           std::u32string_view folded, const WalkHit* known,
                                           std::stop_token stop);

}  // namespace quillory::search
