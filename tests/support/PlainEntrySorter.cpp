/*
 * Filters line pairs, makes their headwords unique in a map and joins the entries in map order.
 */
#include "support/PlainEntrySorter.h"

#include <map>

#include "support/OrderModel.h"

namespace quillory::testing {

using namespace std::string_literals;

std::string PlainSortedStream(const std::vector<std::string>& lines, bool ignoreCase) {
  std::map<std::string, std::string, HeadwordLess> map(HeadwordLess{ignoreCase});
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    std::string headword = lines[i];
    const std::string definition = i + 1 < lines.size() ? lines[i + 1] : "";
    if (headword.empty() || definition.empty()) {
      continue;
    }
    // The s suffix keeps the leading 0x00 in the set; a plain literal would end there and match
    // nothing.
    if ((headword + definition).find_first_of("\x00\xFF"s) != std::string::npos) {
      continue;
    }
    // A third "bank" passes "bank" and "bank " and ends with two spaces.
    while (map.contains(headword)) {
      headword += ' ';
    }
    map.emplace(headword, definition);
  }
  std::string stream;
  for (const auto& [headword, definition] : map) {
    stream += headword + '\0' + definition + '\xFF';
  }
  return stream;
}

}  // namespace quillory::testing
