/*
 * Opens a file by path, refuses a folder, and takes the size from the open descriptor, so that the
 * size and the later reads concern the same file. A read passes its own position to pread and
 * changes nothing in the object; reading the whole file is one such read from 0. Failures leave as
 * exceptions, and the two message helpers at the end give damage a byte or a line to point at.
 */
#include "import/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io/CheckedCall.h"
#include "io/RunFailure.h"

namespace quillory {

InputFile::InputFile(const std::string& path) : path(path) {
  if (const int error = CheckedErrno([&] {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return descriptor >= 0;
      })) {
    ThrowIoFailure("open", path, error);
  }
  struct stat status {};
  if (const int error = CheckedErrno([&] { return ::fstat(descriptor, &status) == 0; })) {
    ThrowIoFailure("read", path, error);
  }
  if (S_ISDIR(status.st_mode)) {
    ThrowIoFailure("read", path, EISDIR);
  }
  size = static_cast<std::uint64_t>(status.st_size);
}

// The moved-from object is left with descriptor -1, which its destructor skips, so the descriptor
// is closed once.
InputFile::InputFile(InputFile&& other) noexcept
    : path(std::move(other.path)),
      descriptor(std::exchange(other.descriptor, -1)),
      size(other.size) {}

InputFile::~InputFile() {
  if (descriptor >= 0) {
    ::close(descriptor);  // read-only: nothing a failed close could lose
  }
}

void InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  // pread may return fewer bytes than asked for, so offset and buffer advance together until the
  // buffer is full. An empty buffer makes no system call.
  while (!buffer.empty()) {
    const std::size_t want = std::min<std::size_t>(buffer.size(), std::size_t{1} << 30);
    ssize_t got = 0;
    if (const int error = CheckedErrno([&] {
          got = ::pread(descriptor, buffer.data(), want, static_cast<off_t>(offset));
          return got >= 0;
        })) {
      ThrowIoFailure("read", path, error);
    }
    if (got == 0) {
      ThrowDamage(path, "the file ended early (it changed while it was read)", offset);
    }
    offset += static_cast<std::uint64_t>(got);
    buffer = buffer.subspan(static_cast<std::size_t>(got));
  }
}

std::string InputFile::ReadAll() const {
  std::string bytes(size, '\0');
  ReadAt(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  return bytes;
}

void ThrowDamage(const std::string& path, const std::string& what, std::uint64_t byte) {
  throw RunFailure(path + ": " + what + " (at byte " + std::to_string(byte) + ")");
}

void ThrowDamageOnLine(const std::string& path, const std::string& what, std::uint64_t line) {
  throw RunFailure(path + ": " + what + " (line " + std::to_string(line) + ")");
}

}  // namespace quillory
