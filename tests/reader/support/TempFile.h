// A file in the temporary folder holding given bytes, removed when the test is done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillory::reader::testing {

class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  std::string Path() const { return path.string(); }

 private:
  std::filesystem::path path;
};

}  // namespace quillory::reader::testing
