// The pattern rules of the match strategies that need more than folding.
#pragma once

#include <string>
#include <string_view>

namespace quillory::search {

// American Soundex of a word's letters (folded, marks removed): its first letter, then the
// digits of the consonants that follow (b f p v 1, c g j k q s x z 2, d t 3, l 4, m n 5, r 6),
// a digit repeated across h or w written once, vowels separating, padded with 0 to four. Empty
// when the word has no ASCII letter to start from.
std::string Soundex(std::string_view utf8);

// A POSIX basic regular expression rewritten in extended syntax: \( \) \{ \} \| \+ \? become
// operators, and ( ) { } | + ? stand for themselves; a * that starts the pattern or a group is
// literal. Bracket expressions are copied as they are.
std::string BasicToExtended(std::string_view basic);

}  // namespace quillory::search
