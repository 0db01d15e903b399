// The public Dictionary: a thin layer over the reader's internals, which already speak in the
// public error and entry types.
#include <quillory/reader.h>

#include "format/HeadwordOrder.h"
#include "reader/Dictionary.h"
#include "reader/DictionarySearch.h"
#include "reader/FileSource.h"
#include "reader/PairDecoder.h"
#include "reader/VerifyDictionary.h"

namespace quillory {
namespace {

template <class T>
Result<T> Public(reader::Outcome<T> outcome) {
  if (!outcome.Ok()) {
    return outcome.Error();
  }
  return std::move(outcome).Value();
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

}  // namespace

struct Dictionary::Impl {
  reader::Dictionary dictionary;
  DictionaryInfo info;

  // A member, so it may use Dictionary's private constructor.
  static Result<Dictionary> Make(
      reader::Outcome<std::shared_ptr<const reader::FileSource>> source) {
    if (!source.Ok()) {
      return source.Error();
    }
    auto parsed = reader::ParseDictionary(std::move(source).Value());
    if (!parsed.Ok()) {
      return parsed.Error();
    }
    const reader::Dictionary& d = parsed.Value();
    DictionaryInfo info{d.Title(), d.Description(), d.Flags(),   d.IgnoreCase(),
                        d.Gbk(),   d.EntryCount(),  d.FileSize()};
    return Dictionary(std::make_unique<Impl>(Impl{std::move(parsed).Value(), std::move(info)}));
  }
};

Dictionary::Dictionary(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

Result<Dictionary> Dictionary::Open(const std::string& path, FileAccess access) {
  return Impl::Make(reader::FileSource::Open(path, access));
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
  return impl->dictionary.Source().Memory() != nullptr || impl->info.fileSize == 0;
}

Result<std::vector<Match>> Dictionary::Find(std::string_view word) const {
  return Public(reader::FindHomographs(impl->dictionary, word));
}

Result<std::uint32_t> Dictionary::LowerBound(std::string_view key) const {
  return Public(reader::LowerBound(impl->dictionary, key));
}

Result<IndexRange> Dictionary::FindPrefix(std::string_view prefix) const {
  return Public(reader::PrefixRange(impl->dictionary, prefix));
}

Result<IndexRange> Dictionary::FindPrefix(std::string_view prefix, IndexRange within) const {
  return Public(reader::PrefixRange(impl->dictionary, prefix, within));
}

Result<std::string> Dictionary::ReadHeadword(std::uint32_t index) const {
  std::string headword;
  if (auto error = impl->dictionary.ReadHeadword(index, headword)) {
    return *error;
  }
  return headword;
}

Result<Entry> Dictionary::ReadEntry(std::uint32_t index) const {
  return Public(impl->dictionary.ReadEntry(index));
}

Result<EntryView> Dictionary::ReadEntry(std::uint32_t index, std::string& buffer) const {
  BufferSink sink(buffer);
  auto streamed = impl->dictionary.StreamEntry(index, sink);
  if (!streamed.Ok()) {
    return streamed.Error();
  }
  const std::string_view all(buffer);
  return EntryView{all.substr(0, sink.headwordBytes), all.substr(sink.headwordBytes)};
}

Result<std::uint32_t> Dictionary::VisitEntries(IndexRange range, RawVisitor visit,
                                               void* context) const {
  const reader::Dictionary& dictionary = impl->dictionary;
  const std::uint8_t* const memory = dictionary.Source().Memory();
  std::string buffer;
  std::unique_ptr<char[]> pairBuffer;
  std::uint32_t visited = 0;
  // Visits one decoded entry; false when the visitor has had enough.
  auto show = [&](std::uint32_t index, const EntryView& entry) {
    ++visited;
    return visit(context, index, entry);
  };
  auto fits = [](const reader::EntrySpan& span) {
    return span.end - span.start <= reader::PAIR_INPUT_BYTES;
  };
  for (std::uint32_t index = range.begin; index < range.end;) {
    if (memory != nullptr && index + 1 < range.end && index + 1 < EntryCount()) {
      auto first = dictionary.Locate(index);
      auto second = dictionary.Locate(index + 1);
      if (first.Ok() && second.Ok() && fits(first.Value()) && fits(second.Value())) {
        if (!pairBuffer) {
          pairBuffer = std::make_unique_for_overwrite<char[]>(2 * reader::PAIR_OUTPUT_BYTES);
        }
        reader::WholeEntry pair[2];
        for (std::size_t k = 0; k < 2; ++k) {
          const reader::EntrySpan& span = (k == 0 ? first : second).Value();
          pair[k].begin = memory + span.start;
          pair[k].end = memory + span.end;
          pair[k].limit = memory + dictionary.FileSize();
          pair[k].out = pairBuffer.get() + k * reader::PAIR_OUTPUT_BYTES;
        }
        reader::DecodeWholePair(dictionary.Windows(), pair[0], pair[1]);
        for (std::size_t k = 0; k < 2; ++k) {
          const std::uint32_t at = index + static_cast<std::uint32_t>(k);
          EntryView view;
          if (pair[k].sound) {
            const std::string_view text(pair[k].out, pair[k].totalBytes);
            view = {text.substr(0, pair[k].headwordBytes), text.substr(pair[k].headwordBytes)};
          } else {
            auto checked = ReadEntry(at, buffer);  // says what is wrong
            if (!checked.Ok()) {
              return checked.Error();
            }
            view = checked.Value();
          }
          if (!show(at, view)) {
            return visited;
          }
        }
        index += 2;
        continue;
      }
    }
    auto entry = ReadEntry(index, buffer);
    if (!entry.Ok()) {
      return entry.Error();
    }
    if (!show(index, entry.Value())) {
      return visited;
    }
    ++index;
  }
  return visited;
}

Result<StreamedEntry> Dictionary::StreamEntry(std::uint32_t index, EntrySink& sink) const {
  return Public(impl->dictionary.StreamEntry(index, sink));
}

Result<VerifySummary> Dictionary::Verify() const {
  return Public(reader::VerifyDictionary(impl->dictionary));
}

int Dictionary::Compare(std::string_view a, std::string_view b) const {
  return CompareHeadwords(a, b, impl->info.ignoreCase);
}

}  // namespace quillory
