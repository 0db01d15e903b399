// The mask of the title and description bytes in a dictionary file. The mask is its own
// inverse, so the writer and the reader apply the same function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/DictionaryFormat.h"

namespace quillory {

constexpr char MaskTextByte(char byte) {
  return static_cast<char>(static_cast<std::uint8_t>(byte) ^ TEXT_MASK);
}

// `text` with every byte masked (or, applied to masked bytes, unmasked).
inline std::string MaskText(std::string_view text) {
  std::string result(text);
  for (char& byte : result) {
    byte = MaskTextByte(byte);
  }
  return result;
}

}  // namespace quillory
