// Scratch files filled from and read back into byte strings, for tests of file-driven code.
#pragma once

#include <string>
#include <string_view>

#include "io/StdioFile.h"

namespace quillory::testing {

// A scratch file holding `bytes`, positioned at its start.
StdioFile ScratchWith(std::string_view bytes);
// Everything in `file`, from its start.
std::string ReadAll(StdioFile& file);

}  // namespace quillory::testing
