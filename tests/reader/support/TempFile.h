// A dictionary file holding given bytes in a folder of its own, removed when the test is done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/TemporaryFolder.h"

namespace quillory::reader::testing {

class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes)
      : path(folder.WriteFile("dictionary.dql",
                              {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {}

  std::string Path() const { return path; }

 private:
  quillory::testing::TemporaryFolder folder;
  std::string path;
};

}  // namespace quillory::reader::testing
