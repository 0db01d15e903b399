/*
 * Reads a file in 64 KiB blocks into one growing vector; the type returned, bytes or message,
 * picks the Outcome's value or error.
 */
#include "reader/ReadWholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "format/FormatLimits.h"

namespace quillory::reader {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string SystemMessage(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Outcome<std::vector<std::uint8_t>, std::string> ReadWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return SystemMessage("cannot open");
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[1 << 16];
  while (true) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + got);
    // Checked after each block, so even an endless input stops within one block of the limit.
    if (bytes.size() >= FILE_SIZE_LIMIT) {
      return std::string("file of 4 GiB or more: too large to be a dictionary");
    }
    // A short block means end of file or a failed read; ferror below tells them apart.
    if (got < sizeof buffer) {
      break;
    }
  }
  if (std::ferror(file.get())) {
    return SystemMessage("cannot read");
  }
  return bytes;
}

}  // namespace quillory::reader
