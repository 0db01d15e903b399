// The caps that keep one client from taking what the server has for all, over loopback (other
// client addresses are 127.0.0.2 and up): connections per address on both sides, directly and
// through a trusted proxy's PROXY header, and idle connections closed near the cap.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "server/support/HttpClient.h"
#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

using quillory::testing::TemporaryFolder;
using namespace std::chrono_literals;

const std::string CAPS =
    "max-clients 10\nmax-clients-per-address 3\nhttp-max-clients 10\n"
    "http-max-clients-per-address 3\ntrusted-proxies 127.0.0.3\n";

class Fairness : public ::testing::Test {
 protected:
  void SetUp() override {
    animals = CompileDictionary(folder, "animals.dql",
                                "Animals\nFairness.\ncat\nA small feline.\nduck\nA water bird.\n");
    QUILLORY_REQUIRE(!animals.empty(), "qlgen not built (run through ctest)");
  }
  void Start(const std::string& config) {
    server = std::make_unique<ServerProcess>(
        folder, std::vector<std::string>{"--http", "127.0.0.1:0", "--config",
                                         folder.WriteFile("qlserve.conf", config), animals});
    ASSERT_NE(server->Port(), 0) << server->Log();
    http = HttpPort(*server);
    ASSERT_NE(http, 0) << server->Log();
  }
  // A DICT connection from `from`, the PROXY header naming `client` sent first if not empty;
  // the first line it is told (for a proxied one, the reply to its first command).
  std::pair<std::unique_ptr<DictClient>, std::string> Dict(const char* from,
                                                           const std::string& client = "") {
    auto connection = std::make_unique<DictClient>(server->Port(), from);
    EXPECT_TRUE(connection->Connected());
    std::string line = connection->ReadLine();
    if (!client.empty()) {
      EXPECT_EQ(CodeOf(line), 220);
      connection->Send("PROXY TCP4 " + client + " 127.0.0.1 5555 2628\r\nSTATUS\r\n");
      line = connection->ReadLine();
    }
    return {std::move(connection), line};
  }
  // An HTTP connection from `from` and its answer to a /healthz (after a PROXY header naming
  // client if not empty).
  std::pair<std::unique_ptr<HttpClient>, HttpReply> Http(const char* from,
                                                         const std::string& client = "") {
    auto connection = std::make_unique<HttpClient>(http, from);
    EXPECT_TRUE(connection->Connected());
    if (!client.empty())
      connection->Send("PROXY TCP4 " + client + " 127.0.0.1 5555 80\r\n");
    HttpReply reply = connection->Get("/healthz");
    return {std::move(connection), std::move(reply)};
  }

  TemporaryFolder folder;
  std::string animals;
  std::unique_ptr<ServerProcess> server;
  unsigned short http = 0;
};

// Each way a client reaches the server: its own address, or named by a trusted proxy.
struct Route {
  const char* name;
  const char* from;    // the connection's own address
  std::string client;  // the PROXY header's source, or empty for none
  std::string shown;   // the address refusals name
};
const std::vector<Route> ROUTES = {
    {"direct", "127.0.0.2", "", "127.0.0.2"},
    {"through a trusted proxy", "127.0.0.3", "198.51.100.7", "198.51.100.7"},
};

TEST_F(Fairness, OneAddressCannotLockAnotherOutOfDict) {
  Start(CAPS);
  for (const Route& route : ROUTES) {
    SCOPED_TRACE(route.name);
    std::vector<std::unique_ptr<DictClient>> held;
    for (int i = 0; i < 3; ++i) {
      auto [connection, line] = Dict(route.from, route.client);
      EXPECT_EQ(CodeOf(line), route.client.empty() ? 220 : 210) << line;
      held.push_back(std::move(connection));
    }
    auto [refused, line] = Dict(route.from, route.client);
    EXPECT_EQ(line, "420 server temporarily unavailable: too many connections from " + route.shown +
                        "\r\n");
    EXPECT_EQ(refused->ReadToClose(3s), "");
    EXPECT_TRUE(refused->Ended());
    // Another address is served meanwhile; so is the proxy's own connection, which names none.
    EXPECT_EQ(CodeOf(Dict("127.0.0.1").second), 220);
    if (!route.client.empty()) {
      EXPECT_EQ(CodeOf(Dict(route.from, "198.51.100.8").second), 210);
      EXPECT_EQ(CodeOf(Dict(route.from).second), 220);
    }
    // One of the three leaves: the address has room again.
    held.pop_back();
    std::string again;
    for (int tries = 0; tries < 50 && CodeOf(again) != (route.client.empty() ? 220 : 210);
         ++tries) {
      std::this_thread::sleep_for(20ms);
      again = Dict(route.from, route.client).second;
    }
    EXPECT_EQ(CodeOf(again), route.client.empty() ? 220 : 210) << again;
  }
  EXPECT_NE(server->Log().find("refused a connection: 3 from 127.0.0.2 served"), std::string::npos)
      << server->Log();
}

TEST_F(Fairness, OneAddressCannotLockAnotherOutOfHttp) {
  Start(CAPS);
  for (const Route& route : ROUTES) {
    SCOPED_TRACE(route.name);
    std::vector<std::unique_ptr<HttpClient>> held;
    for (int i = 0; i < 3; ++i) {
      auto [connection, reply] = Http(route.from, route.client);
      EXPECT_EQ(reply.status, 200);
      held.push_back(std::move(connection));
    }
    auto [refused, reply] = Http(route.from, route.client);
    EXPECT_EQ(reply.status, 503);
    EXPECT_NE(reply.body.find("too many HTTP connections from " + route.shown), std::string::npos)
        << reply.body;
    EXPECT_EQ(reply.Header("retry-after"), "1");
    EXPECT_TRUE(refused->ClosedWithin(3s));
    EXPECT_EQ(Http("127.0.0.1").second.status, 200);
    if (!route.client.empty()) {
      EXPECT_EQ(Http(route.from, "198.51.100.8").second.status, 200);
      EXPECT_EQ(Http(route.from).second.status, 200);
    }
    held.pop_back();
    int status = 0;
    for (int tries = 0; tries < 50 && status != 200; ++tries) {
      std::this_thread::sleep_for(20ms);
      status = Http(route.from, route.client).second.status;
    }
    EXPECT_EQ(status, 200);
  }
}

// Near the cap (9 of 10), each newcomer closes the connection idle longest, once it has waited
// a tenth of the idle timeout: the DICT one is told why.
TEST_F(Fairness, IdleConnectionsCloseNearTheCap) {
  Start("max-clients 10\nidle-timeout 10\nhttp-max-clients 10\nhttp-idle-timeout 10\n");
  std::vector<std::unique_ptr<DictClient>> dict;
  std::vector<std::unique_ptr<HttpClient>> web;
  for (int i = 0; i < 9; ++i) {
    dict.push_back(Dict("127.0.0.1").first);
    web.push_back(Http("127.0.0.1").first);
    if (i == 0)
      std::this_thread::sleep_for(1200ms);  // the first two have waited long enough by then
  }
  // The last ones have waited less than a second: none of them goes.
  auto [newcomer, banner] = Dict("127.0.0.2");
  EXPECT_EQ(CodeOf(banner), 220);
  EXPECT_EQ(dict[0]->ReadLine(), "421 server busy: closing idle connections to make room\r\n");
  EXPECT_EQ(dict[0]->ReadToClose(3s), "");
  EXPECT_TRUE(dict[0]->Ended());
  EXPECT_EQ(Http("127.0.0.2").second.status, 200);
  EXPECT_TRUE(web[0]->ClosedWithin(3s));
  for (std::size_t i = 1; i < dict.size(); ++i) {
    SCOPED_TRACE(i);
    dict[i]->Send("STATUS\r\n");
    EXPECT_EQ(CodeOf(dict[i]->ReadLine()), 210);
    EXPECT_EQ(web[i]->Get("/healthz").status, 200);
  }
  const std::string metrics = web[1]->Get("/metrics").body;
  EXPECT_NE(metrics.find("\nqlserve_dict_connections_shed_total 1\n"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("\nqlserve_http_connections_shed_total 1\n"), std::string::npos)
      << metrics;
}

}  // namespace
}  // namespace quillory::server::testing
