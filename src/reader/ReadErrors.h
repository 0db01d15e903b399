// The reader's one error vocabulary. Every internal function that can fail returns the public
// Result<T>, its error the public ReadError, so the public Dictionary hands answers on as they
// are. The only other form is EntryFault (EntryShape.h), the code the decoding loops return
// so that their hot paths compose no message.
#pragma once

#include <quillory/reader.h>

#include <cstdint>
#include <string>

namespace quillory::reader {

inline ReadError Truncated(std::string message, std::uint64_t position) {
  return {std::move(message), position, ErrorKind::Truncated};
}

inline ReadError NotADictionary(std::string message, std::uint64_t position) {
  return {std::move(message), position, ErrorKind::NotADictionary};
}

// A refusal of the operating system; message is "what: reason", e.g. "cannot open: ...", and
// errorNumber the errno that says why (0 when the system gave none).
inline ReadError SystemError(std::string message, std::uint64_t position = 0, int errorNumber = 0) {
  return {std::move(message), position, ErrorKind::System, errorNumber};
}

}  // namespace quillory::reader
