/*
 * Writes the given bytes to a file in the system's temporary directory and removes it on
 * destruction.
 */
#include "reader/support/TempFile.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace quillory::reader::testing {

TempFile::TempFile(const std::vector<std::uint8_t>& bytes) {
  // The process id keeps parallel test processes apart, the counter the files within one process.
  static std::atomic<int> counter{0};
  path = std::filesystem::temp_directory_path() /
         ("qlread_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".dql");
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace quillory::reader::testing
