// The headwords of a run of entries, for callers that look at many neighbouring headwords and
// none of their definitions (the nearest headwords to a word, say): each is decoded only up to
// its 0x00, into one reused buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "reader/ParsedFile.h"

namespace quillory::reader {

using HeadwordVisitor = bool (*)(void* context, std::uint32_t index, std::string_view headword);

// Calls visit(context, index, headword) for the entries of range in order while it returns
// true; the view is valid during the call. How many were visited, or the first entry's error
// as ReadHeadword gives it (an index at or past EntryCount() is OutOfRange).
Result<std::uint32_t> ForEachHeadword(const ParsedFile& dictionary, IndexRange range,
                                      HeadwordVisitor visit, void* context);

}  // namespace quillory::reader
