// The one place the reader touches the file system: a dictionary file read whole into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/Outcome.h"

namespace quillory::reader {

// The error is a message for the user, e.g. "cannot open: No such file or directory".
Outcome<std::vector<std::uint8_t>, std::string> ReadWholeFile(const std::string& path);

}  // namespace quillory::reader
