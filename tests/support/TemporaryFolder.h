// A fresh folder for a test's files, removed with everything in it at the end of the test.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace quillory::testing {

class TemporaryFolder {
 public:
  TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  std::filesystem::path Path(std::string_view name) const { return root / name; }
  // Writes `bytes` to the file `name` in the folder and returns its path.
  std::string WriteFile(std::string_view name, std::string_view bytes) const;
  // Every name in the folder and its subfolders, relative to the folder, links not followed.
  std::set<std::string> Names() const;

 private:
  std::filesystem::path root;
};

std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace quillory::testing
