/*
 * Turns a colour setting into a yes or no, and that into the escape sequences put around text. An
 * explicit choice settles the matter before the terminal or the environment is looked at.
 * ReferenceMarker relies on its splitter to carry unfinished text from one piece to the next, so
 * Finish must follow the last Write.
 */
#include "qlread/Colour.h"

namespace quillory::qlread {

bool ColourChoiceNamed(std::string_view name, ColourChoice& choice) {
  if (name == "auto" || name == "tty" || name == "if-tty") {
    choice = ColourChoice::Auto;
  } else if (name == "always" || name == "yes" || name == "force") {
    choice = ColourChoice::Always;
  } else if (name == "never" || name == "no" || name == "none") {
    choice = ColourChoice::Never;
  } else {
    return false;
  }
  return true;
}

bool ColourWanted(ColourChoice choice, bool isTerminal, const Environment& environment) {
  if (choice != ColourChoice::Auto)
    return choice == ColourChoice::Always;
  const char* noColour = environment("NO_COLOR");
  const char* terminal = environment("TERM");
  return isTerminal && (noColour == nullptr || *noColour == '\0') &&
         (terminal == nullptr || std::string_view(terminal) != "dumb");
}

Palette PaletteFor(bool colour) {
  if (!colour)
    return {};
  // The heading sets weight and colour together, so it ends with a full reset; the other pairs end
  // just their own attribute.
  return {"\x1b[1m",  "\x1b[22m", "\x1b[1;34m", "\x1b[0m",
          "\x1b[33m", "\x1b[39m", "\x1b[4m",    "\x1b[24m"};
}

void ReferenceMarker::Write(std::string_view piece, std::string& out) {
  splitter.Write(piece, [&](std::string_view text, bool reference) {
    if (reference)
      out.append(palette.referenceOn).append(text).append(palette.referenceOff);
    else
      out.append(text);
  });
}

void ReferenceMarker::Finish(std::string& out) {
  splitter.Finish([&](std::string_view text, bool) { out.append(text); });
}

}  // namespace quillory::qlread
