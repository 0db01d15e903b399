// The compiler's output for the sources in tests/data/, byte for byte against the dictionaries
// kept beside them, so that any change to what qlgen writes shows up as a changed file in
// review. After a change meant to alter the output, rewrite them with
//   quillory_tests --gtest_filter='GoldenFiles.*' --update
// and check the difference (support/GoldenFile.h). The worked example of docs/format.md is one
// of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "format/DictionaryFormat.h"
#include "job/CompileSource.h"
#include "support/GoldenFile.h"

namespace quillory {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::DataPath;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every tests/data/NAME.txt compiles to tests/data/NAME.dql; a NAME ending in "-ignore-case"
// is compiled as qlgen -i compiles.
TEST(GoldenFiles, CompileToTheKeptBytes) {
  const auto sources = testing::FilesEndingWith(DataPath(), ".txt");
  ASSERT_FALSE(sources.empty()) << "no sources in " << DataPath();
  for (const std::filesystem::path& source : sources) {
    const std::string name = source.stem().string();
    const std::uint32_t flags = name.ends_with("-ignore-case") ? FLAG_IGNORE_CASE : 0;
    const Bytes compiled = CompileSource(ReadText(source), flags);
    std::filesystem::path golden = source;
    golden.replace_extension(".dql");
    EXPECT_EQ(testing::CompareWithGolden(golden, std::string(compiled.begin(), compiled.end())),
              "");
  }
}

// The lines of text from its line `heading` up to the next heading of the same level.
std::vector<std::string> Section(const std::string& text, const std::string& heading) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) {
      if (inside) {
        break;
      }
      inside = line == heading;
      continue;
    }
    if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The lines of the first ``` block among lines.
std::vector<std::string> FirstBlock(const std::vector<std::string>& lines) {
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& line : lines) {
    if (line.starts_with("```")) {
      if (inside) {
        break;
      }
      inside = true;
    } else if (inside) {
      block.push_back(line);
    }
  }
  return block;
}

// The lines of an xxd dump among lines: eight hex digits and a colon.
std::vector<std::string> DumpLines(const std::vector<std::string>& lines) {
  std::vector<std::string> dump;
  for (const std::string& line : lines) {
    if (line.size() > 9 && line[8] == ':' &&
        std::all_of(line.begin(), line.begin() + 8, [](char c) { return std::isxdigit(c); })) {
      dump.push_back(line);
    }
  }
  return dump;
}

// The bytes of xxd -g1 lines: the two-digit groups between the address and the text column.
Bytes FromHexDump(const std::vector<std::string>& lines) {
  Bytes bytes;
  for (const std::string& line : lines) {
    std::istringstream fields(line.substr(line.find(':') + 1));
    std::string field;
    while (fields >> field && field.size() == 2 && std::isxdigit(field[0]) &&
           std::isxdigit(field[1])) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(field, nullptr, 16)));
    }
  }
  return bytes;
}

// docs/format.md says its worked example "can be checked byte for byte": its source is
// tests/data/bees.txt and its dump the compiled file, which is kept as bees.dql.
TEST(GoldenFiles, TheFormatDocumentsWorkedExampleIsWhatTheCompilerWrites) {
  const std::string document =
      ReadText(std::filesystem::path(QUILLORY_SOURCE_DIR) / "docs" / "format.md");
  const std::vector<std::string> section = Section(document, "## Worked example");
  ASSERT_FALSE(section.empty());
  std::string source;
  for (const std::string& line : FirstBlock(section)) {
    source += line + "\n";
  }
  EXPECT_EQ(source, ReadText(DataPath("bees.txt")));
  const Bytes dumped = FromHexDump(DumpLines(section));
  const Bytes compiled = CompileSource(source, 0);
  ASSERT_EQ(dumped.size(), 81u);  // as the document counts them
  EXPECT_EQ(dumped, compiled);
  const std::string kept = ReadText(DataPath("bees.dql"));
  EXPECT_EQ(std::string(dumped.begin(), dumped.end()), kept);
}

}  // namespace
}  // namespace quillory
