/*
 * Moves byte strings into and out of scratch files through StdioFile.
 */
#include "support/ScratchBytes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillory::testing {

StdioFile ScratchWith(std::string_view bytes) {
  StdioFile file = StdioFile::CreateScratch();
  file.Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  file.Flush();
  // Without this, the caller's first read would begin after the bytes just written.
  file.Rewind();
  return file;
}

std::string ReadAll(StdioFile& file) {
  std::string bytes;
  std::vector<std::uint8_t> chunk(4096);
  file.Rewind();
  // A read may fill only part of the chunk, so just `got` bytes are appended.
  while (const std::size_t got = file.Read(chunk)) {
    bytes.append(reinterpret_cast<const char*>(chunk.data()), got);
  }
  return bytes;
}

}  // namespace quillory::testing
