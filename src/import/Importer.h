// An existing dictionary opened for import: its header (title, description) read when it is
// opened, its entries written on request into a SourceWriter, one at a time, in the order the
// input lists them. Every damage found throws RunFailure naming the file and the byte or line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/InputFile.h"
#include "import/SourceWriter.h"

namespace quillory {

enum class InputFormat { STARDICT, DICTD, TAB };

struct ImportOptions {
  bool keepMarkup = false;  // HTML, XDXF and Pango definitions stay as stored
  bool synonyms = true;     // synonyms and further headwords become entries of their own
};

struct ImportHeader {
  std::string title;        // raw text, any length; the compile normalises it
  std::string description;  // raw text, line breaks included
  // A field far longer than the header keeps is read only in part.
  bool titleReadInPart = false;
  bool descriptionReadInPart = false;
};

class Importer {
 public:
  virtual ~Importer() = default;
  virtual const ImportHeader& Header() const = 0;
  // The descriptors of every file of the dictionary, open while the importer lives: none of
  // them may become the output.
  virtual std::vector<int> InputDescriptors() const = 0;
  // Writes every entry, then the synonyms. Call once. Memory: a piece of an entry at a time
  // (a tab file's line), beside the index (StarDict keeps each entry's place, dictd its index
  // lines).
  virtual void WriteEntries(SourceWriter& writer) = 0;
  // Writes the information entry (format/InformationEntry.h): the description in full, for a
  // description longer than the header holds. Call at most once, after WriteEntries. This one
  // writes Header().description; dictd streams its info entry through whole, in memory that
  // does not grow with it.
  virtual void WriteInformation(SourceWriter& writer);
};

// The format an input's name says: .ifo/.idx/.syn → StarDict, .index → dictd, .tab/.txt/.tsv
// → tab file; a .dict or .dict.dz is StarDict when an .ifo stands beside it, dictd when an
// .index does. Nothing when the name says nothing.
std::optional<InputFormat> FormatFromName(const std::string& path);
// The input's path without the format's own extensions ("words.dict.dz" → "words").
std::string StemOf(const std::string& path, InputFormat format);
const char* FormatName(InputFormat format);

// Opens the input in `format`; its content must be of that format. Throws RunFailure.
std::unique_ptr<Importer> OpenStarDict(const std::string& stem, const ImportOptions& options);
std::unique_ptr<Importer> OpenDictd(const std::string& stem, const ImportOptions& options);
// `title`: the title a tab file cannot hold, usually its name.
std::unique_ptr<Importer> OpenTabFile(const std::string& path, const std::string& title);

}  // namespace quillory
