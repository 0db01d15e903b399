// The one reading of homograph copies. The compiler stores the k-th repeat of a headword with k
// spaces appended (the fewest that give a headword not yet present), and nothing else marks a
// copy: a stored headword ending in spaces is a copy only where the headword with one space
// fewer is stored too, and then a copy of that one's headword. So `bank  ` beside `bank ` and
// `bank` is copy 2 of `bank`, while a source headword `zebra ` with no `zebra` is a headword of
// its own (and `zebra  ` beside it its copy 1).
#pragma once

#include <cstdint>
#include <string_view>

namespace quillory {

struct HomographCopy {
  std::string_view headword;  // the headword it is a copy of (itself for copy 0)
  std::uint32_t copy = 0;     // 0: not a copy
};

// What stored is, asking stored(h) whether headword h (a shorter form of it) is in the file, as
// the file tells headwords apart (HeadwordOrder.h). Precondition: stored itself is in the file.
// Cost: one question per trailing space that turns out to be a copy's, plus one; none for a
// headword not ending in a space. A caller whose question can fail answers false and looks at
// its own failure afterwards.
template <class IsStored>
HomographCopy ReadHomographCopy(std::string_view stored, IsStored&& isStored) {
  HomographCopy read{stored, 0};
  while (read.headword.size() > 1 && read.headword.back() == ' ' &&
         isStored(read.headword.substr(0, read.headword.size() - 1))) {
    read.headword.remove_suffix(1);
    ++read.copy;
  }
  return read;
}

}  // namespace quillory
