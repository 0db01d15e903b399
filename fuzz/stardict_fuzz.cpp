// libFuzzer target: arbitrary bytes as a StarDict dictionary. The input is the .idx, the .dict
// and the .syn, split at "\n--\n"; its first byte chooses the sametypesequence and the offset
// width. The .ifo is written to match the index (its size, and the entry count the index
// would have), so that damage deeper in is reached. Every import must be refused or verify.
#include <cstdint>

#include "ImportFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillory;
  if (size == 0) {
    return 0;
  }
  static const char* const TYPES[] = {"", "m", "h", "x", "g", "tm", "mW", "Pm"};
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string_view> pieces = fuzzing::Pieces(input, 3);
  const bool wide = (data[0] & 8) != 0;
  const std::string stem = fuzzing::Folder() + "words";
  // Entries as a reader that trusts the format counts them.
  std::size_t entries = 0;
  for (std::size_t at = 0; at < pieces[0].size(); ++entries) {
    const std::size_t zero = pieces[0].find('\0', at);
    if (zero == std::string_view::npos) {
      break;
    }
    at = zero + 1 + (wide ? 12 : 8);
  }
  std::string ifo = "StarDict's dict ifo file\nversion=" + std::string(wide ? "3.0.0" : "2.4.2") +
                    "\nwordcount=" + std::to_string(entries) +
                    "\nidxfilesize=" + std::to_string(pieces[0].size()) + "\nbookname=fuzz\n";
  if (wide) {
    ifo += "idxoffsetbits=64\n";
  }
  if (*TYPES[data[0] & 7] != '\0') {
    ifo += "sametypesequence=" + std::string(TYPES[data[0] & 7]) + "\n";
  }
  fuzzing::WriteFile(stem + ".ifo", ifo);
  fuzzing::WriteFile(stem + ".idx", pieces[0]);
  fuzzing::WriteFile(stem + ".dict", pieces[1]);
  fuzzing::WriteFile(stem + ".syn", pieces[2]);
  try {
    ImportOptions options;
    options.keepMarkup = (data[0] & 16) != 0;
    const std::unique_ptr<Importer> importer = OpenStarDict(stem, options);
    fuzzing::ImportAndVerify(*importer);
  } catch (const RunFailure&) {
    // refused, with a message
  }
  return 0;
}
