// libFuzzer target: arbitrary bytes as a dictionary file, through the public reader API, read
// in place from an exactly-sized copy (so any read past the end lands outside the allocation)
// and from a file, mapped and with pread. When opening passes, every entry is decoded, the
// lookups, prefix searches and the full check run; none may crash or read outside the file,
// and every refusal must point inside it.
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

void Check(const ReadError& error, std::size_t size) {
  if (error.kind != ErrorKind::System && error.position > size)
    std::abort();
}

template <class T>
void Check(const Result<T>& result, std::size_t size) {
  if (!result.Ok())
    Check(result.Error(), size);
}

void Exercise(const Result<Dictionary>& opened, std::size_t size) {
  if (!opened.Ok()) {
    Check(opened.Error(), size);
    return;
  }
  const Dictionary& dictionary = opened.Value();
  std::vector<std::string> words;
  std::string buffer;
  // Decoding is linear in the entry bytes; the cap only keeps each input quick.
  for (std::uint32_t i = 0; i < dictionary.EntryCount() && i < 4096; ++i) {
    auto entry = dictionary.ReadEntry(i, buffer);
    Check(entry, size);
    if (entry.Ok() && words.size() < 8)
      words.emplace_back(entry.Value().headword);
    Check(dictionary.ReadHeadword(i), size);
  }
  words.push_back("");
  words.push_back("a");
  for (const std::string& word : words) {
    Check(dictionary.LowerBound(word), size);
    Check(dictionary.Find(word), size);
    Check(dictionary.FindPrefix(word.substr(0, 1)), size);
  }
  Check(dictionary.Verify(), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  Exercise(Dictionary::FromBytes(bytes), size);

  // The same bytes as a file: an anonymous one in memory, opened by its name under /proc.
  const int file = memfd_create("dictionary", MFD_CLOEXEC);
  if (file < 0)
    return 0;
  if (size == 0 || write(file, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    Exercise(Dictionary::Open(path, FileAccess::Map), size);
    Exercise(Dictionary::Open(path, FileAccess::Pread), size);
  }
  close(file);
  return 0;
}
