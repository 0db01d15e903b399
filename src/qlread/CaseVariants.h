// The other spellings of a word that a lookup tries when the word itself is not found, so that
// `bank` finds `Bank` and `Haus` finds `haus`: all small letters, a capital first letter, all
// capitals (ASCII letters), and the word with the other case of its first letter when that is
// a UTF-8 letter of Latin-1 Supplement or Latin Extended-A (`Über` / `über`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillory::reader {

// In the order they are tried; each once, and never the word itself. In a GBK dictionary (gbk)
// only single-byte characters change: no byte of a two-byte character is ever folded, and no
// UTF-8 letter is looked for.
std::vector<std::string> CaseVariants(std::string_view word, bool gbk);

// The word with its first character's case changed, when that is a two-byte UTF-8 letter in
// U+00C0..U+017F that has another case there; otherwise nothing (an empty string).
std::string OtherCaseOfFirstLetter(std::string_view word);

}  // namespace quillory::reader
