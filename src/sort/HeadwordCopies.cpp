#include "sort/HeadwordCopies.h"

#include "format/HeadwordOrder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sort/KeyHash.h"

namespace quillory {
namespace {

// Compared a block at a time: the runs after the copies of one headword can add up to
// gigabytes, which a look at each byte in turn would take seconds over.
bool AllSpaces(std::string_view bytes) {
  static constexpr std::size_t kBlock = 256;
  static constexpr std::array<char, kBlock> kSpaces = [] {
    std::array<char, kBlock> spaces{};
    spaces.fill(' ');
    return spaces;
  }();
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), kBlock);
    if (std::memcmp(bytes.data(), kSpaces.data(), count) != 0) {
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

HeadwordCopies CountCopies(const EntryStore& store, std::string_view headword, bool ignoreCase) {
  HeadwordCopies copies;
  for (std::uint32_t index = 0; index < store.Size(); ++index) {
    if (const auto spaces = SpacesAfterHeadword(store.Key(index), headword, ignoreCase)) {
      ++copies.count;
      copies.mostSpaces = std::max(copies.mostSpaces, *spaces);
    }
  }
  return copies;
}

}  // namespace quillory
