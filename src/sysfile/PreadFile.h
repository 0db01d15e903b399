// A file opened read-only and read at any position with pread: the one way both halves read a
// file by position (the reader's FileSource, an import's InputFile). Every system call goes
// through the fault seam it is given, and failures are the errno the system gave, for each half
// to report in its own terms.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

#include "sysfile/FaultSeam.h"

namespace quillory {

class PreadFile {
 public:
  // A closed file, read by nothing; Open gives it one.
  explicit PreadFile(faults::FaultSeam& seam) : seam(&seam) {}
  PreadFile(PreadFile&& other) noexcept;
  PreadFile& operator=(PreadFile&& other) noexcept;
  PreadFile(const PreadFile&) = delete;
  PreadFile& operator=(const PreadFile&) = delete;
  ~PreadFile();  // closes it: read-only, so a failed close loses nothing

  // Opens path read-only (close-on-exec) and reads its status: 0, or the errno of the open
  // (openFailed set) or of the fstat. Cost: two calls of the seam. Precondition: not open.
  int Open(const std::string& path, bool& openFailed);
  const struct stat& Status() const { return status; }
  int Descriptor() const { return descriptor; }

  struct Read {
    std::size_t got = 0;  // bytes read: all of them, fewer where the file ended first
    int error = 0;        // the errno of the pread that failed, or 0
  };
  // Fills buffer from offset, until it is full or the file ends; a pread interrupted by a
  // signal is retried. Cost: one pread per GiB, or fewer.
  Read ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

 private:
  faults::FaultSeam* seam;
  int descriptor = -1;
  struct stat status {};
};

// PreadFile::ReadAt's loop over any open descriptor, each pread a call of `seam`: for a file
// opened otherwise, such as the descriptor under a stdio stream.
PreadFile::Read ReadAtPosition(int descriptor, faults::FaultSeam& seam, std::uint64_t offset,
                               std::span<std::uint8_t> buffer);

}  // namespace quillory
