// The full check behind --verify: structure, every entry decoding exactly to its end, and
// headwords strictly increasing (hence unique) under the file's order.
#pragma once

#include <cstdint>
#include <span>

#include "reader/Dictionary.h"
#include "reader/Outcome.h"

namespace quillory::reader {

struct VerifySummary {
  std::uint32_t entryCount = 0;
  // Length of the entries as the compiler coded them: headword, 0x00, definition, 0xFF.
  std::uint64_t decodedBytes = 0;
  std::uint64_t entryDataBytes = 0;
};

// The first violation found, in file order, as the error.
Outcome<VerifySummary> VerifyDictionary(std::span<const std::uint8_t> file);

// The checks past the structure: what a file whose structure passed can still get wrong inside
// (an entry that does not decode, a line feed in a text, headwords out of order). Split out so
// a caller can tell a file that is no dictionary from a dictionary with a bad entry.
Outcome<VerifySummary> VerifyEntries(const Dictionary& dictionary);

}  // namespace quillory::reader
