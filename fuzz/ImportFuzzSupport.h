// What the import fuzz targets share: inputs written as files in a folder of the process's
// own, an import compiled in memory, and the checks every result must pass.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "import/Importer.h"
#include "io/RunFailure.h"
#include "io/StdioFile.h"
#include "job/CompileSource.h"
#include "reader/VerifyDictionary.h"

namespace quillory::fuzzing {

// A folder for this process's files, made once.
inline const std::string& Folder() {
  static const std::string folder = [] {
    std::string path = "/tmp/quillory-import-fuzz-" + std::to_string(getpid());
    std::system(("mkdir -p " + path).c_str());
    return path + "/";
  }();
  return folder;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The importer's entries compiled in memory, as qlimport compiles them; a RunFailure is a
// refused input, which is fine. Aborts when the result does not verify.
inline void ImportAndVerify(Importer& importer) {
  StdioFile scratch = StdioFile::CreateScratch();
  {
    SourceWriter writer(scratch, importer.Header().title, importer.Header().description);
    importer.WriteEntries(writer);
  }
  scratch.Rewind();
  std::string source;
  std::uint8_t buffer[4096];
  for (std::size_t got; (got = scratch.Read(buffer)) != 0;) {
    source.append(reinterpret_cast<const char*>(buffer), got);
  }
  const std::vector<std::uint8_t> file = CompileSource(source, 0);
  const auto verified = reader::VerifyDictionary(file);
  if (!verified.Ok()) {
    std::fprintf(stderr, "an imported dictionary fails verification: %s\n",
                 reader::Describe(verified.Error()).c_str());
    std::abort();
  }
}

// Splits `input` at the first `count - 1` occurrences of the separator "\n--\n".
inline std::vector<std::string_view> Pieces(std::string_view input, std::size_t count) {
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < count) {
    const std::size_t at = input.find("\n--\n");
    if (at == std::string_view::npos) {
      break;
    }
    pieces.push_back(input.substr(0, at));
    input.remove_prefix(at + 4);
  }
  pieces.push_back(input);
  pieces.resize(count);
  return pieces;
}

}  // namespace quillory::fuzzing
