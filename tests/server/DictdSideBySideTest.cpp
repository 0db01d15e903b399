// The same dictionary built both ways (qlgen and dictd's dictfmt), served by qlserve and by
// dictd on loopback, the same commands sent to both: codes, counts, headword lines and
// definition bodies equal once the banner and dictd's timing text are left out, except where
// dictd breaks RFC 2229, which each case below names.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

using quillory::testing::TemporaryFolder;
using namespace std::chrono_literals;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Definitions in the tab-file convention: "\n" a line break.
const Pairs ENTRIES = {
    {"apple", "A round fruit.\\nIt grows on trees."},
    {"apple", "A maker of computers."},
    {"banana", "A long yellow fruit."},
    {"band", "A group of musicians."},
    {"bandage", "A strip of cloth for a wound."},
    {"cherry", "A small red fruit."},
    {"dots", "..two dots\\n.one dot\\nnone."},
    {"grape", "A fruit that grows in bunches."},
    {"orange", "A citrus fruit.\\nAlso a colour."},
};

std::string Rendered(const std::string& stored) {
  return std::regex_replace(stored, std::regex(R"(\\n)"), "\n");
}

// A port no one listens on now, chosen by the system (dictd cannot report one it chose).
unsigned short FreePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// The reply with the wording of the final status lines (dictd's timing text, its counts after
// "250 ok") left out: their codes stay, as do the 1xx lines with their counts and the text.
std::vector<std::string> Normalised(std::vector<std::string> reply) {
  bool inText = false;
  for (auto& line : reply) {
    if (inText) {
      inText = line != ".\r\n";
      continue;
    }
    const int code = CodeOf(line);
    inText = code == 110 || code == 112 || code == 151 || code == 152;
    if (code >= 200)
      line = line.substr(0, 3);
  }
  return reply;
}

class DictdSideBySideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLORY_REQUIRE(
        ::access("/usr/sbin/dictd", X_OK) == 0 && ::access("/usr/bin/dictfmt", X_OK) == 0,
        "dictd or dictfmt is not installed (scripts/install-deps installs them)");
    std::string source = "Fruit\nA dictionary served both ways.\n";
    std::string dictdSource;
    for (const auto& [headword, definition] : ENTRIES) {
      source += headword + "\n" + definition + "\n";
      dictdSource += ":" + headword + ":" + Rendered(definition) + "\n";
    }
    const std::string dql = CompileDictionary(folder, "fruit.dql", source);
    QUILLORY_REQUIRE(!dql.empty(), "qlgen not built (run through ctest)");
    // dictd reads its files as its own user once started as root.
    std::filesystem::permissions(
        folder.Path(""), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
    const std::string input = folder.WriteFile("fruit.j", dictdSource);
    std::string output;
    ASSERT_EQ(RunProgram({"/bin/sh", "-c",
                          "/usr/bin/dictfmt -j --utf8 --without-headword -s Fruit -u test " +
                              folder.Path("fruit").string() + " < " + input},
                         output),
              0)
        << output;
    const std::string config =
        folder.WriteFile("dictd.conf", "global { listen_to 127.0.0.1 }\ndatabase fruit { data \"" +
                                           folder.Path("fruit.dict").string() + "\" index \"" +
                                           folder.Path("fruit.index").string() + "\" }\n");
    dictdPort = FreePort();
    dictdPid = fork();
    if (dictdPid == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      execl("/usr/sbin/dictd", "dictd", "-c", config.c_str(), "-p",
            std::to_string(dictdPort).c_str(), "--listen-to", "127.0.0.1", "-d", "nodetach",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ours = std::make_unique<ServerProcess>(folder, std::vector<std::string>{dql});
    ASSERT_NE(ours->Port(), 0) << ours->Log();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      DictClient probe(dictdPort);
      if (probe.Connected() && CodeOf(probe.ReadLine()) == 220)
        return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "dictd did not start on port " << dictdPort;
  }

  void TearDown() override {
    if (dictdPid > 0) {
      kill(dictdPid, SIGTERM);
      waitpid(dictdPid, nullptr, 0);
    }
  }

  // The replies of both servers to the same commands, each sent on a fresh connection.
  std::pair<std::vector<std::string>, std::vector<std::string>> Both(const std::string& command) {
    DictClient theirs(dictdPort);
    DictClient mine(ours->Port());
    theirs.ReadReply();
    mine.ReadReply();
    theirs.Send(command + "\r\n");
    mine.Send(command + "\r\n");
    return {Normalised(theirs.ReadReply()), Normalised(mine.ReadReply())};
  }

  TemporaryFolder folder;
  std::unique_ptr<ServerProcess> ours;
  pid_t dictdPid = -1;
  unsigned short dictdPort = 0;
};

TEST_F(DictdSideBySideTest, TheSameCommandsGetTheSameReplies) {
  std::vector<std::string> commands;
  for (const auto& [headword, definition] : ENTRIES)
    if (headword != "dots")
      commands.push_back("DEFINE fruit " + headword);
  for (const std::string word : {"kiwi", "APPLE", "\"bandage\""})
    commands.push_back("DEFINE fruit " + word);
  for (const std::string strategy : {"exact", "prefix", "substring", "suffix"})
    // Not a pattern that its own "00-database-..." headwords meet: dictd lists them.
    for (const std::string word : {"ban", "an", "apple", "na", "zzz"})
      commands.push_back("MATCH fruit " + strategy + " " + word);
  for (const std::string command :
       {"DEFINE * cherry", "DEFINE ! cherry", "MATCH * prefix ba", "DEFINE nosuch apple",
        "MATCH fruit nosuchstrategy apple", "SHOW DB", "SHOW INFO nosuch", "CLIENT me", "QUIT"})
    commands.push_back(command);
  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    const auto [theirs, mine] = Both(command);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(mine, theirs);
  }
}

TEST_F(DictdSideBySideTest, WhereDictdBreaksTheRfcOursFollowsIt) {
  // Dot-stuffing: dictd stuffs only a lone "."; a stored "..two dots" reaches its clients as
  // ".two dots". Ours stuffs every line that starts with a dot.
  const auto [theirs, mine] = Both("DEFINE fruit dots");
  ASSERT_EQ(theirs.size(), mine.size());
  EXPECT_EQ(theirs[2], "..two dots\r\n");
  EXPECT_EQ(mine[2], "...two dots\r\n");
  EXPECT_EQ(theirs[3], ".one dot\r\n");
  EXPECT_EQ(mine[3], "..one dot\r\n");
  // An empty line: dictd gives no reply (its next reply answers the next command); ours 500.
  DictClient mineEmpty(ours->Port());
  mineEmpty.ReadReply();
  mineEmpty.Send("\r\nSTATUS\r\n");
  EXPECT_EQ(CodeOf(mineEmpty.ReadReply().at(0)), 500);
  EXPECT_EQ(CodeOf(mineEmpty.ReadReply().at(0)), 210);
  DictClient theirsEmpty(dictdPort);
  theirsEmpty.ReadReply();
  theirsEmpty.Send("\r\nSTATUS\r\n");
  EXPECT_EQ(CodeOf(theirsEmpty.ReadReply().at(0)), 210);
  // A line over dictd's 4,000 bytes: dictd cuts it and runs its tail as a command of its own;
  // ours answers the whole line once, 500 when it passes 6,144 bytes.
  const std::string longLine = "CLIENT " + std::string(5000, 'x') + "\r\nSTATUS\r\n";
  DictClient mineLong(ours->Port());
  mineLong.ReadReply();
  mineLong.Send(longLine);
  EXPECT_EQ(CodeOf(mineLong.ReadReply().at(0)), 250);
  EXPECT_EQ(CodeOf(mineLong.ReadReply().at(0)), 210);
}

}  // namespace
}  // namespace quillory::server::testing
