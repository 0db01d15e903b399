// Turns the marked-up definitions of StarDict dictionaries (HTML, XDXF, Pango markup) into
// plain text: tags are removed, those that break lines become line breaks, and character
// entities are decoded to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

enum class Markup {
  HTML,   // type h: the markup's own line breaks are blanks, as a browser shows them
  XDXF,   // type x: line breaks in the text are kept
  PANGO,  // type g: line breaks in the text are kept
};

// Appends the plain text of `marked` to `out`, without line breaks or blanks at its end. A tag
// left open at the end is dropped; an entity that is not known or not closed stays as it is.
// Cost: linear in `marked`.
void AppendMarkupText(std::string_view marked, Markup kind, std::string& out);

}  // namespace quillory
