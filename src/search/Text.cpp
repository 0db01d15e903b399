#include <quillory/search.h>

#include <array>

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

namespace {

// A line feed and a tab as their escapes; a backslash doubled when backslashes are the text's
// own, kept when they already stand as escapes.
std::string Escaped(std::string_view text, bool backslashes) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += backslashes ? "\\\\" : "\\";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string EscapeText(std::string_view text) {
  return Escaped(text, true);
}

std::string EscapeControls(std::string_view stored) {
  return Escaped(stored, false);
}

void EscapeRenderer::Write(std::string_view piece, std::string& out) {
  std::size_t i = 0;
  if (pendingBackslash && !piece.empty()) {
    pendingBackslash = false;
    const char next = piece[0];
    if (next == 'n' || next == 't' || next == '\\') {
      out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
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
    const char next = piece[backslash + 1];
    if (next == 'n' || next == 't' || next == '\\') {
      out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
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
  std::size_t text = 0;  // where the text not yet handed on starts
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (!open) {
      if (c == '{') {
        if (i > text)
          run(piece.substr(text, i - text), false);
        open = true;
        text = i + 1;
      }
      continue;
    }
    if (c == '}') {
      run(held, true);
      held.clear();
      open = false;
      text = i + 1;
    } else if (c == '\n' || c == '{' || held.size() == REFERENCE_MOST_BYTES) {
      // No reference after all: the brace and what followed it are text.
      run("{" + held, false);
      held.clear();
      open = c == '{';
      text = open ? i + 1 : i;
    } else {
      held += c;
      text = i + 1;
    }
  }
  if (!open && text < piece.size())
    run(piece.substr(text), false);
}

void ReferenceSplitter::Finish(const Run& run) {
  if (open)
    run("{" + held, false);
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
    case MatchKind::Suggested:
      break;
  }
  return "suggested";
}

namespace {
constexpr std::array<std::pair<Strategy, std::string_view>, 9> STRATEGY_NAMES = {{
    {Strategy::Exact, "exact"},
    {Strategy::Prefix, "prefix"},
    {Strategy::Substring, "substring"},
    {Strategy::Suffix, "suffix"},
    {Strategy::Word, "word"},
    {Strategy::Lev, "lev"},
    {Strategy::Soundex, "soundex"},
    {Strategy::Re, "re"},
    {Strategy::Regexp, "regexp"},
}};
}  // namespace

std::string_view StrategyName(Strategy strategy) {
  for (const auto& [known, name] : STRATEGY_NAMES) {
    if (known == strategy)
      return name;
  }
  return "exact";
}

bool StrategyNamed(std::string_view name, Strategy& strategy) {
  for (const auto& [known, knownName] : STRATEGY_NAMES) {
    if (knownName == name) {
      strategy = known;
      return true;
    }
  }
  return false;
}

}  // namespace quillory::search
