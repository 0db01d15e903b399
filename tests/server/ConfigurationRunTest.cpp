// qlserve's configuration as a running server takes it: a SIGHUP refused whole while the
// running configuration serves on, what a reload logs as left for a restart, --check-config,
// and which sides the addresses given start (the file's keys alone: tests/qlserve).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "server/support/HttpClient.h"
#include "server/support/ServerHarness.h"
#include "support/ChildProcesses.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

using quillory::testing::TemporaryFolder;
using namespace std::chrono_literals;

const char* ANIMALS_SOURCE = "Animals\nA test dictionary.\nduck\nA water bird.\n";

// How many "listening on" lines the log has for each side.
struct Sides {
  int dict = 0;
  int http = 0;
  bool operator==(const Sides&) const = default;
};

Sides ListeningSides(const std::string& log) {
  Sides sides;
  const std::string mark = "listening on ";
  for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const auto end = log.find('\n', at);
    const bool http = end != std::string::npos && log.compare(end - 7, 7, " (HTTP)") == 0;
    ++(http ? sides.http : sides.dict);
  }
  return sides;
}

// The value of a metric line "name value" in a /metrics text, or -1.
long MetricValue(const std::string& text, const std::string& name) {
  const auto at = text.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stol(text.substr(at + name.size() + 2));
}

class ServerConfigRun : public ::testing::Test {
 protected:
  void SetUp() override {
    animals = CompileDictionary(folder, "animals.dql", ANIMALS_SOURCE);
    if (animals.empty())
      GTEST_SKIP() << "qlgen not built (run through ctest)";
    plants = CompileDictionary(folder, "plants.dql", PLANTS_SOURCE);
  }

  std::string Metrics(unsigned short port) {
    HttpClient client(port);
    const HttpReply reply = client.Get("/metrics");
    EXPECT_EQ(reply.status, 200);
    return reply.body;
  }

  // The names SHOW DB lists.
  std::vector<std::string> Names(DictClient& client) {
    client.Send("SHOW DB\r\n");
    std::vector<std::string> names;
    for (const auto& line : client.ReadReply())
      if (line.find(" \"") != std::string::npos)
        names.push_back(line.substr(0, line.find(' ')));
    return names;
  }

  // Sends SIGHUP and waits (at most 5 s) for the log to grow a line holding mark after it.
  std::string Hangup(const ServerProcess& server, const std::string& mark) {
    const auto before = server.Log().size();
    server.Signal(SIGHUP);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string log = server.Log();
      if (log.find(mark, before) != std::string::npos)
        return log.substr(before);
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no \"" << mark << "\" after SIGHUP:\n" << server.Log();
    return "";
  }

  TemporaryFolder folder;
  std::string animals;
  std::string plants;
};

TEST_F(ServerConfigRun, AReloadThatWouldNotStartIsRefusedWholeAndTheRunningOneServes) {
  const std::string config = folder.WriteFile("qlserve.conf", "database " + animals + "\n");
  ServerProcess server(folder, {"--http", "127.0.0.1:0", "--config", config});
  ASSERT_NE(server.Port(), 0) << server.Log();
  const unsigned short http = HttpPort(server);
  DictClient client(server.Port());
  ASSERT_FALSE(client.ReadReply().empty());
  ASSERT_EQ(Names(client), std::vector<std::string>{"animals"});

  struct Refused {
    std::string lines;
    std::string why;  // in the log's refusal
  };
  const std::vector<Refused> refused = {
      // One missing file of two: neither is put in place.
      {"database " + plants + "\ndatabase " + folder.Path("missing.dql").string() + "\n",
       "missing.dql"},
      {"database " + plants + "\nmax-clients 0\n", "max-clients needs a count"},
      {"# no database\n", "no dictionary to serve"},
  };
  long failures = 0;
  for (const auto& r : refused) {
    folder.WriteFile("qlserve.conf", r.lines);
    const std::string log = Hangup(server, "reload refused");
    EXPECT_NE(log.find(r.why), std::string::npos) << log;
    EXPECT_EQ(Names(client), std::vector<std::string>{"animals"}) << r.lines;
    EXPECT_EQ(MetricValue(Metrics(http), "qlserve_reload_failures_total"), ++failures);
    HttpClient health(http);
    EXPECT_EQ(health.Get("/healthz").status, 200) << r.lines;
  }

  // A good one is put in place; what it changes that a restart applies is logged.
  folder.WriteFile("qlserve.conf",
                   "database " + plants + "\nscan-timeout 3\nhttp 127.0.0.1:1\nmax-clients 9\n");
  const std::string log = Hangup(server, "reloaded");
  EXPECT_NE(log.find("changed but not applied until a restart: max-clients, scan-timeout"),
            std::string::npos)
      << log;
  // The command line's addresses stand in for the file's, so "http" is no change.
  EXPECT_EQ(log.find("http"), std::string::npos) << log;
  EXPECT_EQ(Names(client), std::vector<std::string>{"plants"});
  const std::string metrics = Metrics(http);
  EXPECT_EQ(MetricValue(metrics, "qlserve_reload_failures_total"), failures);
  EXPECT_EQ(MetricValue(metrics, "qlserve_configuration_reloads_total"), 1);
}

TEST_F(ServerConfigRun, CheckConfigExitsZeroOrOneWithEveryReason) {
  const std::string qlserve = quillory::testing::BuiltProgram("qlserve");
  struct Case {
    std::string lines;
    int status;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"database " + animals + "\nmax-clients 5\n", 0, {"good, 1 dictionaries"}},
      {"database " + animals + "\nfrobnicate 1\nscan-timeout 0\n",
       1,
       {"check.conf:2: unknown key", "check.conf:3: scan-timeout needs"}},
      {"database " + folder.Path("gone.dql").string() + "\ndatabase " +
           folder.Path("lost.dql").string() + "\n",
       1,
       {"gone.dql", "lost.dql"}},
      {"max-clients 5\n", 1, {"no dictionary to serve"}},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(
        RunProgram({qlserve, "--check-config", folder.WriteFile("check.conf", c.lines)}, output),
        c.status)
        << output;
    for (const auto& said : c.said)
      EXPECT_NE(output.find(said), std::string::npos) << said << " in\n" << output;
    // It checks, never serves.
    EXPECT_EQ(output.find("listening"), std::string::npos) << output;
  }
  std::string output;
  EXPECT_EQ(RunProgram({qlserve, "--check-config", folder.Path("absent.conf").string()}, output),
            1);
  EXPECT_NE(output.find("cannot read the configuration file"), std::string::npos) << output;
}

TEST_F(ServerConfigRun, TheCommandLinesAddressesReplaceTheFilesOfBothKinds) {
  const std::string both = folder.WriteFile(
      "both.conf", "listen 127.0.0.1:0\nhttp 127.0.0.1:0\ndatabase " + animals + "\n");
  const std::string httpOnly =
      folder.WriteFile("http.conf", "http 127.0.0.1:0\ndatabase " + animals + "\n");
  struct Case {
    std::vector<std::string> arguments;
    Sides sides;
  };
  const std::vector<Case> cases = {
      {{"--config", both}, {1, 1}},
      {{"--config", both, "--http", "127.0.0.1:0"}, {0, 1}},
      {{"--config", both, "--listen", "127.0.0.1:0"}, {1, 0}},
      {{"--config", httpOnly}, {0, 1}},
      {{"--http", "127.0.0.1:0", "--listen", "127.0.0.1:0", animals}, {1, 1}},
  };
  for (const auto& c : cases) {
    ServerProcess server(folder, c.arguments, Addresses::AsGiven);
    ASSERT_NE(server.Port(), 0) << server.Log();
    std::this_thread::sleep_for(100ms);  // every listening line is out before it serves
    EXPECT_EQ(ListeningSides(server.Log()), c.sides) << server.Log();
  }
}

TEST_F(ServerConfigRun, HttpAloneStartsWhereTheDictPortIsTaken) {
  // What dictd holds where it runs; if another program holds it already, all the better.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(2628);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool held = bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    listen(holder, 1) == 0;
  ServerProcess server(folder, {"--http", "127.0.0.1:0", animals}, Addresses::AsGiven);
  close(holder);
  ASSERT_NE(server.Port(), 0) << (held ? "" : "(2628 held elsewhere) ") << server.Log();
  HttpClient client(server.Port());
  EXPECT_EQ(client.Get("/api/define?word=duck").status, 200);
  EXPECT_EQ(ListeningSides(server.Log()), (Sides{0, 1})) << server.Log();
}

}  // namespace
}  // namespace quillory::server::testing
