/*
 * Works out a stored headword's copy number by looking up shorter spellings in the dictionary, and
 * turns such numbers into label text.
 */
#include <quillory/search.h>

#include <optional>
#include <string>

#include "format/HomographCopies.h"

namespace quillory::search {

Result<std::uint32_t> CopyNumber(const Dictionary& dictionary, std::string_view stored) {
  std::optional<ReadError> failure;
  const HomographCopy read = ReadHomographCopy(stored, [&](std::string_view shorter) {
    auto found = dictionary.Find(shorter);
    if (!found.Ok())
      failure = found.Error();
    return found.Ok() && !found.Value().empty();
  });
  // A failed lookup answered "not found" above, so the number may be wrong and the error replaces
  // it.
  if (failure)
    return *failure;
  return read.copy;
}

// 2 gives " (copy 2)"; 0 gives nothing.
std::string CopyLabel(std::uint32_t copy) {
  return copy == 0 ? std::string() : " (copy " + std::to_string(copy) + ")";
}

std::string HomographLabel(std::string_view headword, std::uint32_t copy) {
  return std::string(headword) + CopyLabel(copy);
}

}  // namespace quillory::search
