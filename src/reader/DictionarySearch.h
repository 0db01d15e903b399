// Lookups by headword under the file's own order: binary searches that decode only the
// headwords of the entries they probe. Homographs are a headword and its copies made unique
// by the compiler with appended spaces ("bank", "bank ", "bank  "), which need not be
// neighbours.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "reader/ParsedFile.h"

namespace quillory::reader {

using IndexRange = quillory::IndexRange;

// The first entry whose headword does not order before key.
Result<std::uint32_t> LowerBound(const ParsedFile& dictionary, std::string_view key);

// Entries headword + k spaces for k = 0, 1, ... while one exists, under the file's order
// (so ignoring ASCII case in an ignore-case file); in order of k, which is their copy number.
Result<std::vector<Match>> FindHomographs(const ParsedFile& dictionary, std::string_view headword);

// The entries whose headword starts with prefix under the file's order; they stand together.
// Only within is searched; it must hold them all (the whole dictionary by default).
Result<IndexRange> PrefixRange(const ParsedFile& dictionary, std::string_view prefix);
Result<IndexRange> PrefixRange(const ParsedFile& dictionary, std::string_view prefix,
                               IndexRange within);

}  // namespace quillory::reader
