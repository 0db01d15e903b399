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
  return {"\x1b[1m",  "\x1b[22m", "\x1b[1;34m", "\x1b[0m",
          "\x1b[33m", "\x1b[39m", "\x1b[4m",    "\x1b[24m"};
}

void ReferenceMarker::Write(std::string_view piece, std::string& out) {
  for (const char c : piece) {
    if (!open) {
      if (c == '{') {
        open = true;
      } else {
        out += c;
      }
      continue;
    }
    if (c == '}') {
      out.append(palette.referenceOn).append(held).append(palette.referenceOff);
      held.clear();
      open = false;
    } else if (c == '\n' || c == '{' || held.size() == LONGEST) {
      // No reference after all: the brace and what followed it stand as they were.
      out += '{';
      out += held;
      held.clear();
      open = c == '{';
      if (!open)
        out += c;
    } else {
      held += c;
    }
  }
}

void ReferenceMarker::Finish(std::string& out) {
  if (open) {
    out += '{';
    out += held;
  }
  held.clear();
  open = false;
}

}  // namespace quillory::qlread
