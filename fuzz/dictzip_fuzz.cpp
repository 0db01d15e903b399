// libFuzzer target: arbitrary bytes as a .dict.dz. Opening and reading every byte, in one
// stretch and in small ones, must be refused with a message or give the same text both ways,
// whose length the header promised; memory stays within the chunk table's bounds.
#include <cstdint>

#include "ImportFuzzSupport.h"
#include "import/DictData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillory;
  const std::string path = quillory::fuzzing::Folder() + "words.dict.dz";
  quillory::fuzzing::WriteFile(path, {reinterpret_cast<const char*>(data), size});
  try {
    DictData text = DictData::Open(path);
    if (text.Size() > (std::uint64_t{1} << 26)) {
      return 0;  // a table of many full chunks: real, but too slow to read through here
    }
    std::string whole;
    text.Read(0, text.Size(), whole, "fuzz");
    std::string piece;
    for (std::uint64_t at = 0; at < text.Size(); at += 4093) {
      const std::uint64_t length = std::min<std::uint64_t>(4093, text.Size() - at);
      text.Read(at, length, piece, "fuzz");
      if (piece != std::string_view(whole).substr(at, length)) {
        std::fprintf(stderr, "a stretch reads otherwise than the whole\n");
        std::abort();
      }
    }
  } catch (const RunFailure&) {
    // refused, with a message
  }
  return 0;
}
