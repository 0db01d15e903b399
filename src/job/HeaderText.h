// The normalisation of the source's title and description lines into what the dictionary
// header can store.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory {

// True when the text starts with the UTF-8 byte-order mark EF BB BF.
bool HasUtf8Bom(std::string_view text);

struct NormalisedText {
  std::string text;
  std::size_t droppedBytes = 0;  // bytes left out because the file could not store them
};

// Mark removed, unstorable bytes dropped, empty made " ", cut to 127 bytes; in that order.
NormalisedText NormaliseTitle(std::string line);
// Unstorable bytes dropped, empty made " ", cut to 1023 bytes.
NormalisedText NormaliseDescription(std::string line);

}  // namespace quillory
