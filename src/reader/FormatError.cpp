#include "reader/FormatError.h"

namespace quillory::reader {

std::string Describe(const FormatError& error) {
  return error.message + " (at byte " + std::to_string(error.position) + ")";
}

}  // namespace quillory::reader
