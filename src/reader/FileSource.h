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

#include "reader/MappingWatch.h"
#include "reader/ReadErrors.h"
#include "sysfile/PreadFile.h"

namespace quillory::reader {

// Asked while a stream is read, with the bytes read so far: an error when the dictionary in
// them is damaged whatever follows (reading stops there), success while more bytes may come.
using StreamCheck = Status (*)(std::span<const std::uint8_t> bytes);

class FileSource {
 public:
  // Opens path. A stream is refused after its first 16 bytes when they are not a dictionary
  // header, so an endless device is never read to its end; after that, check is asked each
  // time the bytes read have doubled (from 1 MiB on), and reading stops with its error once
  // the bytes are damaged whatever follows, so bytes that cannot belong to the dictionary are
  // not read much past twice its size.
  static Result<std::shared_ptr<const FileSource>> Open(const std::string& path, FileAccess access,
                                                        StreamCheck check);
  // Bytes the caller keeps alive and unchanged while the source exists.
  static std::shared_ptr<const FileSource> Over(std::span<const std::uint8_t> bytes);
  // The file of a source that reads it with pread, mapped as Open with FileAccess::Map maps
  // it: a new source, over the open descriptor, of the same Size(). Cost: one mmap.
  // Precondition: Memory() is nullptr and Size() is not 0.
  Result<std::shared_ptr<const FileSource>> Mapped() const;

  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource();

  std::uint64_t Size() const { return size; }
  // The whole file in memory (mapped, read from a stream or the caller's), or nothing when the
  // bytes are read with pread.
  const std::uint8_t* Memory() const { return memory; }

  // Whether the file was cut short under the mapping since it was opened: reads past its new
  // end gave zero bytes, so no answer read since then can be trusted. The error that says so,
  // positioned at the first page found missing.
  bool Cut() const { return watch != nullptr && watch->Cut(); }
  // The same, or the mapped file is shorter now than it was when opened: the rest of its last
  // page reads as zeros without any fault, so an answer that failed may have failed on those.
  // Cost: one fstat when no fault was seen; asked when an answer read from memory failed.
  bool CutOrShorter() const;
  ReadError CutError() const;

  // Bytes [position, position + length), which the caller has checked lie inside the file:
  // a view of the memory, or of scratch (length bytes at least) filled by pread.
  Result<std::span<const std::uint8_t>> Read(std::uint64_t position, std::size_t length,
                                             std::uint8_t* scratch) const;

 private:
  FileSource() = default;

  const std::uint8_t* memory = nullptr;
  std::uint64_t size = 0;
  PreadFile file{faults::ReaderFileCalls()};  // open only while the bytes are read with pread
  // A second descriptor of a mapped file, to see whether it became shorter; -1 without.
  int mappedDescriptor = -1;
  void* mapping = nullptr;
  std::unique_ptr<MappingWatch> watch;  // while mapped
  std::vector<std::uint8_t> owned;      // a stream's bytes
};

}  // namespace quillory::reader
