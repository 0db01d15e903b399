// A strict little JSON reader for one flat object of string and whole-number members, written
// apart from the reader's escaping so it can judge qlread's JSON output.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillory::qlread::testing {

// The members with their decoded values (as UTF-8; a number as its digits), or nothing when line is
// not valid JSON of that shape (including raw bytes that are not valid UTF-8, raw control
// characters).
std::optional<std::map<std::string, std::string>> ParseFlatJsonObject(std::string_view line);

std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace quillory::qlread::testing
