// libFuzzer target: arbitrary bytes as a dictionary file, through the public reader API, read
// in place from an exactly-sized copy (so any read past the end lands outside the allocation)
// and from a file, mapped and with pread. When opening passes, every entry is decoded, the
// lookups, prefix searches and the full check run; none may crash or read outside the file,
// and every refusal must point inside it. All three ways must answer alike, damage included:
// the bytes in memory take faster paths (a search cache, a multi-symbol decoder) that must
// not change an answer, an error or its position.
#include <quillory/reader.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quillory;

// Appends what a call answered to a transcript, after checking that a refusal points inside
// the file.
class Transcript {
 public:
  explicit Transcript(std::size_t size) : size(size) {}

  void Add(const ReadError& error) {
    if (error.kind != ErrorKind::System && error.position > size)
      std::abort();
    text += "error " + error.Describe() + "\n";
  }

  template <class T>
  void Add(const Result<T>& result, auto&& describe) {
    if (result.Ok())
      text += describe(result.Value()) + "\n";
    else
      Add(result.Error());
  }

  std::string text;

 private:
  std::size_t size;
};

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

std::string Exercise(const Result<Dictionary>& opened, std::size_t size) {
  Transcript transcript(size);
  if (!opened.Ok()) {
    transcript.Add(opened.Error());
    return transcript.text;
  }
  const Dictionary& dictionary = opened.Value();
  std::vector<std::string> words;
  std::string buffer;
  // Decoding is linear in the entry bytes; the cap only keeps each input quick.
  for (std::uint32_t i = 0; i < dictionary.EntryCount() && i < 4096; ++i) {
    auto entry = dictionary.ReadEntry(i, buffer);
    transcript.Add(entry, [](const EntryView& view) {
      return std::string(view.headword) + "|" + std::string(view.definition);
    });
    if (entry.Ok() && words.size() < 8)
      words.emplace_back(entry.Value().headword);
    transcript.Add(dictionary.ReadHeadword(i),
                   [](const std::string& headword) { return headword; });
  }
  std::string headwords;
  transcript.Add(dictionary.ForEachHeadword(dictionary.All(),
                                            [&](std::uint32_t index, std::string_view headword) {
                                              headwords += std::string(headword) + "|";
                                              return index < 4096;
                                            }),
                 [&](std::uint32_t visited) { return Number(visited) + " " + headwords; });
  words.push_back("");
  words.push_back("a");
  for (const std::string& word : words) {
    transcript.Add(dictionary.LowerBound(word), Number);
    transcript.Add(dictionary.Find(word), [](const std::vector<Match>& matches) {
      std::string found;
      for (const Match& match : matches)
        found += Number(match.index) + "/" + Number(match.copy) + " ";
      return found;
    });
    transcript.Add(dictionary.FindPrefix(word.substr(0, 1)), [](const IndexRange& range) {
      return Number(range.begin) + "-" + Number(range.end);
    });
  }
  transcript.Add(dictionary.Verify(), [](const VerifySummary& summary) {
    return Number(summary.entryCount) + " " + Number(summary.decodedBytes) + " " +
           Number(summary.entryDataBytes);
  });
  return transcript.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::string inMemory = Exercise(Dictionary::FromBytes(bytes), size);

  // The same bytes as a file: an anonymous one in memory, opened by its name under /proc.
  const int file = memfd_create("dictionary", MFD_CLOEXEC);
  if (file < 0)
    return 0;
  if (size == 0 || write(file, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    const std::string mapped = Exercise(Dictionary::Open(path, FileAccess::Map), size);
    const std::string read = Exercise(Dictionary::Open(path, FileAccess::Pread), size);
    if (mapped != inMemory || read != inMemory)
      std::abort();
  }
  close(file);
  return 0;
}
