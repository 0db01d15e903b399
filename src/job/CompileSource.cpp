#include "job/CompileSource.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "cli/RunQlgen.h"
#include "dictfile/DictionaryFormat.h"

namespace quillory {
namespace {

// Removes its folder with everything in it, however the run ends.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillory-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder");
    }
    path = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  std::filesystem::path path;
};

}  // namespace

std::vector<std::uint8_t> CompileSource(std::string_view sourceBytes, std::uint32_t flags) {
  const TemporaryFolder folder;
  const std::filesystem::path sourcePath = folder.path / "source.txt";
  {
    std::ofstream source(sourcePath, std::ios::binary);
    source.write(sourceBytes.data(), static_cast<std::streamsize>(sourceBytes.size()));
    if (!source.flush()) {
      throw std::runtime_error("cannot write the source to a temporary file");
    }
  }
  std::vector<std::string> arguments{sourcePath.string()};
  if ((flags & FLAG_IGNORE_CASE) != 0) {
    arguments.emplace_back("-i");
  }
  if ((flags & FLAG_GBK) != 0) {
    arguments.emplace_back("-gbk");
  }
  std::ostringstream console;
  std::ostringstream errors;
  if (RunQlgen(arguments, console, errors) != 0) {
    throw std::runtime_error("qlgen failed: " + errors.str());
  }
  std::ifstream dictionary(sourcePath.string() + ".dql", std::ios::binary);
  return {std::istreambuf_iterator<char>(dictionary), std::istreambuf_iterator<char>()};
}

}  // namespace quillory
