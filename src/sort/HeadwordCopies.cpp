#include "sort/HeadwordCopies.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "format/HeadwordOrder.h"
#include "sort/KeyHash.h"

namespace quillory {
namespace {

// Compared a block at a time: the runs after the copies of one headword can add up to
// gigabytes, which a look at each byte in turn would take seconds over.
bool AllSpaces(std::string_view bytes) {
  static constexpr std::size_t BLOCK = 256;
  static constexpr std::array<char, BLOCK> SPACES = [] {
    std::array<char, BLOCK> spaces{};
    spaces.fill(' ');
    return spaces;
  }();
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), BLOCK);
    if (std::memcmp(bytes.data(), SPACES.data(), count) != 0) {
      return false;
    }
    bytes.remove_prefix(count);
  }
  return true;
}

}  // namespace

std::optional<std::size_t> SpacesAfterHeadword(std::string_view key, std::string_view headword,
                                               bool ignoreCase) {
  if (key.size() < headword.size() ||
      !SameHeadword(key.substr(0, headword.size()), headword, ignoreCase) ||
      !AllSpaces(key.substr(headword.size()))) {
    return std::nullopt;
  }
  return key.size() - headword.size();
}

std::optional<std::uint64_t> SpacesAfterHeadword(SpacedKey key, std::string_view headword,
                                                 bool ignoreCase) {
  if (key.key.size() >= headword.size()) {
    const auto own = SpacesAfterHeadword(key.key, headword, ignoreCase);
    return own ? std::optional<std::uint64_t>(*own + key.spaces) : std::nullopt;
  }
  // The key is shorter: its bytes begin the headword, and its appended spaces must go on
  // with the headword's own trailing spaces and beyond.
  const std::size_t rest = headword.size() - key.key.size();
  if (key.spaces < rest || !SameHeadword(key.key, headword.substr(0, key.key.size()), ignoreCase) ||
      !AllSpaces(headword.substr(key.key.size()))) {
    return std::nullopt;
  }
  return key.spaces - rest;
}

void CountCopy(HeadwordCopies& copies, SpacedKey key, std::string_view headword, bool ignoreCase) {
  if (const auto spaces = SpacesAfterHeadword(key, headword, ignoreCase)) {
    ++copies.count;
    copies.mostSpaces = std::max(copies.mostSpaces, *spaces);
  }
}

}  // namespace quillory
