// One decoded dictionary entry: the public type itself. Bytes stay bytes: std::string only
// holds them.
#pragma once

#include <quillory/reader.h>

namespace quillory::reader {

using Entry = quillory::Entry;

}  // namespace quillory::reader
