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

// The same plain text from marked text given in pieces of any size, the blanks at its end
// left to the caller to cut. Holds no more than a tag's name or an entity between pieces.
class MarkupTextStream {
 public:
  explicit MarkupTextStream(Markup kind) : kind(kind) {}
  // Appends the plain text of the next piece to `out`.
  void Add(std::string_view marked, std::string& out);
  // Appends what the end settles (an entity left unclosed stays as it is).
  void Finish(std::string& out);

 private:
  void AddByte(char byte, std::string& out);
  // The held entity turned out to be none: its '&' is text, and its bytes are read again.
  void ReleaseEntity(std::string& out);

  Markup kind;
  enum class State { TEXT, TAG, ENTITY } state = State::TEXT;
  bool tagNameEnded = false;
  bool tagStarted = false;  // a byte after '<' has come
  std::string tagName;      // in small letters, cut past the longest that breaks a line
  std::string entity;       // the bytes after '&'
};

}  // namespace quillory
