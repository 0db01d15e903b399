#include "reader/ForEachHeadword.h"

#include <algorithm>
#include <string>

namespace quillory::reader {
namespace {

// Headwords up to this long are decoded from memory straight into a buffer on the stack.
constexpr std::size_t SHORT_HEADWORD_BYTES = 256;
// In memory, the coded bytes of this many entries are asked for at once, so a walk waits for
// memory about once per batch rather than once per entry.
constexpr std::uint32_t PREFETCH_ENTRIES = 32;

}  // namespace

Result<std::uint32_t> ForEachHeadword(const ParsedFile& dictionary, IndexRange range,
                                      HeadwordVisitor visit, void* context) {
  const std::uint8_t* const memory = dictionary.Source().Memory();
  char shortHeadword[SHORT_HEADWORD_BYTES];
  std::string headword;
  std::uint32_t visited = 0;
  for (std::uint32_t index = range.begin; index < range.end; ++index) {
    std::string_view view;
    if (memory != nullptr) {
      if ((index - range.begin) % PREFETCH_ENTRIES == 0) {
        dictionary.PrefetchEntries(index, index + std::min(range.end - index, PREFETCH_ENTRIES));
      }
      // A sound short headword decodes the same here as in ReadHeadword, which is left to
      // answer for the rest, so the answers do not depend on how the file is reached.
      auto span = dictionary.Locate(index);
      if (!span.Ok()) {
        return span.Error();
      }
      HeadwordStartBytes start;
      if (DecodeHeadwordStart(dictionary.Table(), memory + span.Value().start,
                              memory + span.Value().end, sizeof shortHeadword, shortHeadword,
                              start) == EntryFault::None &&
          start.complete) {
        view = std::string_view(shortHeadword, start.length);
      }
    }
    if (view.empty()) {
      if (auto read = dictionary.ReadHeadword(index, headword); !read.Ok()) {
        return read.Error();
      }
      view = headword;
    }
    ++visited;
    if (!visit(context, index, view)) {
      break;
    }
  }
  return visited;
}

}  // namespace quillory::reader
