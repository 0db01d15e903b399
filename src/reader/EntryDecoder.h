// Decodes one entry's bit stream, touching only that entry's bytes, and insists on the exact
// shape the compiler writes: headword 0x00 definition 0xFF, zero fill, nothing after.
#pragma once

#include <quillory/reader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/DecodeTable.h"
#include "reader/FileSource.h"
#include "reader/Outcome.h"
#include "reader/WindowTable.h"

namespace quillory::reader {

// Where an entry's coded bytes lie in the file: [start, end), not empty, inside the file.
struct EntrySpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The headword alone: decoding stops at the first 0x00, so the rest of the entry is neither
// read nor checked. out receives the headword (its earlier contents are dropped).
std::optional<FormatError> DecodeHeadword(const DecodeTable& table, const FileSource& source,
                                          EntrySpan span, std::string& out);

// How an entry's headword stands to a key under the file's order.
struct KeyComparison {
  int order = 0;               // negative, zero or positive as the headword orders before, with
                               // or after the key
  bool startsWithKey = false;  // the headword starts with the key, compared the same way
};

// The headword's first symbols over coded bytes [begin, end) in memory: up to maxBytes of them
// into out, with length set to their number and complete to whether the headword ends there.
// False, without saying why, when those symbols or the 0x00 or the one after them cannot be
// decoded soundly (an empty headword, a 0xFF, the bytes running out): CompareHeadword then
// answers for the entry as if this were never asked.
bool DecodeHeadwordStart(const DecodeTable& table, const std::uint8_t* begin,
                         const std::uint8_t* end, std::size_t maxBytes, char* out,
                         std::size_t& length, bool& complete);

// Compares the headword with key while decoding it, and stops at the first byte that decides,
// so a probe usually decodes a byte or two; damage past that point is not seen.
Outcome<KeyComparison> CompareHeadword(const DecodeTable& table, const FileSource& source,
                                       EntrySpan span, std::string_view key, bool ignoreCase);

// The comparison of CompareHeadword over coded bytes [begin, end) in memory, for the hot path
// of searches: false, without saying why, where CompareHeadword would give an error.
bool CompareHeadwordBytes(const DecodeTable& table, const std::uint8_t* begin,
                          const std::uint8_t* end, std::string_view key, bool ignoreCase,
                          KeyComparison& result);

// The whole entry, handed to sink in pieces of at most STREAM_PIECE_BYTES, with every check of
// its shape; memory does not grow with the entry. Errors are positioned in the file.
Outcome<StreamedEntry> DecodeEntry(const DecodeTable& table, const FileSource& source,
                                   EntrySpan span, EntrySink& sink);

// DecodeEntry over a file whose bytes are all in memory (size of them), with the same bytes
// handed on, checks, errors and positions, decoded several symbols per step.
Outcome<StreamedEntry> DecodeEntryInMemory(const WindowTable& table, const std::uint8_t* memory,
                                           std::uint64_t size, EntrySpan span, EntrySink& sink);

}  // namespace quillory::reader
