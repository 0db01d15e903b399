// What qlgen takes from its arguments: the output path and the flags word.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillory {

// The source path with ".dql" appended, nothing removed or replaced.
std::string OutputPathFor(const std::string& sourcePath);

// Options after the source path: exactly "-i" and "-gbk" set their flags; anything else,
// repeated or not, is ignored.
std::uint32_t ParseFlags(std::span<const std::string> options);

// The options after the source path that ParseFlags ignores, in order, each once.
std::vector<std::string> UnknownOptions(std::span<const std::string> options);

}  // namespace quillory
