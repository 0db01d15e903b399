// For tests that run the built programs as child processes.
#pragma once

#include <string>
#include <string_view>

namespace quillory::testing {

// Everything that can still be read from `descriptor` (a pipe or a terminal's master side),
// until its end or an error. Leaves the descriptor open.
std::string ReadToEnd(int descriptor);

// The path of a program this build made, such as "qlgen", from the QUILLORY_BIN_DIR that ctest
// sets; empty when the tests run without it, so the caller can skip.
std::string BuiltProgram(std::string_view name);

}  // namespace quillory::testing
