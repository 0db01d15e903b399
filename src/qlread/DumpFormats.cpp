/*
 * Builds each dump form as a complete string from texts already decoded in memory. The source form
 * copies texts as they are, the tab form escapes control characters first, and the JSON form
 * passes both texts through one helper.
 */
#include "qlread/DumpFormats.h"

#include <quillory/search.h>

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
  // Encodes the original bytes, not the escaped body, so they can be recovered: a headword of the
  // single byte 0xFF adds "headword_base64":"/w==".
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

std::string TabEntry(const Entry& entry) {
  return search::EscapeControls(entry.headword) + "\t" + search::EscapeControls(entry.definition) +
         "\n";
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
