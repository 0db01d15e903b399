#include "sort/KeyHash.h"

#include <algorithm>

#include "format/KeyWords.h"

namespace quillory {
namespace {

constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15;

// The murmur finaliser: every input bit reaches every output bit, which the table needs
// because it takes its bucket from the high bits.
constexpr std::uint64_t Finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCD;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53;
  h ^= h >> 33;
  return h;
}

template <bool FOLD>
std::uint64_t Hash(std::string_view key) {
  std::uint64_t h = key.size() * MULTIPLIER;
  for (std::size_t at = 0; at < key.size(); at += 8) {
    std::uint64_t word = LoadBigEndian(key.data() + at, std::min<std::size_t>(8, key.size() - at));
    if constexpr (FOLD) {
      word = FoldWord(word);
    }
    h = (h ^ word) * MULTIPLIER;
    h ^= h >> 29;
  }
  return Finish(h);
}

}  // namespace

std::uint64_t HashKey(std::string_view key) {
  return Hash<false>(key);
}

std::uint64_t HashFoldedKey(std::string_view key) {
  return Hash<true>(key);
}

}  // namespace quillory
