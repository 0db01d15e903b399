// The bytes of one dictionary file and the one place the reader touches the file system: a
// read-only mapping, a descriptor read with pread where mapping fails or is not wanted, a
// stream (pipe, device) read once into memory, or bytes the caller owns.
#pragma once

#include <quillory/reader.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "reader/ReadErrors.h"

namespace quillory::reader {

class FileSource {
 public:
  // Opens path. A stream is refused after its first 16 bytes when they are not a dictionary
  // header, so an endless device is never read to its end.
  static Result<std::shared_ptr<const FileSource>> Open(const std::string& path, FileAccess access);
  // Bytes the caller keeps alive and unchanged while the source exists.
  static std::shared_ptr<const FileSource> Over(std::span<const std::uint8_t> bytes);

  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource();

  std::uint64_t Size() const { return size; }
  // The whole file in memory (mapped, read from a stream or the caller's), or nothing when the
  // bytes are read with pread.
  const std::uint8_t* Memory() const { return memory; }

  // Bytes [position, position + length), which the caller has checked lie inside the file:
  // a view of the memory, or of scratch (length bytes at least) filled by pread.
  Result<std::span<const std::uint8_t>> Read(std::uint64_t position, std::size_t length,
                                             std::uint8_t* scratch) const;

 private:
  FileSource() = default;

  const std::uint8_t* memory = nullptr;
  std::uint64_t size = 0;
  int descriptor = -1;  // open only while the bytes are read with pread
  void* mapping = nullptr;
  std::vector<std::uint8_t> owned;  // a stream's bytes
};

}  // namespace quillory::reader
