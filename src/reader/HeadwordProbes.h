// The headword of one entry, decoded only as far as a question needs: the whole headword up to
// its 0x00, its first bytes, or its order against a key, which usually decides after a byte or
// two. Damage past the point where decoding stops is not seen; StreamEntry checks whole entries.
#pragma once

#include <quillory/reader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reader/DecodeTable.h"
#include "reader/EntryShape.h"
#include "reader/FileSource.h"

namespace quillory::reader {

// The headword up to its 0x00 into out (its earlier contents dropped); its length in bytes.
Result<std::size_t> DecodeHeadword(const DecodeTable& table, const FileSource& source,
                                   EntrySpan span, std::string& out);

// How an entry's headword stands to a key under the file's order.
struct KeyComparison {
  int order = 0;               // negative, zero or positive as the headword orders before, with
                               // or after the key
  bool startsWithKey = false;  // the headword starts with the key, compared the same way
};

// Compares the headword with key while decoding it, and stops at the first byte that decides.
Result<KeyComparison> CompareHeadword(const DecodeTable& table, const FileSource& source,
                                      EntrySpan span, std::string_view key, bool ignoreCase);

// The comparison of CompareHeadword over coded bytes [begin, end) in memory, for the hot path
// of searches: the fault where CompareHeadword would give an entry's error, into result
// otherwise. Cost: the table lookups of the bytes decoded; nothing is allocated.
EntryFault CompareHeadwordBytes(const DecodeTable& table, const std::uint8_t* begin,
                                const std::uint8_t* end, std::string_view key, bool ignoreCase,
                                KeyComparison& result);

// The start of a headword, decoded from coded bytes [begin, end) in memory.
struct HeadwordStartBytes {
  std::size_t length = 0;  // bytes written to the caller's buffer
  bool complete = false;   // the headword ends after them; otherwise it is longer
};

// The headword's first symbols, up to maxBytes of them, into out; the fault where the symbols
// up to the 0x00 or the one after maxBytes cannot be decoded soundly (an empty headword, a
// 0xFF, the bytes running out), in which case DecodeHeadword answers for the entry.
EntryFault DecodeHeadwordStart(const DecodeTable& table, const std::uint8_t* begin,
                               const std::uint8_t* end, std::size_t maxBytes, char* out,
                               HeadwordStartBytes& start);

}  // namespace quillory::reader
