// The public Dictionary: a thin layer over the reader's internals, which speak in the public
// Result, error and entry types, so their answers are handed on as they are.
#include <quillory/reader.h>

#include <algorithm>

#include "format/HeadwordOrder.h"
#include "format/InformationEntry.h"
#include "reader/BatchDecoder.h"
#include "reader/DictionarySearch.h"
#include "reader/EntryCursor.h"
#include "reader/FileSource.h"
#include "reader/ForEachHeadword.h"
#include "reader/ParsedFile.h"
#include "reader/VerifyDictionary.h"

namespace quillory {
namespace {

// An answer read from a mapped file, unless the file was cut short under the mapping while it
// was read: then the bytes past its new end read as zeros, and the answer cannot be trusted.
template <class T>
Result<T> Guarded(const reader::FileSource& source, Result<T> result) {
  if (result.Ok() ? source.Cut() : source.CutOrShorter()) {
    return source.CutError();
  }
  return result;
}

// Counts an entry's bytes and keeps none.
class NullSink : public EntrySink {
 public:
  bool Write(EntryPart, std::string_view) override { return true; }
};

// A stream read so far, checked for damage that more bytes cannot mend: its structure is
// complete and its last entry decodes to a fault before the bytes end. Success while the
// dictionary is sound or may still be completed. Asked only now and then, so its cost, a decode
// of the last entry, is spread over the bytes read.
Status CheckStreamSoFar(std::span<const std::uint8_t> bytes) {
  auto parsed = reader::ParseFile(bytes);
  if (!parsed.Ok()) {
    if (parsed.Error().kind == ErrorKind::Truncated) {
      return {};
    }
    return parsed.Error();
  }
  const reader::ParsedFile& dictionary = parsed.Value();
  if (dictionary.EntryCount() == 0) {
    return {};
  }
  NullSink sink;
  auto last = dictionary.StreamEntry(dictionary.EntryCount() - 1, sink);
  if (last.Ok() || last.Error().position >= bytes.size()) {
    return {};  // it ends with the bytes read, or needs more of them
  }
  return last.Error();
}

// Appends an entry's pieces to one buffer, headword first, noting where the headword ends.
class BufferSink : public EntrySink {
 public:
  explicit BufferSink(std::string& buffer) : buffer(buffer) { buffer.clear(); }
  bool Write(EntryPart part, std::string_view piece) override {
    buffer.append(piece);
    if (part == EntryPart::Headword) {
      headwordBytes = buffer.size();
    }
    return true;
  }
  std::string& buffer;
  std::size_t headwordBytes = 0;
};

// Entries decoded at once by iteration, at most: enough that the two runs rarely wait for each
// other at their ends, few enough that a visitor that stops early wastes little.
constexpr std::size_t BATCH_ENTRIES = 128;
constexpr std::uint64_t BATCH_CODED_BYTES = 64 * 1024;
static_assert(BATCH_CODED_BYTES >= 2 * reader::BATCH_ENTRY_MAX_BYTES);

// Whether entry 0 is the information entry: its headword is INFORMATION_HEADWORD. An entry 0
// that does not decode is not, and its damage is reported by whatever reads it.
bool HoldsInformation(const reader::ParsedFile& file) {
  if (file.EntryCount() == 0) {
    return false;
  }
  std::string start;
  auto whole = file.ReadHeadwordStart(0, INFORMATION_HEADWORD.size() + 1, start);
  return whole.Ok() && whole.Value() && start == INFORMATION_HEADWORD;
}

IndexRange Within(IndexRange range, std::uint32_t first) {
  range.begin = std::max(range.begin, first);
  range.end = std::max(range.end, range.begin);
  return range;
}

}  // namespace

struct Dictionary::Impl {
  reader::ParsedFile file;
  DictionaryInfo info;
  std::uint32_t first = 0;  // the first entry shown: 1 after the information entry

  // A member, so it may use Dictionary's private constructor.
  static Result<Dictionary> Make(Result<std::shared_ptr<const reader::FileSource>> source) {
    if (!source.Ok()) {
      return source.Error();
    }
    const std::shared_ptr<const reader::FileSource> bytes = std::move(source).Value();
    auto parsed = reader::ParseFile(bytes);
    if (parsed.Ok() ? bytes->Cut() : bytes->CutOrShorter()) {
      return bytes->CutError();
    }
    if (!parsed.Ok()) {
      return parsed.Error();
    }
    const reader::ParsedFile& d = parsed.Value();
    DictionaryInfo info{d.Title(), d.Description(), d.Flags(),   d.IgnoreCase(),
                        d.Gbk(),   d.EntryCount(),  d.FileSize()};
    const std::uint32_t first = HoldsInformation(d) ? 1 : 0;
    if (bytes->Cut()) {
      return bytes->CutError();
    }
    return Dictionary(
        std::make_unique<Impl>(Impl{std::move(parsed).Value(), std::move(info), first}));
  }
};

Dictionary::Dictionary(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

Result<Dictionary> Dictionary::Open(const std::string& path, FileAccess access) {
  return Impl::Make(reader::FileSource::Open(path, access, CheckStreamSoFar));
}

Result<Dictionary> Dictionary::FromBytes(std::span<const std::uint8_t> bytes) {
  return Impl::Make(reader::FileSource::Over(bytes));
}

const DictionaryInfo& Dictionary::Info() const {
  return impl->info;
}
std::uint32_t Dictionary::EntryCount() const {
  return impl->info.entryCount;
}
bool Dictionary::InMemory() const {
  return impl->file.Source().Memory() != nullptr || impl->info.fileSize == 0;
}

Result<Dictionary> Dictionary::Mapped() const {
  if (InMemory()) {
    return Dictionary(std::make_unique<Impl>(*impl));
  }
  auto mapped = impl->file.Source().Mapped();
  if (!mapped.Ok()) {
    return mapped.Error();
  }
  return Dictionary(std::make_unique<Impl>(
      Impl{impl->file.ReadThrough(std::move(mapped).Value()), impl->info, impl->first}));
}

IndexRange Dictionary::All() const {
  return {impl->first, EntryCount()};
}

std::optional<std::uint32_t> Dictionary::InformationEntry() const {
  if (impl->first == 0) {
    return std::nullopt;
  }
  return 0;
}

Result<std::vector<Match>> Dictionary::Find(std::string_view word) const {
  auto found = Guarded(impl->file.Source(), reader::FindHomographs(impl->file, word));
  if (found.Ok()) {
    std::erase_if(found.Value(), [&](const Match& match) { return match.index < impl->first; });
  }
  return found;
}

Result<std::uint32_t> Dictionary::LowerBound(std::string_view key) const {
  auto bound = Guarded(impl->file.Source(), reader::LowerBound(impl->file, key));
  if (bound.Ok()) {
    bound.Value() = std::max(bound.Value(), impl->first);
  }
  return bound;
}

Result<IndexRange> Dictionary::FindPrefix(std::string_view prefix) const {
  return FindPrefix(prefix, All());
}

Result<IndexRange> Dictionary::FindPrefix(std::string_view prefix, IndexRange within) const {
  auto range = Guarded(impl->file.Source(),
                       reader::PrefixRange(impl->file, prefix, Within(within, impl->first)));
  if (range.Ok()) {
    range.Value() = Within(range.Value(), impl->first);
  }
  return range;
}

Result<std::string> Dictionary::ReadHeadword(std::uint32_t index) const {
  std::string headword;
  if (auto read = impl->file.ReadHeadword(index, headword); !read.Ok()) {
    return Guarded<std::string>(impl->file.Source(), read.Error());
  }
  return Guarded<std::string>(impl->file.Source(), std::move(headword));
}

Result<bool> Dictionary::ReadHeadwordStart(std::uint32_t index, std::size_t maxBytes,
                                           std::string& out) const {
  return Guarded(impl->file.Source(),
                 impl->file.ReadHeadwordStart(index, std::max<std::size_t>(maxBytes, 1), out));
}

Result<Entry> Dictionary::ReadEntry(std::uint32_t index) const {
  return Guarded(impl->file.Source(), impl->file.ReadEntry(index));
}

Result<EntryView> Dictionary::ReadEntry(std::uint32_t index, std::string& buffer) const {
  BufferSink sink(buffer);
  auto streamed = impl->file.StreamEntry(index, sink);
  if (!streamed.Ok()) {
    return Guarded<EntryView>(impl->file.Source(), streamed.Error());
  }
  const std::string_view all(buffer);
  return Guarded<EntryView>(impl->file.Source(), EntryView{all.substr(0, sink.headwordBytes),
                                                           all.substr(sink.headwordBytes)});
}

Result<std::uint32_t> Dictionary::ForEachRaw(IndexRange range, RawVisitor visit,
                                             void* context) const {
  range = Within(range, impl->first);
  const reader::ParsedFile& file = impl->file;
  const std::uint8_t* const memory = file.Source().Memory();
  std::string buffer;
  std::unique_ptr<char[]> runBuffer;
  std::size_t runBufferBytes = 0;
  std::vector<reader::BatchEntry> batch;
  std::uint32_t visited = 0;
  // Visits one decoded entry; false when the visitor has had enough. No entry decoded from
  // the zeros of a file cut short under its mapping reaches the visitor.
  auto show = [&](std::uint32_t index, const EntryView& entry) {
    if (file.Source().Cut()) {
      return false;
    }
    ++visited;
    return visit(context, index, entry);
  };
  for (std::uint32_t index = range.begin; index < range.end;) {
    if (memory != nullptr) {
      // The next entries that lie in order and are not long, decoded as two runs side by side.
      batch.clear();
      std::size_t coded = 0;
      std::size_t room = 0;
      for (std::uint32_t at = index; at < range.end && batch.size() < BATCH_ENTRIES; ++at) {
        auto span = file.Locate(at);
        if (!span.Ok()) {
          break;
        }
        const std::uint64_t size = span.Value().end - span.Value().start;
        if (size > reader::BATCH_ENTRY_MAX_BYTES || coded + size > BATCH_CODED_BYTES) {
          break;
        }
        batch.push_back(
            {memory + span.Value().start, memory + span.Value().end, memory + file.FileSize()});
        coded += size;
        room += reader::BatchOutputRoom(size);
      }
      if (batch.size() >= 2) {
        if (room > runBufferBytes) {
          runBuffer = std::make_unique_for_overwrite<char[]>(room);
          runBufferBytes = room;
        }
        std::size_t half = 0;  // the first run: about half the coded bytes
        for (std::size_t first = 0; half + 1 < batch.size() && 2 * first < coded; ++half) {
          first += static_cast<std::size_t>(batch[half].end - batch[half].begin);
        }
        char* out = runBuffer.get();
        for (reader::BatchEntry& entry : batch) {
          entry.out = out;
          out += reader::BatchOutputRoom(static_cast<std::size_t>(entry.end - entry.begin));
        }
        const std::span<reader::BatchEntry> all(batch);
        reader::DecodeBatch(file.Windows(), all.first(half), all.subspan(half));
        for (std::size_t k = 0; k < batch.size(); ++k) {
          const std::uint32_t at = index + static_cast<std::uint32_t>(k);
          EntryView view;
          if (batch[k].fault == reader::EntryFault::None) {
            const std::string_view text(batch[k].out, batch[k].totalBytes);
            view = {text.substr(0, batch[k].headwordBytes), text.substr(batch[k].headwordBytes)};
          } else {
            auto checked = ReadEntry(at, buffer);  // says what is wrong
            if (!checked.Ok()) {
              return Guarded<std::uint32_t>(file.Source(), checked.Error());
            }
            view = checked.Value();
          }
          if (!show(at, view)) {
            return Guarded<std::uint32_t>(file.Source(), visited);
          }
        }
        index += static_cast<std::uint32_t>(batch.size());
        continue;
      }
    }
    auto entry = ReadEntry(index, buffer);
    if (!entry.Ok()) {
      return Guarded<std::uint32_t>(file.Source(), entry.Error());
    }
    if (!show(index, entry.Value())) {
      return Guarded<std::uint32_t>(file.Source(), visited);
    }
    ++index;
  }
  return Guarded<std::uint32_t>(file.Source(), visited);
}

Result<std::uint32_t> Dictionary::ForEachHeadwordRaw(IndexRange range, RawHeadwordVisitor visit,
                                                     void* context) const {
  return Guarded(impl->file.Source(),
                 reader::ForEachHeadword(impl->file, Within(range, impl->first), visit, context));
}

Result<StreamedEntry> Dictionary::StreamEntry(std::uint32_t index, EntrySink& sink) const {
  return Guarded(impl->file.Source(), impl->file.StreamEntry(index, sink));
}

struct EntryCursor::Impl {
  reader::ParsedFile file;  // a copy: it shares the file and its decode table
  std::uint32_t index;
  reader::EntryStepper stepper;
  EntryPart part = EntryPart::Headword;
};

EntryCursor::EntryCursor(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
EntryCursor::EntryCursor(EntryCursor&&) noexcept = default;
EntryCursor& EntryCursor::operator=(EntryCursor&&) noexcept = default;
EntryCursor::~EntryCursor() = default;

Result<std::size_t> EntryCursor::Next(std::string& out, std::size_t most) {
  const reader::ParsedFile& file = impl->file;
  auto next = impl->stepper.Next(file.Table(), file.Source(), out, std::max<std::size_t>(most, 1),
                                 impl->part);
  if (!next.Ok()) {
    return Guarded<std::size_t>(file.Source(), reader::NameEntry(impl->index, next.Error()));
  }
  return Guarded(file.Source(), std::move(next));
}

EntryPart EntryCursor::Part() const {
  return impl->part;
}

Result<EntryCursor> Dictionary::Cursor(std::uint32_t index) const {
  auto span = impl->file.Locate(index);
  if (!span.Ok()) {
    return Guarded<EntryCursor>(impl->file.Source(), span.Error());
  }
  return EntryCursor(std::make_unique<EntryCursor::Impl>(
      EntryCursor::Impl{impl->file, index, reader::EntryStepper(span.Value())}));
}

Result<VerifySummary> Dictionary::Verify() const {
  return Guarded(impl->file.Source(), reader::VerifyDictionary(impl->file));
}

int Dictionary::Compare(std::string_view a, std::string_view b) const {
  return CompareHeadwords(a, b, impl->info.ignoreCase);
}

}  // namespace quillory
