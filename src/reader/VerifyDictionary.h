// The full check behind --verify: the whole offset table, every entry decoding exactly to its
// end without a line feed, and headwords strictly increasing (hence unique) under the file's
// order.
#pragma once

#include <quillory/reader.h>

#include <cstdint>
#include <span>

#include "reader/ParsedFile.h"
#include "reader/ReadErrors.h"

namespace quillory::reader {

// The first violation found, in file order, as the error. Memory is bounded by the longest
// headword: definitions are streamed.
Result<VerifySummary> VerifyDictionary(const ParsedFile& dictionary);
// Opens the bytes first; a refusal of the structure is the first violation.
Result<VerifySummary> VerifyDictionary(std::span<const std::uint8_t> file);

}  // namespace quillory::reader
