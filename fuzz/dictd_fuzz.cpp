// libFuzzer target: arbitrary bytes as a dictd database, the .index and the .dict split at
// "\n--\n". Every import must be refused or verify.
#include <cstdint>

#include "ImportFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillory;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> pieces = fuzzing::Pieces(input, 2);
  const std::string stem = fuzzing::Folder() + "words";
  fuzzing::WriteFile(stem + ".index", pieces[0]);
  fuzzing::WriteFile(stem + ".dict", pieces[1]);
  try {
    const std::unique_ptr<Importer> importer = OpenDictd(stem, ImportOptions{});
    fuzzing::ImportAndVerify(*importer);
  } catch (const RunFailure&) {
    // refused, with a message
  }
  return 0;
}
