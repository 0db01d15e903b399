/*
 * Gives importers checked access to one input file, turning system errors and short reads into
 * RunFailure. The constructor records the size, which ReadAll later uses as the length to fetch
 * through ReadAt. The two damage helpers only format the message and throw.
 */
#include "import/InputFile.h"

#include <cerrno>

#include "io/RunFailure.h"

namespace quillory {

InputFile::InputFile(const std::string& path) : path(path), file(faults::ToolFileCalls()) {
  bool openFailed = false;
  if (const int error = file.Open(path, openFailed)) {
    ThrowIoFailure(openFailed ? "open" : "read", path, error);
  }
  if (S_ISDIR(file.Status().st_mode)) {
    ThrowIoFailure("read", path, EISDIR);
  }
  size = static_cast<std::uint64_t>(file.Status().st_size);
}

void InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  const PreadFile::Read read = file.ReadAt(offset, buffer);
  if (read.error != 0) {
    ThrowIoFailure("read", path, read.error);
  }
  if (read.got < buffer.size()) {
    // The byte named is the first one missing: 20 bytes got from offset 100 give byte 120.
    ThrowDamage(path, "the file ended early (it changed while it was read)", offset + read.got);
  }
}

std::string InputFile::ReadAll() const {
  // Bytes added to the file after it was opened are not read.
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
