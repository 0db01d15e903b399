// Hashing of keys and the sameness it agrees with: byte equality, or equality after folding
// ASCII capitals, which is exactly "neither orders before the other" under HeadwordLess.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillory {

using KeyHash = std::uint64_t (*)(std::string_view key);

std::uint64_t HashKey(std::string_view key);
std::uint64_t HashFoldedKey(std::string_view key);

bool SameKey(std::string_view a, std::string_view b, bool ignoreCase);

inline KeyHash ChooseKeyHash(bool ignoreCase) { return ignoreCase ? HashFoldedKey : HashKey; }

}  // namespace quillory
