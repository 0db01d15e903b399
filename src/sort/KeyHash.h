// Hashing of keys that agrees with SameHeadword: keys that are the same headword under the
// chosen ordering hash alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillory {

using KeyHash = std::uint64_t (*)(std::string_view key);

std::uint64_t HashKey(std::string_view key);
std::uint64_t HashFoldedKey(std::string_view key);

inline KeyHash ChooseKeyHash(bool ignoreCase) {
  return ignoreCase ? HashFoldedKey : HashKey;
}

}  // namespace quillory
