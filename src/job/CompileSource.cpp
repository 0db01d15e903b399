#include "job/CompileSource.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "io/RunFailure.h"
#include "io/StdioFile.h"
#include "job/DictionaryGenerator.h"

namespace quillory {
namespace {

// What a memory stream writes to. Declared before the stream, so freed after it is closed.
struct MemoryBuffer {
  MemoryBuffer() = default;
  MemoryBuffer(const MemoryBuffer&) = delete;
  MemoryBuffer& operator=(const MemoryBuffer&) = delete;
  ~MemoryBuffer() { std::free(data); }

  char* data = nullptr;
  std::size_t size = 0;
};

}  // namespace

std::vector<std::uint8_t> CompileSource(std::string_view sourceBytes, std::uint32_t flags) {
  StdioFile source = StdioFile::CreateScratch();
  source.Write({reinterpret_cast<const std::uint8_t*>(sourceBytes.data()), sourceBytes.size()});
  source.Rewind();

  MemoryBuffer buffer;
  std::FILE* memory = open_memstream(&buffer.data, &buffer.size);
  if (memory == nullptr) {
    ThrowIoFailure("create", "a dictionary in memory", errno);
  }
  {
    StdioFile output = StdioFile::Adopt(memory, "the dictionary in memory");
    DictionaryGenerator job(source, output, flags);
    job.Sort();
    job.Compress();
    job.Write();  // closes every stream it holds
  }
  return {buffer.data, buffer.data + buffer.size};
}

}  // namespace quillory
