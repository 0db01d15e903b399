// What is wrong with a dictionary file and at which byte, so a refusal can point at the damage.
#pragma once

#include <cstdint>
#include <string>

namespace quillory::reader {

struct FormatError {
  std::string message;
  std::uint64_t position = 0;  // byte position in the file where the fault was found
};

// "message (at byte N)", the form every tool prints.
std::string Describe(const FormatError& error);

}  // namespace quillory::reader
