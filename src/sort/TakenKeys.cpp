/*
 * Finds the fewest spaces that turn a headword into a key no entry holds yet. MakeFree searches
 * and changes only the caller's string; Take then records the result, and later lookups read that
 * key back from the store by its index.
 */
#include "sort/TakenKeys.h"

#include "format/HeadwordOrder.h"

namespace quillory {

TakenKeys::TakenKeys(const EntryStore& store, bool ignoreCase, KeyHash hash)
    : store(store), ignoreCase(ignoreCase), hash(hash) {}

std::string_view TakenKeys::HeadwordOf(const Hint& hint) const {
  const std::string_view key = store.Key(hint.entry);
  return key.substr(0, key.size() - hint.spaces);
}

TakenKeys::FreeKey TakenKeys::MakeFree(std::string& headword) const {
  const std::size_t headwordLength = headword.size();
  const std::uint64_t headwordHash = hash(headword);
  const std::uint32_t hint = hints.Find(headwordHash, [&](std::uint32_t at) {
    return SameHeadword(HeadwordOf(hintList[at]), headword, ignoreCase);
  });
  if (hint != HashSlots::kNone) {
    // After a latest copy with 2 spaces the search starts at 3; the loop below still probes, as a
    // headword that itself ends in spaces may hold that key.
    headword.append(std::size_t{hintList[hint].spaces} + 1, ' ');
  }
  std::uint64_t keyHash = headword.size() == headwordLength ? headwordHash : hash(headword);
  const auto taken = [&](std::uint32_t entry) {
    return SameHeadword(store.Key(entry), headword, ignoreCase);
  };
  while (keys.Find(keyHash, taken) != HashSlots::kNone) {
    headword.push_back(' ');
    keyHash = hash(headword);
  }
  return {headword.size() - headwordLength, keyHash, headwordHash, hint};
}

void TakenKeys::Take(std::uint32_t index, const FreeKey& found) {
  keys.Insert(found.keyHash, index);
  if (found.spaces == 0) {
    return;
  }
  const Hint latest{index, static_cast<std::uint32_t>(found.spaces)};
  if (found.hint == HashSlots::kNone) {
    hintList.push_back(latest);
    hints.Insert(found.headwordHash, static_cast<std::uint32_t>(hintList.size() - 1));
  } else {
    // Overwriting in place keeps the index in hints valid, since the new copy's headword is the
    // same under SameHeadword.
    hintList[found.hint] = latest;
  }
}

}  // namespace quillory
