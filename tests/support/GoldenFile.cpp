/*
 * Backs the golden-file and transcript tests: it finds inputs by ending, splits transcripts into
 * lines and command words, and compares a run's output with the stored bytes. The comparison
 * touches the disk on each path, so a stale .got never outlives a match or an update.
 */
#include "support/GoldenFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/TemporaryFolder.h"

namespace quillory::testing {

bool UpdatingGoldenFiles() {
  // GetArgvs holds the arguments InitGoogleTest was given, so that must run first; the leading ::
  // avoids this file's own testing namespace.
  const std::vector<std::string> arguments = ::testing::internal::GetArgvs();
  return std::find(arguments.begin(), arguments.end(), "--update") != arguments.end();
}

std::filesystem::path DataPath(std::string_view name) {
  return std::filesystem::path(QUILLORY_SOURCE_DIR) / "tests" / "data" / name;
}

std::vector<std::filesystem::path> FilesEndingWith(const std::filesystem::path& folder,
                                                   std::string_view ending) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename().string().ends_with(ending))
      found.push_back(entry.path());
  }
  // Directory iteration order is unspecified, so sorting keeps runs repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::string CompareWithGolden(const std::filesystem::path& golden, std::string_view got) {
  std::filesystem::path gotPath = golden;
  // += appends to the name itself, so a.txt gives a.txt.got, where /= would name a child.
  gotPath += ".got";
  if (UpdatingGoldenFiles()) {
    WriteBytes(golden, got);
    std::filesystem::remove(gotPath);
    return "";
  }
  const std::string kept = std::filesystem::exists(golden) ? ReadFileBytes(golden) : "";
  // A missing golden reads as empty above; checking existence again stops empty output from
  // matching it.
  if (std::filesystem::exists(golden) && kept == got) {
    std::filesystem::remove(gotPath);
    return "";
  }
  WriteBytes(gotPath, got);
  return golden.string() + " differs from this run's output, written to " + gotPath.string() +
         " (diff or cmp the two); if the change is meant, rerun with --update";
}

std::vector<std::string> CommandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty() so that '' still counts: a '' 'b c'd gives "a", "" and "b cd",
  // while runs of spaces add nothing.
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '\'') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord)
        words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord)
    words.push_back(word);
  return words;
}

std::vector<std::string> TranscriptLines(const std::filesystem::path& input) {
  std::istringstream in(ReadFileBytes(input));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() != '#')
      lines.push_back(line);
  }
  return lines;
}

}  // namespace quillory::testing
