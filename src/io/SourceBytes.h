// The bytes the source's line rules act on: LF ends a line, CR LF reads as LF, and a byte
// 0x1A ends the input as if the file stopped there.
#pragma once

#include <cstdint>

namespace quillory {

inline constexpr std::uint8_t LINE_FEED = 0x0A;
inline constexpr std::uint8_t CARRIAGE_RETURN = 0x0D;
inline constexpr std::uint8_t END_OF_TEXT = 0x1A;

}  // namespace quillory
