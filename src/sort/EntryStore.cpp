#include "sort/EntryStore.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "format/DictionaryFormat.h"

namespace quillory {

std::uint32_t EntryStore::Add(std::string_view key, std::string_view definition) {
  // The format's stream limit keeps every length and the count far below these; a caller
  // with a larger limit gets an error rather than a wrapped length.
  constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max() - 1;
  if (key.size() > kMost || definition.size() > kMost || entries.size() >= kMost) {
    throw std::length_error("entry store: an entry or the entry count is too large");
  }
  char* record = bytes.Allocate(key.size() + definition.size() + 2);
  std::memcpy(record, key.data(), key.size());
  record[key.size()] = static_cast<char>(ENTRY_SEPARATOR);
  std::memcpy(record + key.size() + 1, definition.data(), definition.size());
  record[key.size() + 1 + definition.size()] = static_cast<char>(ENTRY_TERMINATOR);
  entries.push_back({record, static_cast<std::uint32_t>(key.size()),
                     static_cast<std::uint32_t>(definition.size())});
  return static_cast<std::uint32_t>(entries.size() - 1);
}

}  // namespace quillory
