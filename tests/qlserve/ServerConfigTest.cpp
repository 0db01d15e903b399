// qlserve's configuration: the file's keys and their errors, database arguments, and the
// command line's mistakes with their messages and exit statuses, run in process (a run that
// gets as far as serving is tested over sockets in tests/server/ServerTest.cpp).
#include <gtest/gtest.h>

#include <sstream>

#include "qlserve/RunQlserve.h"
#include "qlserve/ServerConfig.h"
#include "search/support/ScratchLanguage.h"
#include "support/TemporaryFolder.h"

namespace quillory::server {
namespace {

using quillory::testing::TemporaryFolder;

// The numbers in the file all differ, so a key that filled its neighbour's field would show up as
// a wrong value in one of the checks below.
TEST(ServerConfig, EveryKeySetsItsFieldAndDatabasesAreTakenFromTheFilesFolder) {
  TemporaryFolder folder;
  const std::string path = folder.WriteFile("qlserve.conf",
                                            "# a comment\n"
                                            "\n"
                                            "listen 127.0.0.1:2000   # after a value too\n"
                                            "listen [::1]:2001\n"
                                            "http 0.0.0.0:8080\n"
                                            "database animals.dql\n"
                                            "database plants=/srv/plants.dql\n"
                                            "max-clients 7\n"
                                            "idle-timeout 8\n"
                                            "session-timeout 9\n"
                                            "max-queries 10\n"
                                            "max-matches 11\n"
                                            "max-definitions 12\n"
                                            "scan-threads 13\n"
                                            "scan-timeout 1.5\n"
                                            "file-check 0.25\n"
                                            "table-memory 17\n"
                                            "http-max-clients 14\n"
                                            "http-idle-timeout 15\n"
                                            "http-request-timeout 16\n"
                                            "max-clients-per-address 18\n"
                                            "max-scans-per-address 19\n"
                                            "http-max-clients-per-address 20\n");
  ServerConfig config;
  // The fields mean nothing if the read failed, so the test stops here in that case.
  ASSERT_TRUE(ReadConfigFile(path, config));
  // A repeated listen adds an address instead of replacing the last one, and the order of the file
  // is kept. The trailing comment on the first listen line must not end up in its value.
  EXPECT_EQ(config.listen, (std::vector<std::string>{"127.0.0.1:2000", "[::1]:2001"}));
  EXPECT_EQ(config.http, (std::vector<std::string>{"0.0.0.0:8080"}));
  ASSERT_EQ(config.databases.size(), 2u);
  // A relative path is resolved against the folder that holds the configuration file, not the
  // working directory, and the name is the file name without its extension.
  EXPECT_EQ(config.databases[0].path, folder.Path("animals.dql").string());
  EXPECT_EQ(config.databases[0].name, "animals");
  // With NAME=PATH the name comes from the left side, and an absolute path stays as written.
  EXPECT_EQ(config.databases[1].name, "plants");
  EXPECT_EQ(config.databases[1].path, "/srv/plants.dql");
  const Limits& limits = config.limits;
  EXPECT_EQ(limits.maxClients, 7u);
  EXPECT_EQ(limits.idleSeconds, 8u);
  EXPECT_EQ(limits.sessionSeconds, 9u);
  EXPECT_EQ(limits.maxQueries, 10u);
  EXPECT_EQ(limits.maxMatches, 11u);
  EXPECT_EQ(limits.maxDefinitions, 12u);
  EXPECT_EQ(limits.scanThreads, 13u);
  // Fractions of a second are kept by storing milliseconds: 1.5 becomes 1500, and the 0.25 of
  // file-check becomes 250.
  EXPECT_EQ(limits.scanMillis, 1500u);
  EXPECT_EQ(limits.fileCheck, std::chrono::milliseconds(250));
  EXPECT_EQ(limits.tableMiB, 17u);
  EXPECT_EQ(config.httpLimits.maxClients, 14u);
  EXPECT_EQ(config.httpLimits.idleSeconds, 15u);
  EXPECT_EQ(config.httpLimits.requestSeconds, 16u);
  EXPECT_EQ(limits.maxClientsPerAddress, 18u);
  EXPECT_EQ(limits.maxScansPerAddress, 19u);
  EXPECT_EQ(config.httpLimits.maxClientsPerAddress, 20u);
}

// Each text holds a single mistake, so the whole message can be compared, path and line number
// included.
TEST(ServerConfig, AMistakeNamesItsLine) {
  TemporaryFolder folder;
  struct Case {
    std::string text;
    std::string message;  // after "PATH:"
  };
  const std::vector<Case> cases = {
      {"frobnicate 3\n", "1: unknown key \"frobnicate\""},
      {"\nmax-clients\n", "2: \"max-clients\" needs a value"},
      {"max-clients 0\n", "1: max-clients needs a count above 0, not \"0\""},
      {"max-clients-per-address 0\n",
       "1: max-clients-per-address needs a count above 0, not \"0\""},
      {"max-scans-per-address -1\n", "1: max-scans-per-address needs a count, not \"-1\""},
      {"scan-threads 65\n", "1: scan-threads needs a count above 0, not \"65\""},
      {"scan-timeout 2s\n", "1: scan-timeout needs seconds from 0.001 to 86400, not \"2s\""},
      {"table-memory 0\n", "1: table-memory needs a count above 0, not \"0\""},
      {"file-check -1\n", "1: file-check needs seconds from 0 to 86400, not \"-1\""},
      {"listen nohostport\n", "1: listen needs HOST:PORT, not \"nohostport\""},
      {"http [::1]:70000\n", "1: http needs HOST:PORT, not \"[::1]:70000\""},
  };
  for (const auto& c : cases) {
    const std::string path = folder.WriteFile("bad.conf", c.text);
    // A new config for each case, so nothing read from an earlier text can affect a later one.
    ServerConfig config;
    auto read = ReadConfigFile(path, config);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.Error().message, path + ":" + c.message);
  }
  // A file that cannot be read has no line to name, so its message carries the path alone.
  ServerConfig config;
  auto missing = ReadConfigFile(folder.Path("missing.conf").string(), config);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Error().message,
            "cannot read the configuration file " + folder.Path("missing.conf").string());
}

// The second argument is the folder that a relative path is resolved against; an empty one leaves
// the path as given.
TEST(ServerConfig, ADatabaseArgumentIsNamedByItsFileUnlessItSaysAName) {
  EXPECT_EQ(DatabaseArgument("animals.dql", "").name, "animals");
  EXPECT_EQ(DatabaseArgument("zoo=animals.dql", "").name, "zoo");
  EXPECT_EQ(DatabaseArgument("zoo=animals.dql", "").path, "animals.dql");
  // A '=' in a folder's name is part of the path.
  EXPECT_EQ(DatabaseArgument("/a=b/animals.dql", "").path, "/a=b/animals.dql");
  // The folder is put in front of a relative path only; the absolute one below ignores it.
  EXPECT_EQ(DatabaseArgument("animals.dql", "/etc").path, "/etc/animals.dql");
  EXPECT_EQ(DatabaseArgument("/srv/animals.dql", "/etc").path, "/srv/animals.dql");
}

// Reading goes on after a wrong line: the mistakes are gathered into one error, and the good lines
// around them still set their fields.
TEST(ServerConfigFile, EveryWrongLineIsNamedAndTheRightOnesRead) {
  TemporaryFolder folder;
  const std::string path = folder.WriteFile("qlserve.conf",
                                            "# a comment\n"
                                            "max-clients 7\n"
                                            "frobnicate 3\n"
                                            "scan-timeout 2s\n"
                                            "listen nohostport\n"
                                            "idle-timeout\n"
                                            "scan-threads 65\n"
                                            "database a=x.dql\n"
                                            "http 127.0.0.1:8080\n"
                                            "trusted-proxies 10.0.0.0/8 nonsense\n");
  ServerConfig config;
  const Status read = ReadConfigFile(path, config);
  ASSERT_FALSE(read.Ok());
  // Describe is searched for every mistake, by line number and the start of its message, so the
  // rest of the wording may change without breaking this test.
  const std::string why = read.Error().Describe();
  for (const char* expected :
       {":3: unknown key \"frobnicate\"", ":4: scan-timeout needs seconds",
        ":5: listen needs HOST:PORT", ":6: \"idle-timeout\" needs a value",
        ":7: scan-threads needs a count", ":10: trusted-proxies needs ADDRESS or ADDRESS/BITS"})
    EXPECT_NE(why.find(expected), std::string::npos) << expected << " in\n" << why;
  // A right line between the wrong ones must not be reported.
  EXPECT_EQ(why.find(":2:"), std::string::npos) << why;
  EXPECT_EQ(config.limits.maxClients, 7u);
  ASSERT_EQ(config.databases.size(), 1u);
  EXPECT_EQ(config.databases[0].path, folder.Path("x.dql").string());
  EXPECT_EQ(config.http, std::vector<std::string>{"127.0.0.1:8080"});
}

// RestartSettingsChanged compares two configurations and returns the keys whose values differ.
// Databases are left out of that answer, so a file that changes only them gives an empty list.
TEST(ServerConfigFile, EverySettingButTheDatabasesIsForARestart) {
  struct Case {
    std::string lines;
    std::vector<std::string> changed;
  };
  // Apart from the first and last cases, each value differs from its default, or the key would not
  // be listed. The names are compared as a vector, so their order matters as well.
  const std::vector<Case> cases = {
      {"database other.dql\n", {}},
      {"max-clients 5\nscan-timeout 0.5\n", {"max-clients", "scan-timeout"}},
      {"listen 127.0.0.1:1\nhttp 127.0.0.1:2\n", {"listen", "http"}},
      {"trusted-proxies 127.0.0.1 10.0.0.0/8\n", {"trusted-proxies"}},
      {"drain-seconds 0\n", {"drain-seconds"}},  // 0 is allowed: no drain
      {"file-check 0\n", {"file-check"}},        // 0 is allowed: a look on every request
      {"max-clients-per-address 1\nmax-scans-per-address 2\nhttp-max-clients-per-address 3\n",
       {"max-clients-per-address", "max-scans-per-address", "http-max-clients-per-address"}},
      {"idle-timeout 1\nsession-timeout 2\nmax-queries 3\nmax-matches 4\nmax-definitions 5\n"
       "scan-threads 6\nhttp-max-clients 7\nhttp-idle-timeout 8\nhttp-request-timeout 9\n",
       {"idle-timeout", "session-timeout", "max-queries", "max-matches", "max-definitions",
        "scan-threads", "http-max-clients", "http-idle-timeout", "http-request-timeout"}},
      // The defaults written out change nothing.
      {"max-clients 2000\nscan-timeout 10\nmax-clients-per-address 32\n"
       "http-max-clients-per-address 64\nmax-scans-per-address 0\n",
       {}},
  };
  TemporaryFolder folder;
  for (const auto& c : cases) {
    // Left untouched, so it holds the defaults. That is why the last case, which writes default
    // values such as max-clients 2000, must report no change.
    ServerConfig running;
    ServerConfig fresh;
    ASSERT_TRUE(ReadConfigFile(folder.WriteFile("fresh.conf", c.lines), fresh).Ok()) << c.lines;
    EXPECT_EQ(RestartSettingsChanged(running, fresh), c.changed) << c.lines;
  }
}

// DICT is the default service: with neither listen nor http set it is served. Setting http alone
// turns it off, and a listen address or passed-in sockets turn it on again.
TEST(ServerConfigFile, DictIsServedUnlessOnlyHttpIsAskedFor) {
  ServerConfig none;
  ServerConfig httpOnly;
  httpOnly.http = {"127.0.0.1:8080"};
  ServerConfig both = httpOnly;
  both.listen = {"127.0.0.1:2628"};
  EXPECT_TRUE(ServesDict(none, false));
  EXPECT_FALSE(ServesDict(httpOnly, false));
  EXPECT_TRUE(ServesDict(httpOnly, true));  // systemd's sockets are DICT's
  EXPECT_TRUE(ServesDict(both, false));
}

// A mistake in the arguments ends with status 2, and a configuration file with a wrong line ends
// with status 1. The errors are compared whole, with the program's name in front of each line.
TEST(RunQlserve, CommandLineMistakesSayWhyWithTheirStatus) {
  TemporaryFolder folder;
  const std::string missing = folder.Path("missing.dql").string();
  const std::string conf = folder.WriteFile("bad.conf", "frobnicate 3\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  };
  // The second case passes no arguments at all, which is a mistake because there is then no
  // dictionary to serve.
  const std::vector<Case> cases = {
      {{"--bogus"},
       2,
       "qlserve: The following argument was not expected: --bogus\n"
       "qlserve: try qlserve --help\n"},
      {{}, 2, "qlserve: no dictionary to serve: name one, or a configuration file that does\n"},
      {{"--config", conf}, 1, "qlserve: " + conf + ":1: unknown key \"frobnicate\"\n"},
  };
  for (const auto& c : cases) {
    // New streams for each case, so the exact comparison sees the text of one run only.
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunQlserve(c.arguments, out, err), c.status);
    EXPECT_EQ(err.str(), c.error);
    // Mistakes go to the error stream alone, which keeps standard output empty for whoever reads
    // it.
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out;
  std::ostringstream err;
  // Asking for the version is no mistake even though no dictionary is named: it ends with status 0
  // and writes to standard output only.
  EXPECT_EQ(RunQlserve({"--version"}, out, err), 0);
  EXPECT_EQ(out.str(), std::string("qlserve (Quillory) ") + QUILLORY_VERSION + "\n");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace quillory::server

namespace quillory::server {
namespace {

// Languages for every database, one database's own, none; a language not installed or a
// database-languages naming no database is refused with its line.
TEST(ServerConfig, LanguagesGoToEveryDatabaseOrToTheOneNamed) {
  // The made-up language has to exist before the file is read, because ReadConfigFile itself
  // refuses a language that is not installed. The object also has to outlive folder, which is a
  // reference obtained from it.
  const search::testing::ScratchLanguage language("qx_QY", "SET UTF-8\n", "1\ngato\n");
  const quillory::testing::TemporaryFolder& folder = language.Folder();
  const std::string path = folder.WriteFile("qlserve.conf",
                                            "database a=a.dql\n"
                                            "database b=b.dql\n"
                                            "database c=c.dql\n"
                                            "languages qx_QY\n"
                                            "database-languages b none\n");
  ServerConfig config;
  ASSERT_TRUE(ReadConfigFile(path, config));
  // A second step after reading: it gives each database its languages once the whole list of
  // databases is known.
  ASSERT_TRUE(ApplyLanguages(config));
  ASSERT_EQ(config.databases.size(), 3u);
  // a and c take the general list, while the line for b replaces it. The word none gives b an
  // empty list, not a language called none.
  EXPECT_EQ(config.databases[0].languages, std::vector<std::string>{"qx_QY"});
  EXPECT_EQ(config.databases[1].languages, std::vector<std::string>{});
  EXPECT_EQ(config.databases[2].languages, std::vector<std::string>{"qx_QY"});

  // Both mistakes are found while reading, without ApplyLanguages. The second line names a
  // database but gives no list.
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"languages zz_NOPE\n", "bad.conf:1: no hunspell dictionary for language 'zz_NOPE'"},
           {"database-languages a\n", "bad.conf:1: database-languages needs NAME LIST"}}) {
    const std::string bad = folder.WriteFile("bad.conf", text);
    ServerConfig refused;
    const Status read = ReadConfigFile(bad, refused);
    ASSERT_FALSE(read.Ok()) << text;
    // Searched for instead of compared, since the message begins with the folder's path.
    EXPECT_NE(read.Error().message.find(message), std::string::npos) << read.Error().message;
  }
  // The line is well formed and its language is installed, so reading accepts it. Only
  // ApplyLanguages can tell that no database is called z.
  const std::string unnamed = folder.WriteFile("unnamed.conf", "database-languages z qx_QY\n");
  ServerConfig config2;
  ASSERT_TRUE(ReadConfigFile(unnamed, config2));
  const Status applied = ApplyLanguages(config2);
  ASSERT_FALSE(applied.Ok());
  // This message names the key and the database but no path or line, unlike the mistakes found
  // while reading.
  EXPECT_EQ(applied.Error().message, "database-languages: no database \"z\"");
}

}  // namespace
}  // namespace quillory::server
