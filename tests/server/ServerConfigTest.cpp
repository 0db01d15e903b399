/*
 * Feeds texts to SplitHostPort and whole configuration files to ReadConfigFile, then compares the
 * results with expected values. Each file is written to a temporary folder and read into a fresh
 * ServerConfig, and the returned Status is looked at before the fields or the error message.
 * Accepted and refused inputs meet at the limits, such as port 65535 against 65536 or 64 scan
 * threads against 65, so a limit moved by one fails a test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/ServerConfig.h"
#include "support/TemporaryFolder.h"

namespace quillory::server {
namespace {

using quillory::testing::TemporaryFolder;

// An empty split marks a text that must be refused.
struct SplitCase {
  std::string text;
  std::optional<HostPort> split;
};

// Brackets are what lets a host hold colons: "[::1]:80" gives the host "::1" without them, while
// the bare "::1:80" is refused. Port 0 is accepted; an empty host, an empty port, a sign or a
// letter in the port is not.
TEST(ServerConfigTest, SplitHostPortTakesHostPortOrBracketedAddress) {
  const std::vector<SplitCase> cases = {
      {"127.0.0.1:2628", HostPort{"127.0.0.1", 2628}},
      {"localhost:0", HostPort{"localhost", 0}},
      {"example.org:65535", HostPort{"example.org", 65535}},
      {"[::1]:80", HostPort{"::1", 80}},
      {"[fe80::1%eth0]:8080", HostPort{"fe80::1%eth0", 8080}},
      {"host:65536", std::nullopt},
      {"host:", std::nullopt},
      {"host:8o", std::nullopt},
      {"host:+80", std::nullopt},
      {":80", std::nullopt},
      {"host", std::nullopt},
      {"::1:80", std::nullopt},
      {"[::1]80", std::nullopt},
      {"[]:80", std::nullopt},
      {"", std::nullopt},
  };
  for (const SplitCase& c : cases) {
    const std::optional<HostPort> split = SplitHostPort(c.text);
    // Stops the test on a disagreement, since the lines below dereference c.split whenever split
    // has a value.
    ASSERT_EQ(split.has_value(), c.split.has_value()) << c.text;
    if (split) {
      EXPECT_EQ(split->host, c.split->host) << c.text;
      EXPECT_EQ(split->port, c.split->port) << c.text;
    }
  }
}

// The numbers 5 to 13 are each given to one key, so a value stored in another key's field shows up
// as a wrong number. The text also mixes in blank lines, a tab, doubled spaces and a CRLF ending,
// none of which may reach a value.
TEST(ServerConfigTest, EveryKeyIsReadIntoItsField) {
  const TemporaryFolder folder;
  const std::string path = folder.WriteFile("qlserve.conf",
                                            "# a comment line\n"
                                            "\n"
                                            "listen 127.0.0.1:2629   # after a value too\n"
                                            "listen [::1]:2629\n"
                                            "http 127.0.0.1:8080\n"
                                            "\tdatabase  words=words.dql \r\n"
                                            "database /srv/other.dql\n"
                                            "max-clients 5\n"
                                            "idle-timeout 6\n"
                                            "session-timeout 7\n"
                                            "max-queries 8\n"
                                            "max-matches 9\n"
                                            "max-definitions 10\n"
                                            "scan-threads 64\n"
                                            "scan-timeout 1.25\n"
                                            "http-max-clients 11\n"
                                            "http-idle-timeout 12\n"
                                            "http-request-timeout 13\n");
  ServerConfig config;
  const Status read = ReadConfigFile(path, config);
  ASSERT_TRUE(read.Ok()) << read.Error().Describe();
  // A repeated key adds to its list in file order, and a comment after a value is cut off with the
  // spaces before it.
  EXPECT_EQ(config.listen, (std::vector<std::string>{"127.0.0.1:2629", "[::1]:2629"}));
  EXPECT_EQ(config.http, (std::vector<std::string>{"127.0.0.1:8080"}));
  ASSERT_EQ(config.databases.size(), 2u);
  EXPECT_EQ(config.databases[0].name, "words");
  // A relative path is taken from the configuration file's own folder; the absolute one below
  // stays as written.
  EXPECT_EQ(config.databases[0].path, folder.Path("words.dql").string());
  EXPECT_EQ(config.databases[1].path, "/srv/other.dql");
  EXPECT_EQ(config.limits.maxClients, 5u);
  EXPECT_EQ(config.limits.idleSeconds, 6u);
  EXPECT_EQ(config.limits.sessionSeconds, 7u);
  EXPECT_EQ(config.limits.maxQueries, 8u);
  EXPECT_EQ(config.limits.maxMatches, 9u);
  EXPECT_EQ(config.limits.maxDefinitions, 10u);
  EXPECT_EQ(config.limits.scanThreads, 64u);
  // Written in seconds, kept in milliseconds: 1.25 becomes 1250.
  EXPECT_EQ(config.limits.scanMillis, 1250u);
  EXPECT_EQ(config.httpLimits.maxClients, 11u);
  EXPECT_EQ(config.httpLimits.idleSeconds, 12u);
  EXPECT_EQ(config.httpLimits.requestSeconds, 13u);
}

struct RefusalCase {
  std::string text;
  std::string message;  // after "PATH:"
};

// The same wording covers zero, trailing letters and values out of range. 4294967296 is 2^32, one
// more than 32 bits hold; 0.0004 seconds is 0.4 ms, less than one whole millisecond; 86400.5 is
// just over a day. The max-matches case has a good first line, which shows that the number in the
// message follows the lines read.
TEST(ServerConfigTest, AMistakeIsRefusedNamingItsLine) {
  const std::vector<RefusalCase> cases = {
      {"frobnicate 3\n", "1: unknown key \"frobnicate\""},
      {"max-queries\n", "1: \"max-queries\" needs a value"},
      {"max-queries   # none\n", "1: \"max-queries\" needs a value"},
      {"listen ::1:2628\n", "1: listen needs HOST:PORT, not \"::1:2628\""},
      {"http host:65536\n", "1: http needs HOST:PORT, not \"host:65536\""},
      {"max-clients 0\n", "1: max-clients needs a count above 0, not \"0\""},
      {"max-matches 3\nmax-matches 3x\n", "2: max-matches needs a count above 0, not \"3x\""},
      {"idle-timeout -1\n", "1: idle-timeout needs a count above 0, not \"-1\""},
      {"session-timeout 4294967296\n",
       "1: session-timeout needs a count above 0, not \"4294967296\""},
      {"scan-threads 65\n", "1: scan-threads needs a count above 0, not \"65\""},
      {"scan-timeout 0.0004\n", "1: scan-timeout needs a count above 0, not \"0.0004\""},
      {"scan-timeout 86400.5\n", "1: scan-timeout needs a count above 0, not \"86400.5\""},
      {"scan-timeout 2s\n", "1: scan-timeout needs a count above 0, not \"2s\""},
      {"http-max-clients 0\n", "1: http-max-clients needs a count above 0, not \"0\""},
      {"http-idle-timeout 0\n", "1: http-idle-timeout needs a count above 0, not \"0\""},
      {"http-request-timeout 0\n", "1: http-request-timeout needs a count above 0, not \"0\""},
  };
  const TemporaryFolder folder;
  for (const RefusalCase& c : cases) {
    // The same name is written again for each case, so the file holds just this case's text when
    // it is read.
    const std::string path = folder.WriteFile("bad.conf", c.text);
    ServerConfig config;
    const Status read = ReadConfigFile(path, config);
    ASSERT_FALSE(read.Ok()) << c.text;
    EXPECT_EQ(read.Error().message, path + ":" + c.message);
    EXPECT_EQ(read.Error().kind, ErrorKind::System);
  }
}

TEST(ServerConfigTest, AnUnreadableFileIsRefused) {
  const TemporaryFolder folder;
  // Path gives the name without creating the file. With no line to blame, the message carries the
  // path alone.
  const std::string path = folder.Path("missing.conf").string();
  ServerConfig config;
  const Status read = ReadConfigFile(path, config);
  ASSERT_FALSE(read.Ok());
  EXPECT_EQ(read.Error().message, "cannot read the configuration file " + path);
}

}  // namespace
}  // namespace quillory::server
