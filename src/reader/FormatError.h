// What is wrong with a dictionary file and at which byte, so a refusal can point at the damage.
// The reader's internals use the public error type itself, so nothing is translated at the
// boundary.
#pragma once

#include <quillory/reader.h>

#include <cstdint>
#include <string>

namespace quillory::reader {

using FormatError = ReadError;

inline FormatError Truncated(std::string message, std::uint64_t position) {
  return {std::move(message), position, ErrorKind::Truncated};
}

inline FormatError NotADictionary(std::string message, std::uint64_t position) {
  return {std::move(message), position, ErrorKind::NotADictionary};
}

// A refusal of the operating system; message is "what: reason", e.g. "cannot open: ...".
inline FormatError SystemError(std::string message, std::uint64_t position = 0) {
  return {std::move(message), position, ErrorKind::System};
}

// "message (at byte N)", the form every tool prints; the message alone for a System error.
std::string Describe(const FormatError& error);

}  // namespace quillory::reader
