#include "import/ImportText.h"

namespace quillory {

void AppendEscaped(std::string_view raw, std::string& out) {
  out.reserve(out.size() + raw.size());
  // Runs of ordinary bytes are copied whole; most definitions are mostly such runs.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char byte = raw[i];
    if (byte != '\r' && byte != '\n' && byte != '\t' && byte != '\\') {
      continue;
    }
    out.append(raw.data() + runStart, i - runStart);
    if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\\') {
      out += "\\\\";
    } else {
      out += "\\n";
      if (byte == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
        ++i;  // CR LF is one line break
      }
    }
    runStart = i + 1;
  }
  out.append(raw.data() + runStart, raw.size() - runStart);
}

std::size_t EscapedCut(std::string_view escaped, std::size_t limit) {
  if (escaped.size() <= limit) {
    return escaped.size();
  }
  // The first byte left out must not continue a character (at most three do in UTF-8).
  std::size_t cut = limit;
  for (int step = 0; step < 3 && cut > 0 && (escaped[cut] & 0xC0) == 0x80; ++step) {
    --cut;
  }
  // An odd run of backslashes before the cut ends in the first half of an escape.
  std::size_t backslashes = 0;
  while (backslashes < cut && escaped[cut - 1 - backslashes] == '\\') {
    ++backslashes;
  }
  return backslashes % 2 == 1 ? cut - 1 : cut;
}

namespace {

bool IsBlank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

char Lower(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

}  // namespace

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimEnd(text);
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace quillory
