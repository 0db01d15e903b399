// A file an import reads: opened read-only, its size known, read at any position (a PreadFile
// on the tools' fault seam). Every read is checked; a failure throws RunFailure naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sysfile/PreadFile.h"

namespace quillory {

class InputFile {
 public:
  // Throws RunFailure ("cannot open PATH: reason") when the file cannot be opened, or is a
  // folder. The size is taken once, here.
  explicit InputFile(const std::string& path);
  InputFile(InputFile&& other) noexcept = default;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& Path() const { return path; }
  std::uint64_t Size() const { return size; }
  int Descriptor() const { return file.Descriptor(); }

  // Fills `buffer` from `offset`. Throws RunFailure when the system fails the read or the
  // file ends first (it shrank since it was opened). Cost: one pread per GiB, or fewer.
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
  // The whole file; for indexes, whose size is in proportion to the dictionary.
  std::string ReadAll() const;

 private:
  std::string path;
  PreadFile file;
  std::uint64_t size = 0;
};

// "PATH: what (at byte N)", the form of every message about damage in an input.
[[noreturn]] void ThrowDamage(const std::string& path, const std::string& what, std::uint64_t byte);
// "PATH: what (line N)".
[[noreturn]] void ThrowDamageOnLine(const std::string& path, const std::string& what,
                                    std::uint64_t line);

}  // namespace quillory
