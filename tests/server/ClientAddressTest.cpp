// The client's address through a proxy: PROXY headers of both versions as HAProxy sends them,
// whole, in pieces and broken; the trusted networks; X-Forwarded-For's chain; and qlserve
// taking them from a trusted address only, on both sides, for its access log.
#include <gtest/gtest.h>

#include <thread>

#include "server/ClientAddress.h"
#include "server/support/HttpClient.h"
#include "server/support/ServerHarness.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

using quillory::testing::TemporaryFolder;
using namespace std::chrono_literals;
using State = ProxyHeader::State;

// A version 2 header: PROXY (command 1) or LOCAL (0), family 1 (IPv4) or 2 (IPv6), its
// addresses as given (source first), then extra bytes (TLVs) inside its length.
std::string VersionTwo(unsigned command, unsigned family, const std::string& addresses,
                       const std::string& extra = "") {
  std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
  header += static_cast<char>(0x20 | command);
  header += static_cast<char>(family << 4 | 1);
  const std::size_t length = addresses.size() + extra.size();
  header += static_cast<char>(length >> 8);
  header += static_cast<char>(length & 0xFF);
  return header + addresses + extra;
}

const std::string V4_ADDRESSES =
    std::string("\xCB\x00\x71\x07\x7F\x00\x00\x01\x15\xB3\x0A\x4C", 12);
const std::string V6_ADDRESSES = std::string(
    "\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x15\xB3\x0A\x4C",
    36);

TEST(ProxyHeaderTest, EachFormIsReadOrRefused) {
  struct Case {
    std::string bytes;
    State state;
    std::size_t length;
    std::string client;
  };
  const std::string v1 = "PROXY TCP4 203.0.113.7 127.0.0.1 5555 2628\r\n";
  const std::string v2 = VersionTwo(1, 1, V4_ADDRESSES);
  const std::vector<Case> cases = {
      {v1 + "DEFINE * x\r\n", State::Parsed, v1.size(), "203.0.113.7:5555"},
      {"PROXY TCP6 2001:db8::1 ::1 5555 2628\r\n", State::Parsed, 38, "[2001:db8::1]:5555"},
      {"PROXY UNKNOWN\r\n", State::Parsed, 15, ""},
      {v1.substr(0, 3), State::NeedMore, 0, ""},
      {v1.substr(0, 20), State::NeedMore, 0, ""},
      {"PROXY TCP4 203.0.113.7 127.0.0.1 99999 2628\r\n", State::Invalid, 0, ""},
      {"PROXY TCP4 nonsense 127.0.0.1 1 2\r\n", State::Invalid, 0, ""},
      {"PROXY " + std::string(120, 'x'), State::Invalid, 0, ""},
      {v2 + "GET /", State::Parsed, v2.size(), "203.0.113.7:5555"},
      {VersionTwo(1, 1, V4_ADDRESSES, std::string("\x04\x00\x01x", 4)), State::Parsed, 32,
       "203.0.113.7:5555"},
      {VersionTwo(1, 2, V6_ADDRESSES), State::Parsed, 52, "[2001:db8::1]:5555"},
      {VersionTwo(0, 0, ""), State::Parsed, 16, ""},  // LOCAL: a health check
      {v2.substr(0, 7), State::NeedMore, 0, ""},
      {v2.substr(0, 20), State::NeedMore, 0, ""},
      {VersionTwo(5, 1, V4_ADDRESSES), State::Invalid, 0, ""},
      {VersionTwo(1, 1, V4_ADDRESSES.substr(0, 4)), State::Invalid, 0, ""},
      {"DEFINE * x\r\n", State::Absent, 0, ""},
      {"GET / HTTP/1.1\r\n", State::Absent, 0, ""},
      {"PROXZ", State::Absent, 0, ""},
  };
  for (const auto& c : cases) {
    const ProxyHeader header = ParseProxyHeader(c.bytes);
    EXPECT_EQ(header.state, c.state) << c.bytes;
    if (c.state == State::Parsed) {
      EXPECT_EQ(header.length, c.length) << c.bytes;
      EXPECT_EQ(header.client, c.client) << c.bytes;
    }
  }
}

TEST(TrustedProxiesTest, NetworksOfBothFamiliesAndMistakes) {
  TrustedProxies trusted;
  EXPECT_TRUE(trusted.Empty());
  for (const char* good : {"127.0.0.1", "10.0.0.0/8", "fd00::/8", "::1"})
    EXPECT_TRUE(trusted.Add(good)) << good;
  for (const char* bad : {"10.0.0.0/33", "localhost", "10.0.0.0/", "::1/129", ""})
    EXPECT_FALSE(trusted.Add(bad)) << bad;
  const auto address = [](const char* text) { return boost::asio::ip::make_address(text); };
  for (const char* in : {"127.0.0.1", "10.200.3.4", "fd12::5", "::1", "::ffff:10.1.1.1"})
    EXPECT_TRUE(trusted.Trusts(address(in))) << in;
  for (const char* out : {"127.0.0.2", "11.0.0.1", "fe80::1", "2001:db8::1"})
    EXPECT_FALSE(trusted.Trusts(address(out))) << out;
}

TEST(TrustedProxiesTest, TheForwardedChainGivesItsLastUntrustedAddress) {
  TrustedProxies trusted;
  ASSERT_TRUE(trusted.Add("10.0.0.0/8"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"198.51.100.1", "198.51.100.1"},
      {"198.51.100.1, 10.0.0.2", "198.51.100.1"},
      // A client that sends its own header cannot pass for another: the hop before the
      // trusted ones is taken.
      {"1.2.3.4, 198.51.100.1, 10.0.0.2", "198.51.100.1"},
      {"10.0.0.9, 10.0.0.2", "10.0.0.9"},
      {" 2001:db8::7 ", "[2001:db8::7]"},
      {"unknown, 10.0.0.2", ""},
      {"", ""},
  };
  for (const auto& [header, client] : cases)
    EXPECT_EQ(ForwardedClient(header, trusted), client) << header;
}

class ClientAddressRun : public ::testing::Test {
 protected:
  void SetUp() override {
    animals = CompileDictionary(folder, "animals.dql", "Animals\nA test.\nduck\nA water bird.\n");
    if (animals.empty())
      GTEST_SKIP() << "qlgen not built (run through ctest)";
  }

  std::unique_ptr<ServerProcess> Start(const std::string& trusted) {
    auto server = std::make_unique<ServerProcess>(
        folder,
        std::vector<std::string>{
            "--http", "127.0.0.1:0", "--config",
            folder.WriteFile("qlserve.conf", "trusted-proxies " + trusted + "\n"), animals});
    EXPECT_NE(server->Port(), 0) << server->Log();
    return server;
  }

  // The access log's peers, in order, once count lines have come (at most 5 s).
  std::vector<std::string> Peers(const ServerProcess& server, std::size_t count) {
    std::vector<std::string> peers;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (peers.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      peers.clear();
      const std::string log = server.Log();
      for (auto at = log.find("access "); at != std::string::npos;
           at = log.find("access ", at + 1)) {
        const auto start = log.find(' ', at + 7) + 1;
        peers.push_back(log.substr(start, log.find(' ', start) - start));
      }
    }
    return peers;
  }

  TemporaryFolder folder;
  std::string animals;
};

TEST_F(ClientAddressRun, ATrustedProxyNamesTheClientOnBothSides) {
  auto server = Start("127.0.0.0/8");
  {
    DictClient v1(server->Port());
    v1.Send("PROXY TCP4 203.0.113.7 127.0.0.1 5555 2628\r\nDEFINE animals duck\r\n");
    ASSERT_FALSE(v1.ReadReply().empty());  // the banner
    EXPECT_EQ(CodeOf(v1.ReadReply().front()), 150);
  }
  {
    DictClient v2(server->Port());
    const std::string header = VersionTwo(1, 2, V6_ADDRESSES);
    // In two pieces, as a slow network may give it.
    v2.Send(header.substr(0, 10));
    std::this_thread::sleep_for(50ms);
    v2.Send(header.substr(10) + "DEFINE animals duck\r\n");
    ASSERT_FALSE(v2.ReadReply().empty());
    EXPECT_EQ(CodeOf(v2.ReadReply().front()), 150);
  }
  const unsigned short http = HttpPort(*server);
  {
    HttpClient proxied(http);
    proxied.Send("PROXY TCP4 198.51.100.4 127.0.0.1 4444 80\r\n");
    EXPECT_EQ(proxied.Get("/api/define?word=duck").status, 200);
  }
  {
    HttpClient forwarded(http);
    EXPECT_EQ(forwarded.Get("/healthz", "X-Forwarded-For: 192.0.2.9, 127.0.0.1\r\n").status, 200);
  }
  EXPECT_EQ(Peers(*server, 4), (std::vector<std::string>{"203.0.113.7:5555", "[2001:db8::1]:5555",
                                                         "198.51.100.4:4444", "192.0.2.9"}))
      << server->Log();
}

TEST_F(ClientAddressRun, AnUntrustedPeerIsItsOwnClientWhateverItSends) {
  auto server = Start("10.0.0.0/8");
  {
    DictClient client(server->Port());
    client.Send("PROXY TCP4 203.0.113.7 127.0.0.1 5555 2628\r\n");
    ASSERT_FALSE(client.ReadReply().empty());
    EXPECT_EQ(CodeOf(client.ReadReply().front()), 500);  // a command like any other
  }
  HttpClient forwarded(HttpPort(*server));
  EXPECT_EQ(forwarded.Get("/healthz", "X-Forwarded-For: 192.0.2.9\r\n").status, 200);
  const auto peers = Peers(*server, 2);
  ASSERT_EQ(peers.size(), 2u) << server->Log();
  for (const auto& peer : peers)
    EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u) << peer;
}

TEST_F(ClientAddressRun, ABrokenHeaderFromATrustedProxyClosesTheConnection) {
  auto server = Start("127.0.0.1");
  DictClient client(server->Port());
  client.Send("PROXY TCP4 nonsense 127.0.0.1 1 2\r\nDEFINE animals duck\r\n");
  const std::string rest = client.ReadToClose(3s);
  EXPECT_TRUE(client.Ended());
  EXPECT_EQ(rest.find("150"), std::string::npos) << rest;
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(server->Log().find("a broken PROXY header"), std::string::npos) << server->Log();
}

}  // namespace
}  // namespace quillory::server::testing
