/*
 * Decodes UTF-8 to code points, folds them so that words compare without regard to case or, in
 * StripMarks, to marks, and tells spaces and word characters apart. FoldChar folds one character;
 * FoldToPoints composes a text and passes it through FoldChar, and CharactersFoldingTo answers the
 * reverse question from a table made with it. Invalid bytes travel as codes from INVALID_BASE up,
 * past the last Unicode code point, and are caught before a code reaches utf8proc's tables.
 */
#include "search/Unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "format/Utf8.h"

namespace quillory::search {

CodePoint DecodeUtf8(std::string_view text) {
  const Utf8Character character = DecodeUtf8Character(text);
  // Length 0 marks an invalid start. Taking one byte keeps callers that step by length moving
  // forward; byte 0xFF becomes 0x1100FF.
  if (character.length == 0)
    return {INVALID_BASE + static_cast<unsigned char>(text[0]), 1};
  return {character.code, character.length};
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code >= INVALID_BASE) {
    out.push_back(static_cast<char>(code - INVALID_BASE));
    return;
  }
  quillory::AppendUtf8(code, out);
}

namespace {

constexpr int FoldOptions(FoldMode mode) {
  return UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE |
         (mode == FoldMode::StripMarks ? UTF8PROC_STRIPMARK : 0);
}

}  // namespace

FoldedChar FoldChar(char32_t code, FoldMode mode) {
  FoldedChar folded;
  if (code < 0x80) {
    folded.points[0] = code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
    folded.size = 1;
    return folded;
  }
  if (code >= INVALID_BASE) {
    folded.points[0] = code;
    folded.size = 1;
    return folded;
  }
  // Decomposed to fold and strip, then composed again, so that a character keeps one point
  // where it can (a kana with its voicing mark stays one character, as typed).
  utf8proc_int32_t points[8];
  int boundary = 0;
  const utf8proc_ssize_t count =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(code), points, 8,
                              static_cast<utf8proc_option_t>(FoldOptions(mode)), &boundary);
  // utf8proc returns the length it needs even when that exceeds the buffer, so above 8 the points
  // are incomplete, and a negative count is an error. Either way the character stands unfolded.
  if (count < 0 || count > 8) {
    folded.points[0] = code;
    folded.size = 1;
    return folded;
  }
  utf8proc_ssize_t composed = count;
  if (count > 1) {
    // Composes in place and returns the new length. In CaseFold, U+00C4 decomposes to a and
    // U+0308, then composes to the single U+00E4; in StripMarks only a is left and this step is
    // skipped. A stripped mark has count 0 and ends with size 0.
    composed = utf8proc_normalize_utf32(points, count, UTF8PROC_COMPOSE);
    if (composed < 0)
      composed = count;
  }
  for (utf8proc_ssize_t i = 0; i < composed; ++i) {
    folded.points[i] = static_cast<char32_t>(points[i]);
  }
  folded.size = static_cast<std::size_t>(composed);
  return folded;
}

std::u32string FoldToPoints(std::string_view utf8, FoldMode mode) {
  std::u32string points;
  points.reserve(utf8.size());
  if (std::all_of(utf8.begin(), utf8.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (const char c : utf8)  // ASCII: composed already, each byte folded alone
      points.push_back(FoldChar(static_cast<unsigned char>(c), mode).points[0]);
    return points;
  }
  // A text typed with separate marks (e + U+0301) is composed first, as stored text usually is.
  std::string composed;
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                   static_cast<utf8proc_ssize_t>(utf8.size()), &mapped,
                   static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE));
  if (length >= 0) {  // not valid UTF-8: folded character by character as it stands
    composed.assign(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
    utf8 = composed;
  }
  // utf8proc_map allocates with malloc and leaves the release to its caller. On an error mapped is
  // null, which free accepts; otherwise the bytes were copied to composed, which must outlive the
  // loop because utf8 now views it.
  std::free(mapped);
  while (!utf8.empty()) {
    const CodePoint code = DecodeUtf8(utf8);
    utf8.remove_prefix(code.length);
    const FoldedChar folded = FoldChar(code.value, mode);
    points.append(folded.View());
  }
  return points;
}

// Writes ASCII straight into space added up front. utf8 must not view out's own storage, which the
// resize may move.
void AppendFolded(std::string_view utf8, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + utf8.size());
  char* to = out.data() + at;
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // Drops what this call wrote and folds the whole text again, so the ASCII start is not given
      // twice while earlier contents of out stay.
      out.resize(at);
      out += FoldText(utf8, true);
      return;
    }
    *to++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
}

void FoldInto(std::string_view utf8, std::string& out) {
  out.clear();
  AppendFolded(utf8, out);
}

const std::vector<char32_t>& CharactersFoldingTo(char32_t folded) {
  // Built once, from the blocks where letters with marks and case pairs live; a few thousand
  // characters, folded in well under a millisecond.
  static const auto* table = [] {
    // Never freed or changed once built, so references to its lists stay valid. Initialization of
    // a function's static runs once even when several threads arrive together.
    auto* built = new std::unordered_map<char32_t, std::vector<char32_t>>();
    const std::pair<char32_t, char32_t> blocks[] = {
        {0x41, 0x5B},     {0x61, 0x7B},     {0xC0, 0x590},    {0x10A0, 0x1100}, {0x13A0, 0x1400},
        {0x1C80, 0x1CC0}, {0x1E00, 0x2000}, {0x2100, 0x2150}, {0x2C00, 0x2D30}, {0xA640, 0xA800},
        {0xAB70, 0xABC0}, {0xFB00, 0xFB18}, {0xFF21, 0xFF5B}};
    for (const auto& [first, end] : blocks) {
      for (char32_t code = first; code < end; ++code) {
        for (const FoldMode mode : {FoldMode::CaseFold, FoldMode::StripMarks}) {
          const FoldedChar key = FoldChar(code, mode);
          if (key.size == 0)
            continue;
          // Keyed by the first point alone: U+00DF folds to ss and is listed under s, so a caller
          // must still compare the rest. The two modes can file one character twice: U+00E9 goes
          // under itself by case folding and under e with its mark stripped.
          auto& list = (*built)[key.points[0]];
          // Where both modes give the same key, as for A, this check keeps the character from
          // being listed twice.
          if (std::find(list.begin(), list.end(), code) == list.end())
            list.push_back(code);
        }
      }
    }
    return built;
  }();
  static const std::vector<char32_t> none;
  const auto found = table->find(folded);
  return found == table->end() ? none : found->second;
}

bool IsSpace(char32_t code) {
  if (code < 0x80)
    return code == ' ' || (code >= '\t' && code <= '\r');
  if (code >= INVALID_BASE)
    return false;
  // The no-break space U+00A0 is in this category and counts; the line separator U+2028 has a
  // category of its own and does not.
  return utf8proc_category(static_cast<utf8proc_int32_t>(code)) == UTF8PROC_CATEGORY_ZS;
}

bool IsWordCharacter(char32_t code) {
  if (code < 0x80) {
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           (code >= '0' && code <= '9') || code == '\'';
  }
  // An invalid byte counts as part of a word, so it does not split the word it stands in.
  if (code >= INVALID_BASE)
    return true;
  // Unicode classes U+2019 as punctuation, so the switch below would refuse it and split a word at
  // its apostrophe.
  if (code == 0x2019)  // the typographic apostrophe
    return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

}  // namespace quillory::search
