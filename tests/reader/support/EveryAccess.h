// One dictionary's bytes reached every way the reader can: read in place from memory, from a
// mapped file, from a file read with pread, and from one opened for pread and then Mapped();
// so a check can run over each.
#pragma once

#include <quillory/reader.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/support/TempFile.h"

namespace quillory::reader::testing {

enum class Access { InPlace, Mapped, Pread, MappedAfterPread };

inline const char* AccessName(Access access) {
  switch (access) {
    case Access::InPlace:
      return "in place";
    case Access::Mapped:
      return "mapped";
    case Access::Pread:
      return "pread";
    case Access::MappedAfterPread:
      return "mapped after pread";
  }
  return "?";
}

inline constexpr Access EVERY_ACCESS[] = {Access::InPlace, Access::Mapped, Access::Pread,
                                          Access::MappedAfterPread};

class EveryAccess {
 public:
  explicit EveryAccess(std::vector<std::uint8_t> bytes)
      : bytes(std::move(bytes)), file(this->bytes) {}

  Result<quillory::Dictionary> Open(Access access) const {
    switch (access) {
      case Access::InPlace:
        return quillory::Dictionary::FromBytes(bytes);
      case Access::Mapped:
        return quillory::Dictionary::Open(file.Path(), FileAccess::Map);
      case Access::Pread:
        return quillory::Dictionary::Open(file.Path(), FileAccess::Pread);
      case Access::MappedAfterPread: {
        // The dictionary read with pread is gone when the mapped one is used.
        auto read = quillory::Dictionary::Open(file.Path(), FileAccess::Pread);
        if (!read.Ok())
          return read.Error();
        return read.Value().Mapped();
      }
    }
    return quillory::Dictionary::FromBytes(bytes);
  }

  std::string Path() const { return file.Path(); }

 private:
  std::vector<std::uint8_t> bytes;  // exactly sized, so a read past the end is one ASan sees
  TempFile file;
};

}  // namespace quillory::reader::testing
