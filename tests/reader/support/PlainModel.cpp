/*
 * Decodes an entry by walking the serialized tree bit by bit, and puts source entries into the
 * order they have after compiling. Both functions take the plainest route, so a faster reader can
 * be compared with them, and they share no state.
 */
#include "reader/support/PlainModel.h"

#include <algorithm>
#include <set>

namespace quillory::reader::testing {

std::optional<Entry> SlowDecodeEntry(std::span<const std::uint8_t> file, std::size_t treeStart,
                                     std::size_t start, std::size_t end) {
  std::string decoded;
  std::size_t record = 0;
  for (std::size_t bit = 8 * start; bit < 8 * end; ++bit) {
    const bool one = (file[bit / 8] >> (7 - bit % 8)) & 1;
    const std::size_t at = treeStart + 3 * record;
    // A 0 bit steps to the record right after; a 1 bit jumps to the record number held big-endian
    // in the next two bytes. From record 0 with bytes 01 00 02 that is record 1 or record 2.
    record = one ? (std::size_t{file[at + 1]} << 8 | file[at + 2]) : record + 1;
    const std::size_t next = treeStart + 3 * record;
    if (file[next] != 0) {
      continue;
    }
    const char symbol = static_cast<char>(file[next + 1]);
    record = 0;
    if (symbol != '\xFF') {
      decoded += symbol;
      continue;
    }
    for (std::size_t fill = bit + 1; fill < 8 * end; ++fill) {
      if (fill / 8 != bit / 8 || ((file[fill / 8] >> (7 - fill % 8)) & 1)) {
        return std::nullopt;  // a whole byte more, or a fill bit set
      }
    }
    const auto separator = decoded.find('\0');
    // Both sides of the single 0x00 must be non-empty: a 00 b passes, while 00 b, a 00 and a 00 b
    // 00 c are refused.
    if (separator == std::string::npos || separator == 0 || separator + 1 == decoded.size() ||
        decoded.find('\0', separator + 1) != std::string::npos) {
      return std::nullopt;
    }
    return Entry{decoded.substr(0, separator), decoded.substr(separator + 1)};
  }
  return std::nullopt;
}

std::vector<Entry> CompilerOrder(const std::vector<Entry>& source, bool ignoreCase) {
  std::set<std::string> keys;
  std::vector<std::pair<std::string, Entry>> keyed;  // each key made once, not per comparison
  for (Entry entry : source) {
    while (keys.count(OrderKey(entry.headword, ignoreCase)) != 0) {
      entry.headword += ' ';
    }
    keys.insert(OrderKey(entry.headword, ignoreCase));
    keyed.emplace_back(OrderKey(entry.headword, ignoreCase), entry);
  }
  // The keys are unique by now, so an unstable sort still has only one possible result.
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Entry> entries;
  for (auto& [key, entry] : keyed) {
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace quillory::reader::testing
