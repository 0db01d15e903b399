// Whether this build runs under AddressSanitizer, for the blocks that map memory of their own
// (the sorter's, the search's headword tables): they take it from malloc there instead, so
// that the sanitizer's checks hold. (GCC names the sanitizer with a macro, clang with
// __has_feature.)
#pragma once

namespace quillory {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool ADDRESS_SANITIZED = true;
#else
inline constexpr bool ADDRESS_SANITIZED = false;
#endif
#else
inline constexpr bool ADDRESS_SANITIZED = false;
#endif

}  // namespace quillory
