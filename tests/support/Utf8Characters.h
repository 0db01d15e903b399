// Words as lists of UTF-8 characters, for the tests and benchmarks that misspell them: a
// character left out, added, replaced or swapped with its neighbour.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillory::testing {

// The characters of word: each a lead byte and the continuation bytes after it.
inline std::vector<std::string> Utf8Characters(const std::string& word) {
  std::vector<std::string> characters;
  std::size_t i = 0;
  while (i < word.size()) {
    std::size_t length = 1;
    while (i + length < word.size() &&
           (static_cast<unsigned char>(word[i + length]) & 0xC0) == 0x80)
      ++length;
    characters.push_back(word.substr(i, length));
    i += length;
  }
  return characters;
}

inline std::string JoinCharacters(const std::vector<std::string>& characters) {
  std::string word;
  for (const std::string& c : characters)
    word += c;
  return word;
}

}  // namespace quillory::testing
