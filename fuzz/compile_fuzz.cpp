// libFuzzer target: arbitrary bytes as a dictionary source (the first byte chooses the
// options). Every compile must succeed and give, byte for byte, the file that the plain models
// make (lines split a byte at a time, the ordered map with the predicate, one bit per call);
// and every file must pass the reader's full verification with the options in its header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "format/DictionaryFormat.h"
#include "job/CompileSource.h"
#include "reader/ParsedFile.h"
#include "reader/VerifyDictionary.h"
#include "support/PlainCompile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillory;
  if (size == 0) {
    return 0;
  }
  const std::uint32_t flags =
      ((data[0] & 1) != 0 ? FLAG_IGNORE_CASE : 0) | ((data[0] & 2) != 0 ? FLAG_GBK : 0);
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  // A source without entries gives the 0-byte file, which must verify too.
  const std::vector<std::uint8_t> file = CompileSource(source, flags);
  if (file != testing::PlainCompileSource(source, flags)) {
    std::fprintf(stderr, "the compiler and the plain models give different files\n");
    std::abort();
  }
  const auto verified = reader::VerifyDictionary(file);
  if (!verified.Ok()) {
    std::fprintf(stderr, "compiled file fails verification: %s\n",
                 verified.Error().Describe().c_str());
    std::abort();
  }
  const auto parsed = reader::ParseFile(file);
  // The 0-byte file has no header to record the options in.
  if (!parsed.Ok() || (!file.empty() && parsed.Value().Flags() != flags)) {
    std::fprintf(stderr, "compiled file does not record its options\n");
    std::abort();
  }
  return 0;
}
