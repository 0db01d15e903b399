/*
 * Reads a range's headwords in index order into one reused string, so a visitor's view holds only
 * during its call.
 */
#include "reader/HeadwordWalk.h"

#include <string>

namespace quillory::reader {

Outcome<std::uint32_t> VisitHeadwords(const Dictionary& dictionary, IndexRange range,
                                      HeadwordVisitor visit, void* context) {
  std::string headword;
  std::uint32_t visited = 0;
  for (std::uint32_t index = range.begin; index < range.end; ++index) {
    if (auto error = dictionary.ReadHeadword(index, headword)) {
      return *error;
    }
    // Counted before the call, so the entry that stops the walk is included.
    ++visited;
    if (!visit(context, index, headword)) {
      break;
    }
  }
  return visited;
}

}  // namespace quillory::reader
