// dictd: the .index (a line per headword: headword, TAB, offset, TAB, length, the numbers in
// dictd's base 64) and the .dict or .dict.dz (the definitions). Entries named 00-database-*
// (or the older 00database*) describe the database and are not entries.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <vector>

#include "format/InformationEntry.h"
#include "import/DictData.h"
#include "import/ImportText.h"
#include "import/Importer.h"
#include "io/RunFailure.h"

namespace quillory {
namespace {

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// dictd's numbers: base 64 with the alphabet A-Z a-z 0-9 + /, most significant digit first.
std::optional<std::uint64_t> DecodeNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) {  // ten digits hold 60 bits: no overflow
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char digit : digits) {
    int v;
    if (digit >= 'A' && digit <= 'Z') {
      v = digit - 'A';
    } else if (digit >= 'a' && digit <= 'z') {
      v = digit - 'a' + 26;
    } else if (digit >= '0' && digit <= '9') {
      v = digit - '0' + 52;
    } else if (digit == '+') {
      v = 62;
    } else if (digit == '/') {
      v = 63;
    } else {
      return std::nullopt;
    }
    value = value << 6 | static_cast<std::uint64_t>(v);
  }
  return value;
}

// The name of a database entry ("short", "info", "url", ...), or nothing for an entry.
std::optional<std::string_view> DatabaseField(std::string_view headword) {
  for (const std::string_view prefix : {"00-database-", "00database"}) {
    if (headword.starts_with(prefix)) {
      return headword.substr(prefix.size());
    }
  }
  return std::nullopt;
}

// A header field is read up to this many bytes: the header keeps at most 1023 of them.
constexpr std::uint64_t HEADER_FIELD_BYTES = 64 * 1024;
// The blanks around a headword that repeats it on a definition's first line: a longer first
// line is text of the definition.
constexpr std::size_t FIRST_LINE_BLANKS = 4096;

struct Line {
  std::string_view headword;
  std::uint64_t offset;
  std::uint64_t length;
  std::uint64_t number;  // of the line in the index
};

class DictdImporter final : public Importer {
 public:
  DictdImporter(const std::string& stem, const ImportOptions& options)
      : options(options),
        index(stem + ".index"),
        dict(DictData::Open(Exists(stem + ".dict.dz") ? stem + ".dict.dz" : stem + ".dict")) {
    ReadIndex();
    ReadHeader();
  }

  const ImportHeader& Header() const override { return header; }
  std::vector<int> InputDescriptors() const override {
    return {index.Descriptor(), dict.Descriptor()};
  }

  void WriteEntries(SourceWriter& writer) override {
    // Several headwords may share one definition; all but the first listed are synonyms.
    std::uint64_t number = 0;
    for (const Line& line : lines) {
      if (DatabaseField(line.headword)) {
        continue;
      }
      ++number;
      const bool synonym =
          groups.at(std::pair(line.offset, line.length)).headwords.front().data() !=
          line.headword.data();
      if (synonym && !options.synonyms) {
        continue;
      }
      WriteEntry(writer, line, synonym, number);
    }
  }

  // The info entry whole as the information entry, read as the description is (without a
  // first line that repeats its headword, nor the blanks around it, the url after it where
  // the description has it), a piece at a time.
  void WriteInformation(SourceWriter& writer) override {
    const auto info = std::find_if(lines.begin(), lines.end(), [](const Line& line) {
      return DatabaseField(line.headword) == "info";
    });
    if (info == lines.end()) {
      Importer::WriteInformation(writer);
      return;
    }
    DictPieces pieces(dict, info->offset, info->length,
                      index.Path() + ": line " + std::to_string(info->number));
    writer.Begin(INFORMATION_HEADWORD, false, info->number);
    DefinitionText text(writer);
    const FirstLine held = TakeFirstLine(pieces, info->headword.size());
    const bool repeats = !held.tooLong && Trim(first) == info->headword;
    if (!repeats && !Trim(first).empty()) {
      first.erase(0, first.find_first_not_of(" \t\r"));
      GiveBack(held, text);
    } else {
      SkipBlanks(pieces);
    }
    StreamRest(pieces, text);
    text.CutBlanksAtEnd();
    if (urlAppended) {
      text.AddEscaped("\\n");
      text.AddRaw(url);
    }
    writer.End();
  }

 private:
  // The headwords that share one definition, by its offset and length.
  struct Group {
    std::vector<std::string_view> headwords;
    std::optional<bool> firstLineRepeats;  // known once the definition has been read
  };

  void ReadIndex() {
    bytes = index.ReadAll();
    std::size_t at = 0;
    std::uint64_t number = 0;
    while (at < bytes.size()) {
      std::size_t end = bytes.find('\n', at);
      if (end == std::string::npos) {
        end = bytes.size();
      }
      std::string_view line(bytes.data() + at, end - at);
      const std::size_t lineStart = at;
      at = end + 1;
      ++number;
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      if (line.empty()) {
        continue;
      }
      const std::size_t tab1 = line.find('\t');
      const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
      if (tab2 == std::string_view::npos) {
        ThrowDamageOnLine(index.Path(), "not an index line (headword, TAB, offset, TAB, length)",
                          number);
      }
      std::size_t tab3 = line.find('\t', tab2 + 1);  // a fourth field, the original headword
      if (tab3 == std::string_view::npos) {
        tab3 = line.size();
      }
      const auto offset = DecodeNumber(line.substr(tab1 + 1, tab2 - tab1 - 1));
      const auto length = DecodeNumber(line.substr(tab2 + 1, tab3 - tab2 - 1));
      if (!offset || !length) {
        ThrowDamageOnLine(index.Path(), "an offset or length that is not a dictd number", number);
      }
      if (*offset > dict.Size() || *length > dict.Size() - *offset) {
        ThrowDamageOnLine(index.Path(),
                          "points past the end of " + dict.Path() + ": offset " +
                              std::to_string(*offset) + ", length " + std::to_string(*length) +
                              ", of " + std::to_string(dict.Size()) + " bytes (at byte " +
                              std::to_string(lineStart) + ")",
                          number);
      }
      lines.push_back({line.substr(0, tab1), *offset, *length, number});
      groups[std::pair(*offset, *length)].headwords.push_back(line.substr(0, tab1));
    }
    if (lines.empty()) {
      ThrowDamage(index.Path(), "an index without a single line", 0);
    }
  }

  // Streams the definition through, without the blanks at its end and without its first line
  // where that is a headword of its group exactly, blanks around it aside, as dictfmt writes
  // it. A first line that differs in case ("City of Light" over the index's "city of light")
  // is kept: it holds the headword's proper spelling, which dictd sends above the definition.
  void WriteEntry(SourceWriter& writer, const Line& line, bool synonym, std::uint64_t number) {
    DictPieces pieces(dict, line.offset, line.length,
                      index.Path() + ": line " + std::to_string(line.number));
    writer.Begin(line.headword, synonym, number);
    DefinitionText text(writer);
    Group& group = groups.at(std::pair(line.offset, line.length));
    std::size_t longest = 0;
    for (const std::string_view headword : group.headwords) {
      longest = std::max(longest, headword.size());
    }
    const FirstLine held = TakeFirstLine(pieces, longest);
    if (held.tooLong || !HeadsAGroup(group, Trim(first))) {
      GiveBack(held, text);
    }
    StreamRest(pieces, text);
    text.CutBlanksAtEnd();
    writer.End();
  }

  struct FirstLine {
    bool ended = false;    // with its line end, which was taken too
    bool tooLong = false;  // past the bytes a headword with blanks around it takes: in part
  };

  // Takes the text's first line into `first` while it could still be a headword of at most
  // `longest` bytes with blanks around it.
  FirstLine TakeFirstLine(DictPieces& pieces, std::size_t longest) {
    FirstLine held;
    first.clear();
    for (std::string_view piece = pieces.Peek(); !piece.empty() && !held.ended;
         piece = pieces.Peek()) {
      const std::size_t end = piece.find('\n');
      held.ended = end != std::string_view::npos;
      const std::size_t take = held.ended ? end : piece.size();
      if (first.size() + take > longest + FIRST_LINE_BLANKS) {
        held.tooLong = true;
        held.ended = false;
        break;
      }
      first.append(piece.substr(0, take));
      pieces.Take(take + (held.ended ? 1 : 0));
    }
    return held;
  }

  // Writes the first line taken, as it was.
  void GiveBack(const FirstLine& held, DefinitionText& text) {
    text.AddRaw(first);
    if (held.ended) {
      text.AddRaw("\n");
    }
  }

  static void SkipBlanks(DictPieces& pieces) {
    for (std::string_view piece = pieces.Peek(); !piece.empty(); piece = pieces.Peek()) {
      const std::size_t text = piece.find_first_not_of(" \t\r\n");
      pieces.Take(text == std::string_view::npos ? piece.size() : text);
      if (text != std::string_view::npos) {
        return;
      }
    }
  }

  static void StreamRest(DictPieces& pieces, DefinitionText& text) {
    for (std::string_view piece = pieces.Peek(); !piece.empty(); piece = pieces.Peek()) {
      text.AddRaw(piece);
      pieces.Take(piece.size());
    }
  }

  // True when `first` is a headword of the group, byte for byte. The definition is the same
  // for the whole group, so the group's headwords are compared once, not once a member.
  static bool HeadsAGroup(Group& group, std::string_view first) {
    if (!group.firstLineRepeats) {
      group.firstLineRepeats = false;
      for (const std::string_view headword : group.headwords) {
        if (first == headword) {
          group.firstLineRepeats = true;
          break;
        }
      }
    }
    return *group.firstLineRepeats;
  }

  void ReadHeader() {
    for (const Line& line : lines) {
      const std::optional<std::string_view> field = DatabaseField(line.headword);
      if (!field || (*field != "short" && *field != "info" && *field != "url")) {
        continue;
      }
      // What the header keeps is far shorter than this: a field past it is read in part.
      const std::uint64_t length = std::min<std::uint64_t>(line.length, HEADER_FIELD_BYTES);
      dict.Read(line.offset, length, text, index.Path() + ": line " + std::to_string(line.number));
      if (length < line.length) {
        (*field == "short" ? header.titleReadInPart : header.descriptionReadInPart) = true;
      }
      std::string_view body = TrimEnd(text);
      const std::size_t firstEnd = body.find('\n');
      if (Trim(body.substr(0, firstEnd)) == line.headword) {
        body = firstEnd == std::string_view::npos ? std::string_view() : body.substr(firstEnd + 1);
      }
      if (*field == "short") {
        header.title = Trim(body);
      } else if (*field == "info") {
        header.description = Trim(body);
      } else {
        url = Trim(body);
      }
    }
    if (!url.empty() && header.description.find(url) == std::string::npos) {
      urlAppended = !header.description.empty();
      header.description += (header.description.empty() ? "" : "\n") + url;
    }
  }

  ImportOptions options;
  ImportHeader header;
  InputFile index;
  DictData dict;
  std::string bytes;  // the index, which the lines point into
  std::vector<Line> lines;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Group> groups;
  std::string url;
  bool urlAppended = false;  // after the info entry's text, in the description
  std::string text;          // a header field, reused
  std::string first;         // an entry's first line, reused
};

}  // namespace

std::unique_ptr<Importer> OpenDictd(const std::string& stem, const ImportOptions& options) {
  return std::make_unique<DictdImporter>(stem, options);
}

}  // namespace quillory
