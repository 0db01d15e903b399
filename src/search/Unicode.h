// Code points and their folded forms, the units the search layer compares words in.
#pragma once

#include <quillory/search.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::search {

// A byte that does not start a valid character stands for itself as INVALID_BASE + byte: no
// character folds to it, so it matches only the same byte.
inline constexpr char32_t INVALID_BASE = 0x110000;

struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;  // bytes it takes in the text (1 for an invalid byte)
};

// The character of text (UTF-8) at its start. Precondition: text not empty.
CodePoint DecodeUtf8(std::string_view text);
void AppendUtf8(char32_t code, std::string& out);  // an INVALID_BASE code gives its byte back

// How words are compared: case folded (full folding, canonical decomposition), and without
// combining marks as well in StripMarks.
enum class FoldMode { CaseFold, StripMarks };

// The folded form of one character: none (a mark stripped), one or a few code points.
struct FoldedChar {
  char32_t points[8];
  std::size_t size = 0;
  std::u32string_view View() const { return {points, size}; }
};
FoldedChar FoldChar(char32_t code, FoldMode mode);

// The folded form of a UTF-8 text as code points.
std::u32string FoldToPoints(std::string_view utf8, FoldMode mode);

// FoldText(utf8, true) into out, its storage reused (appended to out); ASCII without a call
// into utf8proc.
void FoldInto(std::string_view utf8, std::string& out);
void AppendFolded(std::string_view utf8, std::string& out);

// The characters (apart from the code itself) whose folded form starts with code's folded
// first point: its case partners and, among Latin, Greek, Cyrillic and Armenian letters and the
// letter-like symbols, the letters with marks built on it. Used to reach the stored spellings
// of a folded character without reading every character the dictionary has.
const std::vector<char32_t>& CharactersFoldingTo(char32_t folded);

// White space as Unicode classes it (Zs, and the ASCII controls \t \n \v \f \r).
bool IsSpace(char32_t code);
// A letter, mark or digit, or an apostrophe: a character that belongs to a word.
bool IsWordCharacter(char32_t code);

}  // namespace quillory::search
