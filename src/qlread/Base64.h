// Standard base64 (RFC 4648 alphabet, '=' padding), for carrying exact bytes inside JSON.
#pragma once

#include <string>
#include <string_view>

namespace quillory::qlread {

std::string EncodeBase64(std::string_view bytes);

// The same encoding for bytes handed over in pieces: up to two bytes wait for the next piece.
class Base64Writer {
 public:
  void Write(std::string_view piece, std::string& out);
  // Appends the last group with its padding; call once, after the last piece.
  void Finish(std::string& out);

 private:
  std::string held;  // fewer than 3 bytes
};

}  // namespace quillory::qlread
