#include "reader/ParsedFile.h"

#include <algorithm>
#include <vector>

#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"
#include "format/HeadwordOrder.h"
#include "format/TextMask.h"
#include "reader/EntryStreams.h"
#include "reader/FileHeader.h"

namespace quillory::reader {
namespace {

// The header, both texts at their longest and a tree table of the most records it can name
// fit in this many bytes, so the structure is parsed from one read of the file's start.
constexpr std::size_t STRUCTURE_BYTES =
    HEADER_SIZE + MAX_TITLE_BYTES + 1 + MAX_DESCRIPTION_BYTES + 1 + TREE_RECORD_SIZE * 65536;

// What is read first with pread: the header, the longest texts and a tree of 800 records.
constexpr std::size_t FIRST_READ_BYTES = 4096;

struct MaskedText {
  std::string text;
  std::uint64_t endPosition = 0;  // where its end byte stands
};

// Reads a masked text of 1..maxBytes bytes starting at start, up to endByte. first holds the
// file's first bytes: all of them, or more than any structure needs; fileSize is the file's.
Result<MaskedText> ReadMaskedText(std::span<const std::uint8_t> first, std::uint64_t fileSize,
                                  std::uint64_t start, std::uint8_t endByte, std::size_t maxBytes,
                                  const char* what) {
  const std::uint64_t searchEnd = std::min<std::uint64_t>(first.size(), start + maxBytes + 1);
  const auto* begin = first.data() + start;
  const auto* found = std::find(begin, first.data() + searchEnd, endByte);
  const auto length = static_cast<std::uint64_t>(found - begin);
  if (found == first.data() + searchEnd) {
    if (searchEnd == fileSize) {
      return Truncated(std::string("truncated: the file ends inside the ") + what, fileSize);
    }
    return ReadError{
        std::string(what) + " has no end byte within " + std::to_string(maxBytes) + " bytes",
        start};
  }
  if (length == 0) {
    return ReadError{std::string(what) + " is empty", start};
  }
  return MaskedText{MaskText(std::string_view(reinterpret_cast<const char*>(begin), length)),
                    start + length};
}

std::string EntryName(std::uint32_t index) {
  return "entry " + std::to_string(index);
}

ReadError NotAfter(std::uint32_t index, std::uint32_t offset, std::uint64_t position) {
  return ReadError{"offset of " + EntryName(index) + " is " + std::to_string(offset) +
                       ", not after that of " + EntryName(index - 1),
                   position};
}

ReadError PastTheEnd(std::uint32_t index, std::uint32_t offset, std::uint64_t position) {
  return Truncated("truncated: " + EntryName(index) + " starts at " + std::to_string(offset) +
                       ", at or past the end of the file",
                   position);
}

// Collects an entry's pieces into an Entry.
class EntryCollector : public EntrySink {
 public:
  bool Write(EntryPart part, std::string_view piece) override {
    (part == EntryPart::Headword ? entry.headword : entry.definition).append(piece);
    return true;
  }
  Entry entry;
};

}  // namespace

bool ParsedFile::IgnoreCase() const {
  return (flags & FLAG_IGNORE_CASE) != 0;
}
bool ParsedFile::Gbk() const {
  return (flags & FLAG_GBK) != 0;
}

const WindowTable& ParsedFile::Windows() const {
  std::call_once(windows->built,
                 [&] { windows->table = std::make_unique<const WindowTable>(windows->tree); });
  return *windows->table;
}

const SearchTreeCache* ParsedFile::TreeCache() const {
  if (treeCache == nullptr) {
    return nullptr;
  }
  std::call_once(treeCache->made,
                 [&] { treeCache->cache = std::make_unique<const SearchTreeCache>(entryCount); });
  return treeCache->cache.get();
}

ReadError NameEntry(std::uint32_t index, ReadError error) {
  error.message = EntryName(index) + ": " + error.message;
  if (error.kind != ErrorKind::System) {
    error.kind = ErrorKind::DamagedEntry;
  }
  return error;
}

Result<EntrySpan> ParsedFile::Locate(std::uint32_t index) const {
  if (index >= entryCount) {
    return ReadError{"there is no " + EntryName(index) + ": the dictionary has " +
                         std::to_string(entryCount) + " entries",
                     0, ErrorKind::OutOfRange};
  }
  // The slots before and after index, where they exist: three neighbours, one read.
  const std::uint32_t first = index > 0 ? index - 1 : index;
  const std::uint32_t last = index + 1 < entryCount ? index + 1 : index;
  std::uint8_t scratch[12];
  const std::uint64_t firstPosition = offsetTableStart + std::uint64_t{4} * first;
  const std::uint8_t* slots = nullptr;
  if (const std::uint8_t* memory = source->Memory()) {
    slots = memory + firstPosition;
  } else {
    auto read = source->Read(firstPosition, std::size_t{4} * (last - first + 1), scratch);
    if (!read.Ok()) {
      return read.Error();
    }
    slots = read.Value().data();
  }
  auto slot = [&](std::uint32_t i) { return ReadBE32(&slots[4 * (i - first)]); };
  auto position = [&](std::uint32_t i) { return offsetTableStart + std::uint64_t{4} * i; };

  const std::uint32_t start = slot(index);
  if (index > 0 && start <= slot(index - 1)) {
    return NotAfter(index, start, position(index));
  }
  if (start < entryDataStart) {
    return ReadError{"offset of " + EntryName(index) + " is " + std::to_string(start) +
                         ", before the first entry at " + std::to_string(entryDataStart),
                     position(index)};
  }
  if (index + 1 == entryCount) {
    return EntrySpan{start, FileSize()};  // its start was checked to lie in the file at opening
  }
  const std::uint32_t end = slot(index + 1);
  if (end <= start) {
    return NotAfter(index + 1, end, position(index + 1));
  }
  if (end >= FileSize()) {
    return PastTheEnd(index + 1, end, position(index + 1));
  }
  return EntrySpan{start, end};
}

Result<std::size_t> ParsedFile::ReadHeadword(std::uint32_t index, std::string& out) const {
  auto span = Locate(index);
  if (!span.Ok()) {
    return span.Error();
  }
  auto decoded = DecodeHeadword(*table, *source, span.Value(), out);
  if (!decoded.Ok()) {
    return NameEntry(index, decoded.Error());
  }
  return decoded;
}

Result<KeyComparison> ParsedFile::CompareHeadword(std::uint32_t index, std::string_view key) const {
  auto span = Locate(index);
  if (!span.Ok()) {
    return span.Error();
  }
  auto comparison = reader::CompareHeadword(*table, *source, span.Value(), key, IgnoreCase());
  if (!comparison.Ok()) {
    return NameEntry(index, comparison.Error());
  }
  return comparison;
}

bool ParsedFile::SpanInMemory(std::uint32_t index, EntrySpan& span) const {
  if (memory == nullptr || index >= entryCount) {
    return false;
  }
  // The checks of Locate, without composing their messages.
  const std::uint8_t* slot = memory + offsetTableStart + std::uint64_t{4} * index;
  const std::uint32_t start = ReadBE32(slot);
  if ((index > 0 && start <= ReadBE32(slot - 4)) || start < entryDataStart) {
    return false;
  }
  std::uint64_t end = FileSize();
  if (index + 1 < entryCount) {
    end = ReadBE32(slot + 4);
    if (end <= start || end >= FileSize()) {
      return false;
    }
  }
  span = {start, end};
  return true;
}

bool ParsedFile::CompareHeadwordInMemory(std::uint32_t index, std::string_view key,
                                         KeyComparison& result) const {
  EntrySpan span;
  return SpanInMemory(index, span) &&
         CompareHeadwordBytes(*table, memory + span.start, memory + span.end, key, IgnoreCase(),
                              result) == EntryFault::None;
}

bool ParsedFile::HeadwordStartInMemory(std::uint32_t index, HeadwordStart& start) const {
  EntrySpan span;
  HeadwordStartBytes decoded;
  if (!SpanInMemory(index, span) ||
      DecodeHeadwordStart(*table, memory + span.start, memory + span.end, HEADWORD_START_BYTES,
                          start.bytes, decoded) != EntryFault::None) {
    return false;
  }
  if (IgnoreCase()) {
    for (std::size_t i = 0; i < decoded.length; ++i) {
      start.bytes[i] =
          static_cast<char>(OrderByte(static_cast<unsigned char>(start.bytes[i]), true));
    }
  }
  start.length = static_cast<std::uint8_t>(decoded.length);
  start.complete = decoded.complete;
  return true;
}

namespace {

// Keeps the first maxBytes of a headword and stops the stream at the byte after them.
class HeadwordStartSink : public EntrySink {
 public:
  HeadwordStartSink(std::string& out, std::size_t maxBytes) : out(out), maxBytes(maxBytes) {}
  bool Write(EntryPart part, std::string_view piece) override {
    if (part == EntryPart::Definition) {
      complete = true;
      return false;
    }
    const std::size_t room = maxBytes - out.size();
    out.append(piece.substr(0, room));
    return piece.size() <= room;
  }
  bool complete = false;

 private:
  std::string& out;
  std::size_t maxBytes;
};

}  // namespace

Result<bool> ParsedFile::ReadHeadwordStart(std::uint32_t index, std::size_t maxBytes,
                                           std::string& out) const {
  EntrySpan span;
  if (SpanInMemory(index, span)) {
    out.resize(maxBytes);
    HeadwordStartBytes decoded;
    if (DecodeHeadwordStart(*table, memory + span.start, memory + span.end, maxBytes, out.data(),
                            decoded) == EntryFault::None) {
      out.resize(decoded.length);
      return decoded.complete;
    }
  }
  // Read with pread, or unsound: streamed, so that the error is composed as for the entry and
  // a long headword is still cut after maxBytes.
  out.clear();
  HeadwordStartSink sink(out, maxBytes);
  auto streamed = StreamEntry(index, sink);
  if (streamed.Ok()) {
    return !streamed.Value().stopped || sink.complete;
  }
  // Damage past the headword is not the headword's: then it is read alone, up to its 0x00.
  if (auto whole = ReadHeadword(index, out); !whole.Ok()) {
    return whole.Error();
  }
  const bool complete = out.size() <= maxBytes;
  out.resize(std::min(out.size(), maxBytes));
  return complete;
}

Result<StreamedEntry> ParsedFile::StreamEntry(std::uint32_t index, EntrySink& sink) const {
  auto span = Locate(index);
  if (!span.Ok()) {
    return span.Error();
  }
  auto streamed = memory != nullptr
                      ? DecodeEntryInMemory(Windows(), memory, FileSize(), span.Value(), sink)
                      : DecodeEntry(*table, *source, span.Value(), sink);
  if (!streamed.Ok()) {
    return NameEntry(index, streamed.Error());
  }
  return streamed;
}

Result<Entry> ParsedFile::ReadEntry(std::uint32_t index) const {
  EntryCollector collector;
  auto streamed = StreamEntry(index, collector);
  if (!streamed.Ok()) {
    return streamed.Error();
  }
  return std::move(collector.entry);
}

ParsedFile ParsedFile::ReadThrough(std::shared_ptr<const FileSource> mapped) const {
  ParsedFile copy = *this;
  copy.source = std::move(mapped);
  copy.memory = copy.source->Memory();
  return copy;
}

Result<ParsedFile> ParseFile(std::shared_ptr<const FileSource> source) {
  ParsedFile parsed;
  parsed.source = source;
  parsed.memory = source->Memory();
  const std::uint64_t fileSize = source->Size();
  if (fileSize == 0) {
    return parsed;  // the empty dictionary
  }
  // With pread, the first few kilobytes hold the texts and any usual tree; the most a tree
  // table can take is read only for a tree that does not end within them.
  const std::size_t structureBytes = std::min<std::uint64_t>(fileSize, STRUCTURE_BYTES);
  const std::size_t firstBytes = source->Memory() != nullptr
                                     ? structureBytes
                                     : std::min<std::size_t>(structureBytes, FIRST_READ_BYTES);
  std::vector<std::uint8_t> scratch(source->Memory() != nullptr ? 0 : firstBytes);
  // The header alone first, so a file that is not a dictionary costs one small read.
  auto header = source->Read(0, std::min<std::size_t>(firstBytes, HEADER_SIZE), scratch.data());
  if (!header.Ok()) {
    return header.Error();
  }
  auto checked = CheckFileHeader(header.Value(), fileSize);
  if (!checked.Ok()) {
    return checked.Error();
  }
  parsed.flags = checked.Value().flags;
  parsed.entryCount = checked.Value().entryCount;
  auto read = source->Read(0, firstBytes, scratch.data());
  if (!read.Ok()) {
    return read.Error();
  }
  std::span<const std::uint8_t> first = read.Value();

  auto title = ReadMaskedText(first, fileSize, HEADER_SIZE, TITLE_END, MAX_TITLE_BYTES, "title");
  if (!title.Ok()) {
    return title.Error();
  }
  auto description = ReadMaskedText(first, fileSize, title.Value().endPosition + 1, DESCRIPTION_END,
                                    MAX_DESCRIPTION_BYTES, "description");
  if (!description.Ok()) {
    return description.Error();
  }
  parsed.title = std::move(title.Value().text);
  parsed.description = std::move(description.Value().text);

  const std::uint64_t treeStart = description.Value().endPosition + 1;
  auto tree = ParseCodeTree(first, treeStart);
  if (!tree.Ok() && tree.Error().kind == ErrorKind::Truncated && first.size() < structureBytes) {
    scratch.resize(structureBytes);
    read = source->Read(0, structureBytes, scratch.data());
    if (!read.Ok()) {
      return read.Error();
    }
    first = read.Value();
    tree = ParseCodeTree(first, treeStart);
  }
  if (!tree.Ok()) {
    return tree.Error();
  }

  // The ends of the offset table: it fits, its first slot is where the entries start and its
  // last slot lies inside the file. The slots between are checked as they are read.
  const std::uint32_t count = parsed.entryCount;
  parsed.offsetTableStart = treeStart + tree.Value().tableBytes;
  parsed.entryDataStart = parsed.offsetTableStart + std::uint64_t{4} * count;
  if (parsed.entryDataStart > fileSize) {
    return Truncated("truncated: the offset table of " + std::to_string(count) +
                         " entries runs past the end of the file",
                     fileSize);
  }
  std::uint8_t slotBytes[4];
  for (const std::uint32_t index : {std::uint32_t{0}, count - 1}) {
    const std::uint64_t position = parsed.offsetTableStart + std::uint64_t{4} * index;
    auto slot = source->Read(position, 4, slotBytes);
    if (!slot.Ok()) {
      return slot.Error();
    }
    const std::uint32_t offset = ReadBE32(slot.Value().data());
    if (index == 0 && offset != parsed.entryDataStart) {
      return ReadError{"offset of entry 0 is " + std::to_string(offset) +
                           ", not the end of the offset table " +
                           std::to_string(parsed.entryDataStart),
                       position};
    }
    if (offset >= fileSize) {
      return PastTheEnd(index, offset, position);
    }
  }
  parsed.table = std::make_shared<const DecodeTable>(tree.Value());
  parsed.windows = std::make_shared<ParsedFile::LazyWindows>(std::move(tree).Value());
  if (parsed.memory != nullptr) {
    parsed.treeCache = std::make_shared<ParsedFile::LazyTreeCache>();
  }
  return parsed;
}

Result<ParsedFile> ParseFile(std::span<const std::uint8_t> file) {
  return ParseFile(FileSource::Over(file));
}

}  // namespace quillory::reader
