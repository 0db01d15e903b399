// Compiles dictionary source bytes to dictionary file bytes in memory, for programs and tests
// that hold the source themselves: the same job as a qlgen run, without console or paths.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillory {

// `flags` takes FLAG_IGNORE_CASE and FLAG_GBK. Throws RunFailure when the run fails, as a
// qlgen run would. A source without entries gives an empty result.
std::vector<std::uint8_t> CompileSource(std::string_view sourceBytes, std::uint32_t flags);

}  // namespace quillory
