/*
 * Forwards to the error's own Describe, so both give the same text.
 */
#include "reader/FormatError.h"

namespace quillory::reader {

std::string Describe(const FormatError& error) {
  return error.Describe();
}

}  // namespace quillory::reader
