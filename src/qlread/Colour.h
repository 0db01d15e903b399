// qlread's colours, as terminal tools give them: the headword bold, the dictionary's name and
// the notes of a lookup that fell back in colour, cross-references ({Vine}, dictd's markup)
// underlined without their braces. Only ever on a terminal unless --color=always; NO_COLOR
// and TERM=dumb turn them off.
#pragma once

#include <quillory/search.h>

#include <string>
#include <string_view>

#include "io/DictionaryPath.h"

namespace quillory::qlread {

enum class ColourChoice { Auto, Always, Never };

// --color's value: auto, always or never (also the words git takes: yes, no, tty...).
bool ColourChoiceNamed(std::string_view name, ColourChoice& choice);

// Whether text bound for a stream is coloured: always, never, or (auto) when the stream is a
// terminal, NO_COLOR is unset or empty and TERM is not "dumb".
bool ColourWanted(ColourChoice choice, bool isTerminal, const Environment& environment);

// The escape sequences, empty when colour is off: wrap a text as on + text + off.
struct Palette {
  std::string_view headwordOn, headwordOff;    // bold
  std::string_view headingOn, headingOff;      // the dictionary's name: bold blue
  std::string_view noteOn, noteOff;            // a fallback's note: yellow
  std::string_view referenceOn, referenceOff;  // a cross-reference: underlined
};
Palette PaletteFor(bool colour);

// Underlines the cross-references of a definition shown piece by piece, their braces dropped
// (search::ReferenceSplitter says what one is).
class ReferenceMarker {
 public:
  explicit ReferenceMarker(const Palette& palette) : palette(palette) {}
  // Appends what piece shows (less an open reference still unclosed) to out.
  void Write(std::string_view piece, std::string& out);
  // Appends what is held back, as it was; call once, after the last piece.
  void Finish(std::string& out);

 private:
  const Palette& palette;
  search::ReferenceSplitter splitter;
};

}  // namespace quillory::qlread
