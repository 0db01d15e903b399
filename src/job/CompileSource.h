// Compiles dictionary source bytes to dictionary file bytes through a real qlgen run in a
// private temporary folder: for programs and tests that hold the source in memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillory {

// `flags` takes FLAG_IGNORE_CASE and FLAG_GBK. Throws std::runtime_error with qlgen's message
// when the run fails. A source without entries gives an empty result.
std::vector<std::uint8_t> CompileSource(std::string_view sourceBytes, std::uint32_t flags);

}  // namespace quillory
