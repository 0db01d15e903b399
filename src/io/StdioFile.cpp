/*
 * Wraps a stdio stream in an object that owns it, and turns failed calls into a RunFailure naming
 * the file. The opening functions that take a path return empty on failure instead, and leave the
 * report to the caller. A null stream means closed or moved from, and the destructor and move
 * assignment test for it; the I/O methods do not, so they need an open stream. Close is the way to
 * learn whether the last buffered bytes were written.
 */
#include "io/StdioFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io/CheckedCall.h"
#include "io/RunFailure.h"
#include "sysfile/FaultSeam.h"
#include "sysfile/PreadFile.h"

namespace quillory {
namespace {

// The constructor comes in as a function pointer: a lambda written inside a member function has
// that member's access, which this free function lacks.
std::optional<StdioFile> OpenNamed(const std::string& path, const char* mode,
                                   StdioFile (*make)(std::FILE*, const std::string&)) {
  std::FILE* file = nullptr;
  if (CheckedErrno([&] { return (file = std::fopen(path.c_str(), mode)) != nullptr; }) != 0) {
    return std::nullopt;
  }
  return make(file, path);
}

}  // namespace

StdioFile::StdioFile(std::FILE* file, std::string name)
    : stream(file), displayName(std::move(name)) {}

StdioFile StdioFile::Adopt(std::FILE* file, std::string name) {
  return StdioFile(file, std::move(name));
}

std::optional<StdioFile> StdioFile::OpenForReading(const std::string& path) {
  return OpenNamed(path, "rb", [](std::FILE* f, const std::string& p) { return StdioFile(f, p); });
}

std::optional<StdioFile> StdioFile::OpenSpecialOutput(const std::string& path) {
  return OpenNamed(path, "wb", [](std::FILE* f, const std::string& p) { return StdioFile(f, p); });
}

StdioFile StdioFile::CreateScratch() {
  std::FILE* file = nullptr;
  if (const int error = CheckedErrno([&] { return (file = std::tmpfile()) != nullptr; })) {
    ThrowIoFailure("create", "a scratch file", error);
  }
  return StdioFile(file, "a scratch file");
}

StdioFile::StdioFile(StdioFile&& other) noexcept
    : stream(std::exchange(other.stream, nullptr)),
      displayName(std::move(other.displayName)),
      syncWhenClosing(other.syncWhenClosing) {}

StdioFile& StdioFile::operator=(StdioFile&& other) noexcept {
  // Without this test, self-assignment would close the stream and then keep the dangling pointer.
  if (this != &other) {
    if (stream != nullptr) {
      std::fclose(stream);
    }
    stream = std::exchange(other.stream, nullptr);
    displayName = std::move(other.displayName);
    syncWhenClosing = other.syncWhenClosing;
  }
  return *this;
}

StdioFile::~StdioFile() {
  if (stream != nullptr) {
    std::fclose(stream);
  }
}

void StdioFile::Fail(const char* action, int errorNumber) const {
  ThrowIoFailure(action, displayName, errorNumber);
}

std::optional<std::uint64_t> StdioFile::RegularFileSize() const {
  const int descriptor = fileno(stream);
  if (descriptor < 0) {
    return std::nullopt;  // a stream in memory
  }
  struct stat status {};
  if (const int error = CheckedErrno([&] { return fstat(descriptor, &status) == 0; }); error != 0) {
    Fail("examine", error);
  }
  if (!S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

std::size_t StdioFile::Read(std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  const int error = CheckedErrno([&] {
    got = std::fread(buffer.data(), 1, buffer.size(), stream);
    // A short count is a failure only if the error flag is set; otherwise it is the end of the
    // file. Ten bytes read through a 4-byte buffer give 4, 4, 2, then 0.
    return got == buffer.size() || !std::ferror(stream);
  });
  if (error != 0) {
    Fail("read", error);
  }
  return got;
}

// Works on the descriptor, so bytes still in the stream's write buffer are not seen until Flush.
std::size_t StdioFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  const PreadFile::Read read =
      ReadAtPosition(fileno(stream), faults::ToolFileCalls(), offset, buffer);
  if (read.error != 0) {
    Fail("read", read.error);
  }
  return read.got;
}

void StdioFile::Write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return;  // nothing to write, and an empty span may hold no pointer for fwrite
  }
  if (const int error = CheckedErrno(
          [&] { return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size(); })) {
    Fail("write", error);
  }
}

void StdioFile::Flush() {
  if (const int error = CheckedErrno([&] { return std::fflush(stream) == 0; })) {
    Fail("write", error);
  }
}

void StdioFile::Rewind() {
  if (const int error = CheckedErrno([&] { return std::fseek(stream, 0, SEEK_SET) == 0; })) {
    Fail("seek in", error);
  }
}

void StdioFile::Seek(std::uint64_t offset) {
  if (const int error =
          CheckedErrno([&] { return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0; })) {
    Fail("seek in", error);
  }
}

void StdioFile::Truncate(std::uint64_t size) {
  // ftruncate bypasses the stream's buffer: bytes left there would be written after the cut and
  // could lengthen the file again. The stream's position stays where it was.
  Flush();
  if (const int error =
          CheckedErrno([&] { return ftruncate(fileno(stream), static_cast<off_t>(size)) == 0; })) {
    Fail("write", error);
  }
}

void StdioFile::Close() {
  if (syncWhenClosing) {
    // fsync covers only what the system already holds, so the buffer goes first. If either step
    // throws, the stream is still owned and the destructor closes it.
    Flush();
    if (const int error = CheckedErrno([&] { return fsync(fileno(stream)) == 0; })) {
      Fail("write", error);
    }
  }
  // Given up before fclose, so that a throw below cannot lead to a second close.
  std::FILE* file = std::exchange(stream, nullptr);
  errno = 0;
  // The stream is gone whatever fclose reports, so it is closed before the fault is looked at.
  const bool closed = std::fclose(file) == 0;
  // errno was cleared above, so a failure that sets none is reported as EIO, not as a stale error.
  const int realError = closed ? 0 : (errno != 0 ? errno : EIO);
  const int injected = faults::ToolFileCalls().NextCall();
  if (const int error = injected != 0 ? injected : realError) {
    Fail("close", error);
  }
}

}  // namespace quillory
