/*
 * Creates a uniquely named directory under the system's temporary path, and removes the whole tree
 * in the destructor.
 */
#include "support/TemporaryFolder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quillory::testing {

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillory-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  root = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // A test may have taken rights away from the folder, and without them its entries could not be
  // deleted. Errors go to `ignored` because a destructor must not throw.
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root, ignored);
}

std::string TemporaryFolder::WriteFile(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path path = Path(name);
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

std::set<std::string> TemporaryFolder::Names() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // A file b in subfolder a gives "a/b", next to "a" itself.
    names.insert(entry.path().lexically_relative(root).string());
  }
  return names;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace quillory::testing
