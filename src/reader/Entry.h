// One decoded dictionary entry. Bytes stay bytes: std::string only holds them.
#pragma once

#include <string>

namespace quillory::reader {

struct Entry {
  std::string headword;
  std::string definition;
};

}  // namespace quillory::reader
