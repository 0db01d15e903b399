// Small dictionaries made in memory for the search tests, compiled by the plain compiler.
#pragma once

#include <quillory/reader.h>
#include <quillory/search.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillory::search::testing {

inline constexpr std::uint32_t IGNORE_CASE = 0x1;
inline constexpr std::uint32_t GBK = 0x100;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A dictionary over its own bytes (held here, as FromBytes needs).
class MadeDictionary {
 public:
  // pairs are source lines as written (bytes in the dictionary's encoding).
  MadeDictionary(const Pairs& pairs, std::uint32_t flags);
  const Dictionary& Get() const { return *dictionary; }

 private:
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<Dictionary> dictionary;
};

// UTF-8 to GBK for writing sources (the test's own iconv call).
std::string ToGbkForTest(const std::string& utf8);

}  // namespace quillory::search::testing
