// The public Dictionary over the reader's internals.
#include <quillory/reader.h>

#include <optional>

#include "format/HeadwordOrder.h"
#include "reader/Dictionary.h"
#include "reader/DictionarySearch.h"
#include "reader/ReadWholeFile.h"
#include "reader/VerifyDictionary.h"

namespace quillory {
namespace {

ReadError Public(const reader::FormatError& error) {
  ErrorKind kind = ErrorKind::Damaged;
  if (error.message.starts_with("truncated")) {
    kind = ErrorKind::Truncated;
  } else if (error.message.starts_with("not a dictionary") ||
             error.message.starts_with("file of 4 GiB")) {
    kind = ErrorKind::NotADictionary;
  }
  return ReadError{kind, error.message, error.position};
}

}  // namespace

struct Dictionary::Impl {
  std::vector<std::uint8_t> owned;
  std::span<const std::uint8_t> file;
  std::optional<reader::Dictionary> parsed;  // none for the empty dictionary
  DictionaryInfo info;
};

Dictionary::Dictionary(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

Result<Dictionary> Dictionary::Open(const std::string& path, FileAccess) {
  auto bytes = reader::ReadWholeFile(path);
  if (!bytes.Ok()) {
    return ReadError{ErrorKind::System, bytes.Error(), 0};
  }
  auto impl = std::make_unique<Impl>();
  impl->owned = std::move(bytes.Value());
  auto opened = FromBytes(impl->owned);
  if (!opened.Ok()) {
    return opened.Error();
  }
  opened.Value().impl->owned = std::move(impl->owned);
  return opened;
}

Result<Dictionary> Dictionary::FromBytes(std::span<const std::uint8_t> bytes) {
  auto impl = std::make_unique<Impl>();
  impl->file = bytes;
  if (!bytes.empty()) {
    auto parsed = reader::ParseDictionary(bytes);
    if (!parsed.Ok()) {
      return Public(parsed.Error());
    }
    impl->parsed = std::move(parsed.Value());
    const reader::Dictionary& d = *impl->parsed;
    impl->info = {d.Title(), d.Description(), d.Flags(),   d.IgnoreCase(),
                  d.Gbk(),   d.EntryCount(),  d.FileSize()};
  }
  return Dictionary(std::move(impl));
}

const DictionaryInfo& Dictionary::Info() const {
  return impl->info;
}
std::uint32_t Dictionary::EntryCount() const {
  return impl->info.entryCount;
}
bool Dictionary::InMemory() const {
  return true;
}

Result<std::vector<Match>> Dictionary::Find(std::string_view word) const {
  if (!impl->parsed)
    return std::vector<Match>{};
  auto found = reader::FindHomographs(*impl->parsed, word);
  if (!found.Ok())
    return Public(found.Error());
  std::vector<Match> matches;
  for (std::uint32_t k = 0; k < found.Value().size(); ++k) {
    matches.push_back(Match{found.Value()[k], k});
  }
  return matches;
}

Result<std::uint32_t> Dictionary::LowerBound(std::string_view key) const {
  if (!impl->parsed)
    return std::uint32_t{0};
  auto found = reader::LowerBound(*impl->parsed, key);
  if (!found.Ok())
    return Public(found.Error());
  return found.Value();
}

Result<IndexRange> Dictionary::FindPrefix(std::string_view prefix) const {
  if (!impl->parsed)
    return IndexRange{};
  auto found = reader::PrefixRange(*impl->parsed, prefix);
  if (!found.Ok())
    return Public(found.Error());
  return IndexRange{found.Value().begin, found.Value().end};
}

Result<std::string> Dictionary::ReadHeadword(std::uint32_t index) const {
  auto entry = ReadEntry(index);
  if (!entry.Ok())
    return entry.Error();
  return std::move(entry.Value().headword);
}

Result<Entry> Dictionary::ReadEntry(std::uint32_t index) const {
  auto entry = impl->parsed->ReadEntry(index);
  if (!entry.Ok())
    return Public(entry.Error());
  return Entry{std::move(entry.Value().headword), std::move(entry.Value().definition)};
}

Result<EntryView> Dictionary::ReadEntry(std::uint32_t index, std::string& buffer) const {
  auto entry = ReadEntry(index);
  if (!entry.Ok())
    return entry.Error();
  buffer = entry.Value().headword + entry.Value().definition;
  const std::string_view all(buffer);
  return EntryView{all.substr(0, entry.Value().headword.size()),
                   all.substr(entry.Value().headword.size())};
}

Result<StreamedEntry> Dictionary::StreamEntry(std::uint32_t index, EntrySink& sink) const {
  auto entry = ReadEntry(index);
  if (!entry.Ok())
    return entry.Error();
  StreamedEntry streamed;
  streamed.stopped = !sink.Write(EntryPart::Headword, entry.Value().headword) ||
                     !sink.Write(EntryPart::Definition, entry.Value().definition);
  streamed.headwordBytes = entry.Value().headword.size();
  streamed.definitionBytes = entry.Value().definition.size();
  return streamed;
}

Result<VerifySummary> Dictionary::Verify() const {
  if (!impl->parsed)
    return VerifySummary{};
  auto summary = reader::VerifyDictionary(impl->file);
  if (!summary.Ok())
    return Public(summary.Error());
  return VerifySummary{summary.Value().entryCount, summary.Value().decodedBytes,
                       summary.Value().entryDataBytes};
}

int Dictionary::Compare(std::string_view a, std::string_view b) const {
  return CompareHeadwords(a, b, impl->info.ignoreCase);
}

}  // namespace quillory
