#include "qlread/DumpFormats.h"

#include "qlread/Base64.h"
#include "qlread/JsonText.h"

namespace quillory::qlread {
namespace {

void AppendJsonField(std::string& out, std::string_view name, std::string_view bytes) {
  const JsonString text = EscapeJsonString(bytes);
  out += '"';
  out += name;
  out += "\":\"";
  out += text.body;
  out += '"';
  if (!text.exact) {
    out += ",\"";
    out += name;
    out += "_base64\":\"";
    out += EncodeBase64(bytes);
    out += '"';
  }
}

}  // namespace

std::string SourceHeader(std::string_view title, std::string_view description) {
  std::string out;
  out.append(title).append("\n").append(description).append("\n");
  return out;
}

std::string SourceEntry(const Entry& entry) {
  return entry.headword + "\n" + entry.definition + "\n";
}

std::string EscapeTabField(std::string_view text) {
  // The stored escapes (\n, \t, \\) pass through, so a tab-file tool reads the same line
  // breaks; only a tab or line feed standing in the text itself is written as its escape.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string TabEntry(const Entry& entry) {
  return EscapeTabField(entry.headword) + "\t" + EscapeTabField(entry.definition) + "\n";
}

std::string JsonlEntry(const Entry& entry) {
  std::string out = "{";
  AppendJsonField(out, "headword", entry.headword);
  out += ',';
  AppendJsonField(out, "definition", entry.definition);
  out += "}\n";
  return out;
}

}  // namespace quillory::qlread
