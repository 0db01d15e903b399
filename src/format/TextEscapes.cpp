#include "format/TextEscapes.h"

namespace quillory {

void AppendEscaped(std::string_view text, std::string& out, EscapeRules rules) {
  out.reserve(out.size() + text.size());
  // Runs of ordinary bytes are copied whole; most definitions are mostly such runs.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    const bool escaped = byte == '\n' || byte == '\t' || (byte == '\\' && !rules.keepBackslashes) ||
                         (byte == '\r' && rules.carriageReturns);
    if (!escaped)
      continue;
    out.append(text.data() + runStart, i - runStart);
    if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\\') {
      out += "\\\\";
    } else {
      out += "\\n";
      if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;  // CR LF is one line break
    }
    runStart = i + 1;
  }
  out.append(text.data() + runStart, text.size() - runStart);
}

}  // namespace quillory
