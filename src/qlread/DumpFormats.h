// The text forms --dump writes, each as pure functions of the decoded texts.
//   source: what the compiler reads: title line, description line, then headword and
//           definition lines, each ending in a line feed.
//   tab:    one "headword TAB definition" line per entry; the stored escapes (\n, \t, \\) pass
//           through unchanged, and a tab or line feed in the text itself is written \t or \n.
//   jsonl:  one JSON object per entry: {"headword":...,"definition":...}; when a text is
//           not valid UTF-8 it also carries "headword_base64" / "definition_base64" with
//           the exact bytes (the text field then shows each stray byte as \u00XX).
#pragma once

#include <quillory/reader.h>

#include <string>
#include <string_view>

namespace quillory::qlread {

std::string SourceHeader(std::string_view title, std::string_view description);
std::string SourceEntry(const Entry& entry);

std::string TabEntry(const Entry& entry);

std::string JsonlEntry(const Entry& entry);

}  // namespace quillory::qlread
