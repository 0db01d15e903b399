/*
 * Encodes bytes as Base64, either in one call or piece by piece with the same result. Base64Writer
 * holds back the one or two bytes that do not fill a group of three, so padding can appear only
 * when Finish encodes them; Finish must therefore follow the last piece.
 */
#include "qlread/Base64.h"

#include <algorithm>
#include <cstdint>

namespace quillory::qlread {

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of three, even a partial one, gives four characters: 4 bytes reserve (4 + 2) / 3 *
  // 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16;
    if (left > 1)
      group |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8;
    if (left > 2)
      group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += ALPHABET[(group >> 18) & 63];
    out += ALPHABET[(group >> 12) & 63];
    out += left > 1 ? ALPHABET[(group >> 6) & 63] : '=';
    out += left > 2 ? ALPHABET[group & 63] : '=';
  }
  return out;
}

void Base64Writer::Write(std::string_view piece, std::string& out) {
  if (!held.empty()) {
    // Complete the waiting group first, if this piece can.
    const std::size_t taken = std::min(piece.size(), 3 - held.size());
    held.append(piece.substr(0, taken));
    piece.remove_prefix(taken);
    if (held.size() < 3) {
      return;
    }
    out += EncodeBase64(held);
  }
  // With two bytes held and a piece of five, one byte completed the group above; of the four left,
  // three are encoded here and one is held.
  const std::size_t whole = piece.size() - piece.size() % 3;
  out += EncodeBase64(piece.substr(0, whole));
  held = std::string(piece.substr(whole));
}

void Base64Writer::Finish(std::string& out) {
  out += EncodeBase64(held);
  held.clear();
}

}  // namespace quillory::qlread
