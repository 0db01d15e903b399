// What DICT clients and HTTP clients read, as golden transcripts (support/GoldenFile.h), over
// the dictionaries in tests/data/ as databases named by their files: every
// tests/data/transcripts/dict/NAME.commands is one session's command lines, every
// tests/data/transcripts/http/NAME.requests a list of GET targets; NAME.golden beside each
// holds the replies.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/HttpApi.h"
#include "server/Protocol.h"
#include "server/support/DataDatabases.h"
#include "support/GoldenFile.h"

namespace quillory::server {
namespace {

namespace qt = quillory::testing;

using testing::DataDatabases;

std::string DictTranscript(const std::filesystem::path& commands) {
  const Databases databases(DataDatabases());
  const Limits limits;
  ProtocolSession session(databases, limits, ServerIdentity{"localhost", "VERSION"},
                          "<1.2@localhost>");
  std::string transcript = session.Banner();
  for (const std::string& line : qt::TranscriptLines(commands)) {
    Reply reply = session.Answer(line);
    transcript += "C: " + line + "\r\n" + reply.text;
    if (reply.rest) {
      std::string part;
      while (reply.rest->Next(part)) {
        transcript += part;
        part.clear();
      }
      transcript += part;
    }
    if (reply.close)
      transcript += "(closed)\r\n";
  }
  return transcript;
}

std::string HttpTranscript(const std::filesystem::path& requests) {
  const Databases databases(DataDatabases());
  const Limits limits;
  const HttpApi api(databases, limits);
  std::string transcript;
  for (const std::string& target : qt::TranscriptLines(requests)) {
    const auto question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    // The ETag names the files' identities (inode, change time): whether there is one is kept.
    const HttpAnswer answer = api.Answer(path, query, "", {});
    transcript += "GET " + target + "\n" + std::to_string(answer.status) + " " +
                  std::string(answer.contentType) + (answer.etag.empty() ? "" : " (tagged)") +
                  " route " + answer.route + "\n" + answer.body + "\n";
  }
  return transcript;
}

template <typename Transcript>
void CompareAll(const std::string& folder, const std::string& ending, Transcript transcript) {
  const auto inputs = qt::FilesEndingWith(qt::DataPath(folder), ending);
  ASSERT_FALSE(inputs.empty()) << "no " << ending << " in " << qt::DataPath(folder);
  for (const std::filesystem::path& input : inputs) {
    std::filesystem::path golden = input;
    golden.replace_extension(".golden");
    EXPECT_EQ(qt::CompareWithGolden(golden, transcript(input)), "");
  }
}

TEST(Transcripts, DictSessionsReplyWhatTheGoldenFilesHold) {
  CompareAll("transcripts/dict", ".commands", DictTranscript);
}

TEST(Transcripts, HttpApiAnswersWhatTheGoldenFilesHold) {
  CompareAll("transcripts/http", ".requests", HttpTranscript);
}

}  // namespace
}  // namespace quillory::server
