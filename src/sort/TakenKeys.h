// The keys already given to entries, and the making of a headword into a key not yet given
// by appending the fewest spaces. Sameness is the ordering's: bytes, or bytes after folding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sort/EntryStore.h"
#include "sort/HashSlots.h"
#include "sort/KeyHash.h"

namespace quillory {

class TakenKeys {
 public:
  // The keys are those of `store`'s entries as Take announces them. `hash` must agree with
  // SameHeadword; tests pass a poor one to force collisions.
  TakenKeys(const EntryStore& store, bool ignoreCase, KeyHash hash);
  TakenKeys(const EntryStore& store, bool ignoreCase)
      : TakenKeys(store, ignoreCase, ChooseKeyHash(ignoreCase)) {}

  // What MakeFree found, for Take.
  struct FreeKey {
    std::size_t spaces;
    std::uint64_t keyHash;
    std::uint64_t headwordHash;
    std::uint32_t hint;
  };

  // Appends to `headword` the fewest spaces that make it a key not taken.
  FreeKey MakeFree(std::string& headword) const;
  // Records that entry `index` of the store now holds the key MakeFree made.
  void Take(std::uint32_t index, const FreeKey& found);

 private:
  // For a headword that needed spaces: the entry that got its latest copy and how many
  // spaces that copy got. Every count up to that one is taken, and keys are never removed,
  // so the next copy starts trying one beyond it; n copies then cost O(n) probes, not O(n^2).
  struct Hint {
    std::uint32_t entry;
    std::uint32_t spaces;
  };
  std::string_view HeadwordOf(const Hint& hint) const;

  const EntryStore& store;
  bool ignoreCase;
  KeyHash hash;
  HashSlots keys;   // entry indices
  HashSlots hints;  // indices into hintList, found by headword
  std::vector<Hint> hintList;
};

}  // namespace quillory
