// StarDict: the .ifo (header), the .idx (headword, offset, size per entry), the .dict or
// .dict.dz (the definitions, each a sequence of typed fields) and the optional .syn (further
// headwords, each naming an entry of the .idx by its number).
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "import/DictData.h"
#include "import/ImportText.h"
#include "import/Importer.h"
#include "import/MarkupText.h"
#include "io/RunFailure.h"

namespace quillory {
namespace {

constexpr std::string_view IFO_MAGIC = "StarDict's dict ifo file";

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Most significant byte first: 00 00 01 02 gives 1 * 256 + 2 = 258. Where char is signed, a byte
// of 0x80 or more would without the cast widen to a negative number and set the bits above it. The
// caller makes sure that `count` bytes are there.
std::uint64_t BigEndian(const char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
  }
  return value;
}

// The types whose bytes are written without a markup conversion. A letter known neither here nor
// to MarkupOf is treated as a resource: WriteEntry skips its bytes and counts it.
bool IsTextType(char type) {
  switch (type) {
    case 'm':  // plain text in UTF-8
    case 't':  // phonetic transcription
    case 'y':  // readings of Chinese and Japanese
    case 'l':  // text in the locale's character set
    case 'k':  // KingSoft's XML, shown as it is
    case 'w':  // wiki markup, shown as it is
    case 'n':  // WordNet data, shown as it is
      return true;
    default:
      return false;
  }
}

std::optional<Markup> MarkupOf(char type) {
  switch (type) {
    case 'h':
      return Markup::HTML;
    case 'x':
      return Markup::XDXF;
    case 'g':
      return Markup::PANGO;
    default:
      return std::nullopt;
  }
}

// One .idx entry; its headword is a position in idxBytes, not a copy.
struct Place {
  std::size_t headword;  // where the headword starts in the .idx
  std::size_t headwordLength;
  std::uint64_t offset;
  std::uint64_t size;
};

// The constructor reads the .ifo and the whole index and checks them against each other and the
// size of the .dict, so damage there is thrown before WriteEntries writes anything. The
// definitions' fields and the synonyms are examined only in WriteEntries.
class StarDictImporter final : public Importer {
 public:
  StarDictImporter(const std::string& stem, const ImportOptions& options)
      : options(options),
        ifoPath(stem + ".ifo"),
        ifo(ifoPath),
        idx(RequireIdx(stem)),
        dict(DictData::Open(Exists(stem + ".dict.dz") ? stem + ".dict.dz" : stem + ".dict")) {
    // ReadIfo comes first: ReadIdx needs its idxFileSize, offsetBits and wordCount.
    ReadIfo();
    ReadIdx();
    // Opened even when its synonyms are not wanted: it is an input the output must not be.
    if (Exists(stem + ".syn")) {
      syn.emplace(stem + ".syn");
    }
  }

  const ImportHeader& Header() const override { return header; }
  std::vector<int> InputDescriptors() const override {
    std::vector<int> descriptors = {ifo.Descriptor(), idx.Descriptor(), dict.Descriptor()};
    if (syn) {
      descriptors.push_back(syn->Descriptor());
    }
    return descriptors;
  }

  void WriteEntries(SourceWriter& writer) override {
    // Numbers count from 1 and run on into the synonyms: after 3 index entries the first synonym
    // is number 4.
    std::uint64_t number = 0;
    for (const Place& place : places) {
      ++number;
      WriteEntry(writer, HeadwordOf(place), place, false, number);
    }
    if (syn && options.synonyms) {
      WriteSynonyms(writer, number);
    }
  }

 private:
  static InputFile RequireIdx(const std::string& stem) {
    if (!Exists(stem + ".idx") && Exists(stem + ".idx.gz")) {
      throw RunFailure(stem +
                       ".idx.gz: a compressed index is not read; unpack it first "
                       "(gzip -dk " +
                       stem + ".idx.gz)");
    }
    return InputFile(stem + ".idx");
  }

  void ReadIfo() {
    if (ifo.Size() > (1 << 20)) {
      ThrowDamage(ifoPath, "too long for an .ifo file", 1 << 20);
    }
    const std::string text = ifo.ReadAll();
    std::map<std::string, std::string, std::less<>> fields;
    std::size_t at = 0;
    std::uint64_t lineNumber = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) {
        end = text.size();
      }
      std::string_view line(text.data() + at, end - at);
      at = end + 1;
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      if (lineNumber == 1) {
        if (line != IFO_MAGIC) {
          ThrowDamageOnLine(ifoPath,
                            "not a StarDict .ifo file: the first line must read \"" +
                                std::string(IFO_MAGIC) + "\"",
                            1);
        }
        continue;
      }
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) {
        continue;  // blank lines and comments are left alone, as StarDict does
      }
      // Cut at the first '=', so a value may hold more of them. Blanks around it stay part of key
      // or value, and of two lines with the same key the last wins.
      fields[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    if (lineNumber == 0) {
      ThrowDamageOnLine(ifoPath, "an empty file, not a StarDict .ifo file", 1);
    }
    // Returns nothing only for a missing field that is not required, which is why the required
    // ones can be dereferenced unchecked below. The whole value must be digits that fit 64 bits:
    // an empty value, "-1", "+5" and "12 " all throw.
    const auto number = [&](std::string_view key, bool required) -> std::optional<std::uint64_t> {
      const auto found = fields.find(key);
      if (found == fields.end()) {
        if (required) {
          throw RunFailure(ifoPath + ": the field " + std::string(key) + "= is missing");
        }
        return std::nullopt;
      }
      std::uint64_t value = 0;
      const std::string& digits = found->second;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (error != std::errc() || end != digits.data() + digits.size()) {
        throw RunFailure(ifoPath + ": the field " + std::string(key) + "=" + digits +
                         " is not a number");
      }
      return value;
    };
    wordCount = *number("wordcount", true);
    idxFileSize = *number("idxfilesize", true);
    synWordCount = number("synwordcount", false);
    offsetBits = number("idxoffsetbits", false).value_or(32);
    if (offsetBits != 32 && offsetBits != 64) {
      throw RunFailure(ifoPath + ": idxoffsetbits=" + std::to_string(offsetBits) +
                       " is neither 32 nor 64");
    }
    if (const auto found = fields.find("sametypesequence"); found != fields.end()) {
      sameTypes = found->second;
    }
    if (const auto found = fields.find("bookname"); found != fields.end()) {
      header.title = found->second;
    }
    if (const auto found = fields.find("description"); found != fields.end()) {
      // The .ifo has one line per field, so its description writes line breaks as <br>.
      const std::string& text = found->second;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Near the end compare sees fewer than four characters and finds no match. The 3 added
        // here and the loop's own step pass over the four of <br>; other spellings such as <BR>
        // stay as text.
        if (text.compare(i, 4, "<br>") == 0) {
          header.description += '\n';
          i += 3;
        } else {
          header.description += text[i];
        }
      }
    }
  }

  void ReadIdx() {
    if (idx.Size() != idxFileSize) {
      ThrowDamage(idx.Path(),
                  "the index holds " + std::to_string(idx.Size()) + " bytes where " + ifoPath +
                      " says idxfilesize=" + std::to_string(idxFileSize),
                  std::min(idx.Size(), idxFileSize));
    }
    idxBytes = idx.ReadAll();
    // What follows a headword's 0x00: the offset and a size of 4 bytes, so 8 bytes with 32-bit
    // offsets and 12 with 64-bit ones.
    const std::size_t tail = offsetBits / 8 + 4;
    std::size_t at = 0;
    while (at < idxBytes.size()) {
      const std::size_t zero = idxBytes.find('\0', at);
      if (zero == std::string::npos || idxBytes.size() - zero - 1 < tail) {
        ThrowDamage(idx.Path(),
                    "entry " + std::to_string(places.size() + 1) +
                        " is cut short by the end of "
                        "the index",
                    at);
      }
      // With 32-bit offsets, "cat" at 0 has its 0x00 at 3, the offset in bytes 4 to 7, the size in
      // 8 to 11, and the next entry at 12.
      Place place{at, zero - at, BigEndian(idxBytes.data() + zero + 1, offsetBits / 8),
                  BigEndian(idxBytes.data() + zero + 1 + offsetBits / 8, 4)};
      // Subtracts instead of adding, since offset + size could overflow with 64-bit offsets and
      // pass as small. The first test keeps the subtraction from wrapping.
      if (place.offset > dict.Size() || place.size > dict.Size() - place.offset) {
        ThrowDamage(idx.Path(),
                    "entry " + std::to_string(places.size() + 1) + " points past the end of " +
                        dict.Path() + ": offset " + std::to_string(place.offset) + ", size " +
                        std::to_string(place.size) + ", of " + std::to_string(dict.Size()) +
                        " bytes",
                    zero + 1);
      }
      places.push_back(place);
      at = zero + 1 + tail;
    }
    if (places.size() != wordCount) {
      throw RunFailure(idx.Path() + ": holds " + std::to_string(places.size()) + " entries where " +
                       ifoPath + " says wordcount=" + std::to_string(wordCount));
    }
  }

  std::string_view HeadwordOf(const Place& place) const {
    return std::string_view(idxBytes).substr(place.headword, place.headwordLength);
  }

  // `number` is that of the last entry written. Each synonym writes its target's definition once
  // more under its own headword, so the definition is gone through again for it.
  void WriteSynonyms(SourceWriter& writer, std::uint64_t number) {
    const std::string bytes = syn->ReadAll();
    std::size_t at = 0;
    std::uint64_t count = 0;
    while (at < bytes.size()) {
      const std::size_t zero = bytes.find('\0', at);
      if (zero == std::string::npos || bytes.size() - zero - 1 < 4) {
        ThrowDamage(syn->Path(),
                    "synonym " + std::to_string(count + 1) + " is cut short by the end of the file",
                    at);
      }
      // Four bytes, whatever offsetBits says. Entries count from 0 here, so in an index of 10 the
      // targets run from 0 to 9 and 10 is refused.
      const std::uint64_t target = BigEndian(bytes.data() + zero + 1, 4);
      if (target >= places.size()) {
        ThrowDamage(syn->Path(),
                    "synonym " + std::to_string(count + 1) + " names entry " +
                        std::to_string(target) + " of an index of " + std::to_string(places.size()),
                    zero + 1);
      }
      ++count;
      WriteEntry(writer, std::string_view(bytes).substr(at, zero - at), places[target], true,
                 ++number);
      at = zero + 5;
    }
    // The count is known only after the loop, so this throws when the synonyms have already gone
    // to the writer.
    if (synWordCount && *synWordCount != count) {
      throw RunFailure(syn->Path() + ": holds " + std::to_string(count) + " synonyms where " +
                       ifoPath + " says synwordcount=" + std::to_string(*synWordCount));
    }
  }

  // Streams the entry's fields through to `writer`, a piece at a time.
  void WriteEntry(SourceWriter& writer, std::string_view headword, const Place& place, bool synonym,
                  std::uint64_t number) {
    DictPieces pieces(dict, place.offset, place.size,
                      dict.Path() + ": entry " + std::to_string(number));
    DefinitionText text(writer);
    // Begin waits for the first text field, so an entry of nothing but resources is never opened
    // and needs no End.
    bool anyText = false;
    std::uint64_t resources = 0;
    const auto damage = [&](const std::string& problem, std::uint64_t at) {
      ThrowDamage(
          dict.Path(),
          "entry " + std::to_string(number) + " (" + std::string(headword) + "): " + problem,
          place.offset + at);
    };
    // Passes the field's bytes, `size` of them or up to a 0x00 (or the end) when `size` is
    // nothing, to `add`.
    const auto stream = [&](std::optional<std::uint64_t> size, const auto& add) {
      // For a field without a size this keeps its start value, so only a 0x00 or the end of the
      // entry stops the loop.
      std::uint64_t left = size.value_or(UINT64_MAX);
      while (left != 0) {
        std::string_view piece = pieces.Peek();
        if (piece.empty()) {
          return;
        }
        piece =
            piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size())));
        // A field with a size may hold 0x00 bytes, as a picture does, so they are searched for
        // only where one ends the field.
        const std::size_t zero = size ? std::string_view::npos : piece.find('\0');
        if (zero != std::string_view::npos) {
          add(piece.substr(0, zero));
          // Takes the 0x00 too, though `add` does not see it; left there, it would be read as the
          // start of the next field.
          pieces.Take(zero + 1);
          return;
        }
        add(piece);
        pieces.Take(piece.size());
        left -= size ? piece.size() : 0;
      }
    };
    const auto field = [&](char type, std::optional<std::uint64_t> size) {
      const std::optional<Markup> markup = MarkupOf(type);
      if (!IsTextType(type) && !markup) {
        ++resources;  // sounds, pictures, resource lists, types not known
        stream(size, [](std::string_view) {});
        return;
      }
      if (anyText) {
        std::string separator;
        AppendEscaped("\n", separator);  // the fields one line each
        text.AddEscaped(separator);
      } else {
        writer.Begin(headword, synonym, number);
      }
      anyText = true;
      if (markup && !options.keepMarkup) {
        MarkupTextStream plainText(*markup);
        stream(size, [&](std::string_view bytes) {
          plain.clear();
          plainText.Add(bytes, plain);
          text.AddRaw(plain);
        });
        plain.clear();
        plainText.Finish(plain);
        text.AddRaw(plain);
        text.CutBlanksAtEnd();
      } else {
        stream(size, [&](std::string_view bytes) { text.AddRaw(bytes); });
      }
    };
    // A field of `type`; `last` fields of a sametypesequence run to the end.
    const auto readField = [&](char type, bool last) {
      const std::uint64_t rest = pieces.Length() - pieces.Taken();
      // Comes before the tests on the letter: the last type of a sametypesequence has neither a
      // closing 0x00 nor a size in the data.
      if (last) {
        field(type, rest);
      } else if (type >= 'a' && type <= 'z') {
        field(type, std::nullopt);
      } else {
        const std::uint64_t fieldAt = pieces.Taken();
        // The four size bytes may lie across pieces.
        std::string sizeBytes;
        for (std::string_view piece = pieces.Peek(); sizeBytes.size() < 4 && !piece.empty();
             piece = pieces.Peek()) {
          const std::size_t take = std::min<std::size_t>(4 - sizeBytes.size(), piece.size());
          sizeBytes.append(piece.substr(0, take));
          pieces.Take(take);
        }
        if (sizeBytes.size() < 4) {
          damage("the size of a field of type '" + std::string(1, type) + "' is cut short",
                 fieldAt);
        }
        const std::uint64_t size = BigEndian(sizeBytes.data(), 4);
        // Four bytes were read since `rest` was taken, so it is at least 4 and the subtraction
        // cannot wrap. With 10 bytes left, a size of 6 fits and 7 is damage.
        if (size > rest - 4) {
          damage("a field of type '" + std::string(1, type) + "' of " + std::to_string(size) +
                     " bytes runs past the entry's end",
                 fieldAt);
        }
        field(type, size);
      }
    };
    if (!sameTypes.empty()) {
      for (std::size_t i = 0; i < sameTypes.size(); ++i) {
        // For "tm", 't' ends at its 0x00 and 'm' takes all that remains, with no type letters in
        // the data.
        readField(sameTypes[i], i + 1 == sameTypes.size());
      }
    } else {
      // Here each field starts with its type letter. None is passed as last, but a lower-case
      // field at the end may still lack its 0x00, as `stream` also stops there.
      for (std::string_view piece = pieces.Peek(); !piece.empty(); piece = pieces.Peek()) {
        const char type = piece.front();
        pieces.Take(1);
        readField(type, false);
      }
    }
    // Counted for entries without text as well, and once more for each synonym written for an
    // entry.
    writer.Counts().resourcesLeftOut += resources;
    if (!anyText) {
      ++writer.Counts().withoutText;
      return;
    }
    writer.End();
  }

  ImportOptions options;
  std::string ifoPath;
  ImportHeader header;
  InputFile ifo;
  InputFile idx;
  DictData dict;
  std::optional<InputFile> syn;
  std::uint64_t wordCount = 0;
  std::uint64_t idxFileSize = 0;
  std::optional<std::uint64_t> synWordCount;
  std::uint64_t offsetBits = 32;
  // Type letters shared by all entries, from sametypesequence; empty means that each field in the
  // data brings its own.
  std::string sameTypes;
  std::string idxBytes;
  // In the order of the .idx, which the numbers in the .syn depend on; sorting it would tie
  // synonyms to the wrong entries.
  std::vector<Place> places;
  std::string plain;  // a piece of a markup field's plain text, reused
};

}  // namespace

// `stem` is the path without its extension. A wrong .ifo or .idx throws from here, before a writer
// is involved.
std::unique_ptr<Importer> OpenStarDict(const std::string& stem, const ImportOptions& options) {
  return std::make_unique<StarDictImporter>(stem, options);
}

}  // namespace quillory
