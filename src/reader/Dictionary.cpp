/*
 * Turns the bytes of a whole dictionary file into a Dictionary and decodes its entries by index.
 * Parsing runs front to back, since each part starts where the one before it ends: header, title,
 * description, code tree, offset table, entry data. The first check that fails ends it with a
 * message and a file position. The Dictionary keeps a view of the bytes, not a copy, so they must
 * outlive it. Reading an entry repeats none of the bounds checks; it relies on the offsets having
 * been checked during parsing.
 */
#include "reader/Dictionary.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "format/DictionaryFormat.h"
#include "format/TextMask.h"
#include "format/FormatLimits.h"
#include "format/BigEndian.h"
#include "reader/EntryDecoder.h"

namespace quillory::reader {
namespace {

// Eight digits at least, so 31 gives 0x0000001F; the ten characters and the terminating zero fit
// in text.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

struct MaskedText {
  std::string text;
  std::uint64_t endPosition = 0;  // where its end byte stands
};

// Reads a masked text of 1..maxBytes bytes starting at start, up to endByte.
Outcome<MaskedText> ReadMaskedText(std::span<const std::uint8_t> file, std::uint64_t start,
                                   std::uint8_t endByte, std::size_t maxBytes, const char* what) {
  // One more than maxBytes, for the end byte itself: from start 16 with maxBytes 10, positions 16
  // to 26 are searched, and an end byte at 26 gives the longest text, 10 bytes. start may equal
  // the file size, which finds nothing and reports truncation.
  const std::uint64_t searchEnd = std::min<std::uint64_t>(file.size(), start + maxBytes + 1);
  const auto* begin = file.data() + start;
  const auto* found = std::find(begin, file.data() + searchEnd, endByte);
  const auto length = static_cast<std::uint64_t>(found - begin);
  if (found == file.data() + searchEnd) {
    if (searchEnd == file.size()) {
      return FormatError{std::string("truncated: the file ends inside the ") + what, file.size()};
    }
    return FormatError{std::string(what) + " has no end byte within " + std::to_string(maxBytes) +
                           " bytes",
                       start};
  }
  if (length == 0) {
    return FormatError{std::string(what) + " is empty", start};
  }
  // The end byte is sought in the stored bytes, before MaskText is applied to them.
  return MaskedText{MaskText(std::string_view(reinterpret_cast<const char*>(begin), length)),
                    start + length};
}

std::optional<FormatError> CheckHeader(std::span<const std::uint8_t> file) {
  if (file.size() >= FILE_SIZE_LIMIT) {
    return FormatError{"file of 4 GiB or more: too large to be a dictionary", 0};
  }
  // Compares what there is of the magic before the size check, so a short file of another kind is
  // called not a dictionary rather than truncated.
  for (std::size_t i = 0; i < std::min<std::size_t>(file.size(), sizeof MAGIC); ++i) {
    if (file[i] != MAGIC[i]) {
      return FormatError{"not a dictionary: the file does not start with 00 'QL' 00", i};
    }
  }
  if (file.size() < HEADER_SIZE) {
    return FormatError{"truncated: the header needs 16 bytes, the file has " +
                           std::to_string(file.size()),
                       file.size()};
  }
  const std::uint32_t tag = ReadBE32(&file[sizeof MAGIC]);
  if (tag != FORMAT_TAG) {
    return FormatError{"not a dictionary: format tag " + Hex(tag) + " is not " + Hex(FORMAT_TAG),
                       sizeof MAGIC};
  }
  const std::uint32_t flags = ReadBE32(&file[FLAGS_POSITION]);
  if ((flags & ~KNOWN_FLAGS) != 0) {
    return FormatError{"unknown flag bits " + Hex(flags & ~KNOWN_FLAGS), FLAGS_POSITION};
  }
  if (ReadBE32(&file[ENTRY_COUNT_POSITION]) == 0) {
    return FormatError{"entry count is 0; a dictionary holds at least one entry",
                       ENTRY_COUNT_POSITION};
  }
  return std::nullopt;
}

std::optional<FormatError> CheckOffsets(std::span<const std::uint8_t> file,
                                        std::uint64_t tableStart, std::uint32_t count) {
  // Computed in 64 bits, as four times a 32-bit count can exceed 32 bits. With the table at 100
  // and 3 entries, the data starts at 112, which must also be the first offset.
  const std::uint64_t dataStart = tableStart + std::uint64_t{4} * count;
  if (dataStart > file.size()) {
    return FormatError{"truncated: the offset table of " + std::to_string(count) +
                           " entries runs past the end of the file",
                       file.size()};
  }
  std::uint64_t previous = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t position = tableStart + std::uint64_t{4} * i;
    const std::uint32_t offset = ReadBE32(&file[position]);
    if (i == 0 && offset != dataStart) {
      return FormatError{"offset of entry 0 is " + std::to_string(offset) +
                             ", not the end of the offset table " + std::to_string(dataStart),
                         position};
    }
    // Strictly rising offsets, with the last below the file size, leave every entry at least one
    // byte and keep its range inside the file.
    if (i > 0 && offset <= previous) {
      return FormatError{"offset of entry " + std::to_string(i) + " is " + std::to_string(offset) +
                             ", not after that of entry " + std::to_string(i - 1),
                         position};
    }
    if (offset >= file.size()) {
      return FormatError{"truncated: entry " + std::to_string(i) + " starts at " +
                             std::to_string(offset) + ", at or past the end of the file",
                         position};
    }
    previous = offset;
  }
  return std::nullopt;
}

}  // namespace

bool Dictionary::IgnoreCase() const { return (flags & FLAG_IGNORE_CASE) != 0; }
bool Dictionary::Gbk() const { return (flags & FLAG_GBK) != 0; }

// Precondition: index is below entryCount.
std::uint64_t Dictionary::EntryStart(std::uint32_t index) const {
  return ReadBE32(&file[offsetTableStart + std::uint64_t{4} * index]);
}

std::uint64_t Dictionary::EntryEnd(std::uint32_t index) const {
  // The last entry has no offset after it, so the file's end closes it: offsets 112 and 120 in a
  // file of 150 bytes give 112 to 120 and 120 to 150.
  return index + 1 < entryCount ? EntryStart(index + 1) : file.size();
}

Outcome<Entry> Dictionary::ReadEntry(std::uint32_t index) const {
  const std::uint64_t start = EntryStart(index);
  const std::uint64_t end = EntryEnd(index);
  auto entry = DecodeEntry(*table, file.subspan(start, end - start), start);
  if (entry.Ok()) {
    return entry;
  }
  return FormatError{"entry " + std::to_string(index) + ": " + entry.Error().message,
                     entry.Error().position};
}

Outcome<Dictionary> ParseDictionary(std::span<const std::uint8_t> file) {
  if (file.empty()) {
    return Dictionary();  // what a source without entries compiles to
  }
  if (auto error = CheckHeader(file)) {
    return *error;
  }
  Dictionary dictionary;
  dictionary.file = file;
  dictionary.flags = ReadBE32(&file[FLAGS_POSITION]);
  dictionary.entryCount = ReadBE32(&file[ENTRY_COUNT_POSITION]);

  auto title = ReadMaskedText(file, HEADER_SIZE, TITLE_END, MAX_TITLE_BYTES, "title");
  if (!title.Ok()) {
    return title.Error();
  }
  auto description = ReadMaskedText(file, title.Value().endPosition + 1, DESCRIPTION_END,
                                    MAX_DESCRIPTION_BYTES, "description");
  if (!description.Ok()) {
    return description.Error();
  }
  dictionary.title = std::move(title.Value().text);
  dictionary.description = std::move(description.Value().text);

  const std::uint64_t treeStart = description.Value().endPosition + 1;
  auto tree = ParseCodeTree(file, treeStart);
  if (!tree.Ok()) {
    return tree.Error();
  }
  // tableBytes leaves out the last record's third byte, so three records take 8 bytes and the
  // offsets follow directly.
  dictionary.offsetTableStart = treeStart + tree.Value().tableBytes;
  if (auto error = CheckOffsets(file, dictionary.offsetTableStart, dictionary.entryCount)) {
    return *error;
  }
  dictionary.entryDataStart = dictionary.offsetTableStart + std::uint64_t{4} * dictionary.entryCount;
  // Built only once every check has passed, so a rejected file never costs the table; copies of
  // the Dictionary share it.
  dictionary.table = std::make_shared<const DecodeTable>(tree.Value());
  return dictionary;
}

}  // namespace quillory::reader
