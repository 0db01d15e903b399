/*
 * Works out from an input's path which dictionary format it names and what stem its sibling files
 * share, and gives importers a default information entry. Most extensions settle the format alone;
 * a .dict or .dict.dz needs a look at the disk for its neighbours. StemOf relies on the format it
 * is handed and does not check it against the path.
 */
#include "import/Importer.h"

#include <sys/stat.h>

#include <array>

#include "format/InformationEntry.h"
#include "import/ImportText.h"

namespace quillory {
namespace {

bool EndsWith(const std::string& text, std::string_view end) {
  // The length test must come first: with a shorter text the subtraction would wrap and compare
  // would throw std::out_of_range.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Precondition: `path` ends with `end`, since the bytes are cut by count without being compared.
std::string WithoutEnd(const std::string& path, std::string_view end) {
  return path.substr(0, path.size() - end.size());
}

}  // namespace

// Add takes a definition already in escaped form, so the raw description is escaped first.
void Importer::WriteInformation(SourceWriter& writer) {
  std::string escaped;
  AppendEscaped(Header().description, escaped);
  writer.Add(INFORMATION_HEADWORD, escaped, false, 0);
}

std::optional<InputFormat> FormatFromName(const std::string& path) {
  for (const std::string_view end : {".ifo", ".idx", ".syn"}) {
    if (EndsWith(path, end)) {
      return InputFormat::STARDICT;
    }
  }
  if (EndsWith(path, ".index")) {
    return InputFormat::DICTD;
  }
  for (const std::string_view end : {".tab", ".txt", ".tsv"}) {
    if (EndsWith(path, end)) {
      return InputFormat::TAB;
    }
  }
  for (const std::string_view end : {".dict.dz", ".dict"}) {
    if (EndsWith(path, end)) {
      const std::string stem = WithoutEnd(path, end);
      // With both neighbours present StarDict wins, because the .ifo is looked for first.
      if (Exists(stem + ".ifo")) {
        return InputFormat::STARDICT;
      }
      if (Exists(stem + ".index")) {
        return InputFormat::DICTD;
      }
    }
  }
  return std::nullopt;
}

std::string StemOf(const std::string& path, InputFormat format) {
  static constexpr std::array<std::string_view, 6> ENDS = {".ifo",   ".idx",     ".syn",
                                                           ".index", ".dict.dz", ".dict"};
  if (format == InputFormat::TAB) {
    for (const std::string_view end : {".tab", ".txt", ".tsv"}) {
      if (EndsWith(path, end)) {
        return WithoutEnd(path, end);
      }
    }
    // Another extension is kept: "words.csv" stays "words.csv".
    return path;
  }
  for (const std::string_view end : ENDS) {
    if (EndsWith(path, end)) {
      return WithoutEnd(path, end);
    }
  }
  return path;
}

const char* FormatName(InputFormat format) {
  switch (format) {
    case InputFormat::STARDICT:
      return "stardict";
    case InputFormat::DICTD:
      return "dictd";
    case InputFormat::TAB:
      return "tab";
  }
  return "";
}

}  // namespace quillory
