// What qlread writes for people, as golden transcripts (support/GoldenFile.h): every
// tests/data/transcripts/qlread/NAME.commands runs line by line against the dictionaries in
// tests/data/, and what each run wrote (standard output, standard error, exit status) is kept
// in NAME.golden beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "qlread/RunQlread.h"
#include "support/GoldenFile.h"

namespace quillory::qlread {
namespace {

namespace qt = quillory::testing;

// A section of a transcript: its title line, then the bytes as written, marked where they do
// not end a line.
void PutSection(std::string& transcript, std::string_view title, const std::string& bytes) {
  if (bytes.empty())
    return;
  transcript += "--- ";
  transcript += title;
  transcript += '\n';
  transcript += bytes;
  if (bytes.back() != '\n')
    transcript += "\n\\ no line end\n";
}

// Replaces every occurrence of from in text with to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Transcript(const std::filesystem::path& commands) {
  const std::string data = qt::DataPath().string();
  std::string transcript;
  for (const std::string& line : qt::TranscriptLines(commands)) {
    std::vector<std::string> words = qt::CommandWords(line);
    for (std::string& word : words) {
      if (!word.empty() && std::filesystem::is_regular_file(qt::DataPath(word)))
        word = qt::DataPath(word).string();
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunQlread(words, out, err);
    transcript += "$ qlread " + line + "\n";
    PutSection(transcript, "stdout", Replaced(out.str(), data, ""));
    PutSection(transcript, "stderr", Replaced(err.str(), data, ""));
    transcript += "--- status " + std::to_string(status) + "\n\n";
  }
  return transcript;
}

TEST(Transcripts, QlreadWritesWhatTheGoldenFilesHold) {
  const auto inputs = qt::FilesEndingWith(qt::DataPath("transcripts/qlread"), ".commands");
  ASSERT_FALSE(inputs.empty());
  for (const std::filesystem::path& commands : inputs) {
    std::filesystem::path golden = commands;
    golden.replace_extension(".golden");
    EXPECT_EQ(qt::CompareWithGolden(golden, Transcript(commands)), "");
  }
}

}  // namespace
}  // namespace quillory::qlread
