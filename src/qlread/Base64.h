// Standard base64 (RFC 4648 alphabet, '=' padding), for carrying exact bytes inside JSON.
#pragma once

#include <string>
#include <string_view>

namespace quillory::reader {

std::string EncodeBase64(std::string_view bytes);

}  // namespace quillory::reader
