// Every headword of a dictionary decoded once and kept side by side in memory, for the
// strategies that test every headword (substring, suffix, word, soundex, re, regexp): one pass
// of memmem or RE2 over the joined text then replaces a decode, a fold and a test per headword.
//
// Lines: headword k (copies left out, in dictionary order) is line k of shown (its rendered
// UTF-8 form) and of folded (that form case folded and without marks), each ended by '\n'. A
// headword whose rendered form holds a line break cannot be a line: its lines are left empty,
// and it is kept apart whole, to be tested alone.
#pragma once

#include <quillory/search.h>

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::search {

struct HeadwordTable {
  std::string shown;
  std::string folded;
  std::vector<std::uint32_t> shownStarts;   // where each line starts; one more, the end
  std::vector<std::uint32_t> foldedStarts;  // the same in folded
  std::vector<std::uint32_t> indexes;       // the entry of each line
  struct Apart {
    std::size_t line = 0;
    std::string shown;
  };
  std::vector<Apart> apart;  // in line order

  std::size_t Lines() const { return indexes.size(); }
  std::string_view ShownLine(std::size_t line) const;
  std::string_view FoldedLine(std::size_t line) const;
  // The line of shown (of folded) holding byte position, below the text's size.
  std::size_t ShownLineAt(std::size_t position) const;
  std::size_t FoldedLineAt(std::size_t position) const;
};

// Most bytes of rendered headwords a table holds: past it a dictionary is scanned headword by
// headword, as without a table, so that memory stays within about 1 GiB.
inline constexpr std::size_t MOST_TABLE_BYTES = std::size_t{512} << 20;

// The table of dictionary, or nothing (an empty optional inside the result) where one cannot
// be made: headwords beyond MOST_TABLE_BYTES, a headword not valid in the encoding, damage the
// decode meets (a scan without the table reports those as it meets them). A stop requested is
// the Stopped error. Cost: every headword decoded, converted and folded once; memory about
// twice the headwords' text plus 12 bytes a headword.
Result<std::optional<HeadwordTable>> BuildHeadwordTable(const Dictionary& dictionary,
                                                        Encoding encoding, std::stop_token stop);

}  // namespace quillory::search
