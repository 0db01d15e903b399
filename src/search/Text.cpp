/*
 * Turns stored dictionary text into what a person reads and back, splits shown text at its brace
 * references, and folds text for comparison. EscapeRenderer and ReferenceSplitter accept text in
 * pieces and keep between calls only what a later piece can still decide: a trailing backslash, or
 * an open brace with what followed it. Finish must therefore follow the last piece, or that
 * remainder is lost. RenderEscapes runs the renderer over a single piece, and FoldText goes to
 * FoldToPoints and AppendUtf8 once a text holds more than ASCII.
 */
#include <quillory/search.h>

#include <algorithm>

#include "format/TextEscapes.h"
#include "search/Unicode.h"

namespace quillory::search {

std::string RenderEscapes(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  EscapeRenderer renderer;
  renderer.Write(stored, out);
  renderer.Finish(out);
  return out;
}

std::string EscapeText(std::string_view text) {
  std::string out;
  AppendEscaped(text, out, EscapeRules{});
  return out;
}

std::string EscapeControls(std::string_view stored) {
  std::string out;
  AppendEscaped(stored, out, EscapeRules{.keepBackslashes = true});
  return out;
}

void EscapeRenderer::Write(std::string_view piece, std::string& out) {
  std::size_t i = 0;
  if (pendingBackslash && !piece.empty()) {
    pendingBackslash = false;
    // A zero result means no escape: the held backslash is written and i stays 0, so the loop
    // still reads this character. Pieces ending in a backslash and starting with n join to one
    // line break.
    if (const char byte = EscapedByte(piece[0])) {
      out.push_back(byte);
      i = 1;
    } else {
      out.push_back('\\');
    }
  }
  while (i < piece.size()) {
    const std::size_t backslash = piece.find('\\', i);
    if (backslash == std::string_view::npos) {
      out.append(piece.substr(i));
      return;
    }
    out.append(piece.substr(i, backslash - i));
    if (backslash + 1 == piece.size()) {
      pendingBackslash = true;  // the next piece decides
      return;
    }
    if (const char byte = EscapedByte(piece[backslash + 1])) {
      out.push_back(byte);
      i = backslash + 2;
    } else {
      out.push_back('\\');  // stands for itself
      i = backslash + 1;
    }
  }
}

void EscapeRenderer::Finish(std::string& out) {
  if (pendingBackslash)
    out.push_back('\\');
  pendingBackslash = false;
}

void ReferenceSplitter::Write(std::string_view piece, const Run& run) {
  // held keeps the open brace in front, so that a brace that opens no reference is handed on
  // as it stands; the bytes between the specials are taken in runs, not byte by byte.
  std::size_t text = 0;  // where the text not yet handed on starts
  std::size_t i = 0;
  while (i < piece.size()) {
    if (!open) {
      i = piece.find('{', i);
      if (i == std::string_view::npos)
        break;
      if (i > text)
        run(piece.substr(text, i - text), false);
      held.assign(1, '{');
      open = true;
      text = ++i;
      continue;
    }
    const std::size_t special = std::min(piece.find_first_of("}\n{", i), piece.size());
    // The 1 allows for the brace held in front: with the brace alone room is 256, after 100 more
    // bytes 156. held never grows past 257 bytes, so the subtraction cannot wrap.
    const std::size_t room = REFERENCE_MOST_BYTES + 1 - held.size();
    if (special - i > room) {
      // No reference after all: the brace and what followed it are text.
      held.append(piece.substr(i, room));
      run(held, false);
      open = false;
      text = i += room;
      continue;
    }
    held.append(piece.substr(i, special - i));
    text = i = special;
    if (i == piece.size())
      break;
    if (piece[i] == '}') {
      run(std::string_view(held).substr(1), true);
      open = false;
      text = ++i;
      continue;
    }
    run(held, false);  // a line's end or another brace: the first was text
    open = false;
    // After a line feed, text and i stay on it, so it goes out with the text that follows.
    if (piece[i] == '{') {
      held.assign(1, '{');
      open = true;
      text = ++i;
    }
  }
  // With a brace still open the tail is already in held, and handing it on here would give it
  // twice.
  if (!open && text < piece.size())
    run(piece.substr(text), false);
}

void ReferenceSplitter::Finish(const Run& run) {
  if (open)
    run(held, false);
  held.clear();
  open = false;
}

std::string FoldText(std::string_view utf8, bool stripMarks) {
  bool ascii = true;
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  out.reserve(utf8.size());
  if (ascii) {
    for (const char c : utf8)
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    return out;
  }
  for (const char32_t code :
       FoldToPoints(utf8, stripMarks ? FoldMode::StripMarks : FoldMode::CaseFold)) {
    // A byte that was not valid UTF-8 arrives as INVALID_BASE + byte and is written back as that
    // byte.
    AppendUtf8(code, out);
  }
  return out;
}

std::string_view MatchKindName(MatchKind kind) {
  switch (kind) {
    case MatchKind::Exact:
      return "exact";
    case MatchKind::Trimmed:
      return "trimmed";
    case MatchKind::CaseFolded:
      return "case";
    case MatchKind::AccentsLeft:
      return "accents";
    case MatchKind::Inflected:
      return "inflected";
    case MatchKind::Suggested:
      break;
  }
  return "suggested";
}

}  // namespace quillory::search
