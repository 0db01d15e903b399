// libFuzzer target: arbitrary bytes as a dictionary file. When the structure passes, every
// entry is decoded and the lookup and verify paths run; none may crash or read outside.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reader/Dictionary.h"
#include "reader/DictionarySearch.h"
#include "reader/VerifyDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillory::reader;
  // An exactly-sized copy, so any read past the end lands outside the allocation.
  const std::vector<std::uint8_t> file(data, data + size);
  auto parsed = ParseDictionary(file);
  (void)VerifyDictionary(file);
  if (!parsed.Ok()) {
    return 0;
  }
  const Dictionary& dictionary = parsed.Value();
  std::vector<std::string> headwords;
  // Decoding is linear in the entry bytes; the cap only keeps each input quick.
  for (std::uint32_t i = 0; i < dictionary.EntryCount() && i < 4096; ++i) {
    auto entry = dictionary.ReadEntry(i);
    if (entry.Ok() && headwords.size() < 8) {
      headwords.push_back(entry.Value().headword);
    }
  }
  headwords.push_back("");
  headwords.push_back("a");
  for (const std::string& word : headwords) {
    (void)LowerBound(dictionary, word);
    (void)FindHomographs(dictionary, word);
    (void)PrefixRange(dictionary, word.substr(0, 1));
  }
  return 0;
}
