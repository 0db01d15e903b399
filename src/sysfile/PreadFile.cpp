/*
 * Owns a read-only descriptor, with -1 for closed, and reads through it by position. Open fills in
 * the descriptor and the status; a move hands the descriptor over and leaves -1 behind, so that it
 * is closed once. Each open, fstat and pread asks the seam first, and an injected errno takes the
 * place of the system call.
 */
#include "sysfile/PreadFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quillory {

PreadFile::PreadFile(PreadFile&& other) noexcept
    : seam(other.seam), descriptor(std::exchange(other.descriptor, -1)), status(other.status) {}

PreadFile& PreadFile::operator=(PreadFile&& other) noexcept {
  if (this != &other) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    seam = other.seam;
    descriptor = std::exchange(other.descriptor, -1);
    status = other.status;
  }
  return *this;
}

PreadFile::~PreadFile() {
  if (descriptor >= 0) {
    ::close(descriptor);
  }
}

int PreadFile::Open(const std::string& path, bool& openFailed) {
  openFailed = true;
  if (const int injected = seam->NextCall(); injected != 0) {
    return errno = injected;
  }
  descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno != 0 ? errno : EIO;
  }
  openFailed = false;
  int error = seam->NextCall();
  if (error == 0 && ::fstat(descriptor, &status) != 0) {
    error = errno != 0 ? errno : EIO;
  }
  // A failed fstat leaves the object closed again. The close may change errno, so the saved error
  // is put back after it.
  if (error != 0) {
    ::close(std::exchange(descriptor, -1));
    errno = error;
  }
  return error;
}

PreadFile::Read PreadFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  return ReadAtPosition(descriptor, *seam, offset, buffer);
}

PreadFile::Read ReadAtPosition(int descriptor, faults::FaultSeam& seam, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) {
  PreadFile::Read read;
  while (read.got < buffer.size()) {
    // A short pread is no end of file: got moves the buffer and file positions on together, and
    // the loop asks for the rest.
    const std::size_t want = std::min<std::size_t>(buffer.size() - read.got, std::size_t{1} << 30);
    ssize_t now = -1;
    if (const int injected = seam.NextCall(); injected != 0) {
      errno = injected;
    } else {
      now = ::pread(descriptor, buffer.data() + read.got, want,
                    static_cast<off_t>(offset + read.got));
    }
    if (now < 0) {
      // An injected EINTR is retried as well, and the retry is a further call of the seam.
      if (errno == EINTR) {
        continue;
      }
      read.error = errno != 0 ? errno : EIO;
      return read;
    }
    if (now == 0) {
      return read;
    }
    read.got += static_cast<std::size_t>(now);
  }
  return read;
}

}  // namespace quillory
