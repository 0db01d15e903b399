// What one client may cost qlserve: a definition of tens of megabytes goes to a client that
// reads slowly in memory that does not grow with it, while others are answered; a search that
// would take long is stopped at its time bound, when its client goes away, and at SIGTERM.
#include <gtest/gtest.h>
#include <quillory/search.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "server/ReplyText.h"
#include "server/ServerLimits.h"
#include "server/support/HttpClient.h"
#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRuns.h"

namespace quillory::server::testing {
namespace {

using quillory::testing::TemporaryFolder;
using namespace std::chrono_literals;
using Json = nlohmann::json;

using quillory::testing::ADDRESS_SPACE_CAN_BE_LIMITED;
// Smaller where the address space cannot be limited (a sanitizer reserves terabytes up front).
constexpr std::size_t LARGE_DEFINITION_BYTES = ADDRESS_SPACE_CAN_BE_LIMITED ? 48 << 20 : 4 << 20;
// What the server may map or allocate past what it holds once listening: a thread's stack and
// a few parts, far less than the definition.
constexpr std::uint64_t SERVER_HEADROOM_BYTES = 32 << 20;

std::uint64_t AddressSpaceOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0)
      return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// A stored definition of at least `bytes`: lines to stuff, lines to fold (two-byte characters
// across the fold), every escape.
std::string LargeDefinition(std::size_t bytes) {
  std::string block = "..stuffed\\n";
  for (int i = 0; i < 200; ++i)
    block += "wide \xC3\xA9t\xC3\xA9 ";
  block += "\\n\\ttab and \\\\ backslash\\n.\\n";
  std::string definition;
  definition.reserve(bytes + block.size());
  while (definition.size() < bytes)
    definition += block;
  return definition;
}

TEST(ServerBounds, ALargeDefinitionIsStreamedToASlowReaderInBoundedMemory) {
  const TemporaryFolder folder;
  const std::string definition = LargeDefinition(LARGE_DEFINITION_BYTES);
  const std::string path = CompileDictionary(
      folder, "big.dql",
      "Big\nOne large definition.\nbig\n" + definition + "\nbig\nA second.\ncat\nA feline.\n");
  QUILLORY_REQUIRE(!path.empty(), "qlgen not built (run through ctest)");
  // One heap for every thread, so that what the server may take is what it uses.
  ::setenv("MALLOC_ARENA_MAX", "1", 1);
  ServerProcess server(folder, {path});
  ::unsetenv("MALLOC_ARENA_MAX");
  ASSERT_NE(server.Port(), 0) << server.Log();
  if (ADDRESS_SPACE_CAN_BE_LIMITED) {
    const rlim_t limit = AddressSpaceOf(server.Pid()) + SERVER_HEADROOM_BYTES;
    const rlimit addressSpace{limit, limit};
    ASSERT_EQ(::prlimit(server.Pid(), RLIMIT_AS, &addressSpace, nullptr), 0);
  }

  DictClient slow(server.Port());
  ASSERT_EQ(CodeOf(slow.ReadLine()), 220);
  slow.Send("DEFINE big big\r\n");
  // While the slow client reads nothing, another is answered.
  DictClient other(server.Port());
  ASSERT_EQ(CodeOf(other.ReadLine()), 220);
  for (int i = 0; i < 3; ++i) {
    other.Send("DEFINE big cat\r\n");
    const auto reply = other.ReadReply();
    ASSERT_EQ(reply.size(), 6u) << server.Log();
    EXPECT_EQ(reply[3], "A feline.\r\n");
  }

  // The homograph after the large one comes after it, in the same reply.
  std::string expected =
      "150 2 definitions retrieved\r\n"
      "151 \"big\" big \"Big\"\r\nbig\r\n";
  AppendTextLines(expected, search::RenderEscapes(definition));
  AppendTextEnd(expected);
  expected += "151 \"big\" big \"Big\"\r\nbig\r\nA second.\r\n.\r\n250 ok\r\n";
  std::string received;
  for (int reads = 0; received.size() < expected.size(); ++reads) {
    const std::string some = slow.ReadSome();
    if (some.empty())
      break;
    received += some;
    if (reads % 64 == 0)
      std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(received.size(), expected.size()) << server.Log();
  EXPECT_TRUE(received == expected);
  // Served on as before.
  slow.Send("DEFINE big cat\r\n");
  EXPECT_EQ(slow.ReadReply().size(), 6u);
}

// A MATCH over many long headwords costs the server about the bound of its list, not every
// headword found: DICT and HTTP both answer, cut, under an address-space limit far below the
// headwords' bytes.
TEST(ServerBounds, AMatchOverLongHeadwordsCollectsNoMoreThanItsBound) {
  const TemporaryFolder folder;
  // Each search collected every hit and its stored form: twice the headwords' bytes.
  const std::size_t count = ADDRESS_SPACE_CAN_BE_LIMITED ? 800 : 40;
  const std::string tail(LONG_HEADWORD_TAIL, 'y');
  std::string source = "Long\nLong headwords.\n";
  for (std::size_t i = 0; i < count; ++i)
    source += "x" + std::to_string(1000 + i) + tail + "\nA long one.\n";
  const std::string path = CompileDictionary(folder, "long.dql", source);
  QUILLORY_REQUIRE(!path.empty(), "qlgen not built (run through ctest)");
  ::setenv("MALLOC_ARENA_MAX", "1", 1);
  ServerProcess server(folder, {"--http", "127.0.0.1:0", path});
  ::unsetenv("MALLOC_ARENA_MAX");
  ASSERT_NE(server.Port(), 0) << server.Log();
  const unsigned short http = HttpPort(server);
  ASSERT_NE(http, 0) << server.Log();
  if (ADDRESS_SPACE_CAN_BE_LIMITED) {
    const rlim_t limit = AddressSpaceOf(server.Pid()) + SERVER_HEADROOM_BYTES;
    const rlimit addressSpace{limit, limit};
    ASSERT_EQ(::prlimit(server.Pid(), RLIMIT_AS, &addressSpace, nullptr), 0);
  }
  const std::size_t fit = MATCH_LISTED_BYTES / std::string("long \"x1000" + tail + "\"\r\n").size();
  for (int round = 0; round < 3; ++round) {
    DictClient client(server.Port());
    ASSERT_EQ(CodeOf(client.ReadLine()), 220);
    client.Send("MATCH long prefix x\r\n");
    const auto reply = client.ReadReply();
    ASSERT_FALSE(reply.empty()) << server.Log();
    EXPECT_EQ(reply[0], "152 " + std::to_string(fit) + " matches found\r\n") << server.Log();
    HttpClient web(http);
    const HttpReply answer = web.Get("/api/match?word=x&strategy=prefix&limit=1000");
    ASSERT_EQ(answer.status, 200) << server.Log();
    EXPECT_NE(answer.body.find("\"truncated\":true"), std::string::npos);
  }
}

// A client that stops reading is closed once a write has stalled for idle-timeout, and one that
// sends a line a byte at a time once idle-timeout has passed since its wait began: neither keeps
// its slot for the session's hour.
TEST(ServerBounds, AStalledWriteAndAPartialLineAreBoundedByTheIdleTimeout) {
  const TemporaryFolder folder;
  const std::string path = CompileDictionary(
      folder, "big.dql", "Big\nOne large definition.\nbig\n" + LargeDefinition(4 << 20) + "\n");
  if (path.empty())
    GTEST_SKIP() << "qlgen not built (run through ctest)";
  ServerProcess server(
      folder,
      {"--config", folder.WriteFile("qlserve.conf", "idle-timeout 1\nmax-clients 2\n"), path});
  ASSERT_NE(server.Port(), 0) << server.Log();
  DictClient stalled(server.Port());
  ASSERT_EQ(CodeOf(stalled.ReadLine()), 220);
  std::string defines;
  for (int i = 0; i < 8; ++i)
    defines += "DEFINE big big\r\n";
  stalled.Send(defines);  // 32 MB of replies, never read
  DictClient trickling(server.Port());
  ASSERT_EQ(CodeOf(trickling.ReadLine()), 220);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 3500ms) {
    trickling.Send("S");  // never a line feed
    std::this_thread::sleep_for(250ms);
  }
  DictClient next(server.Port());
  EXPECT_EQ(CodeOf(next.ReadLine()), 220) << server.Log();
  EXPECT_NE(server.Log().find("write timeout"), std::string::npos) << server.Log();
  EXPECT_NE(server.Log().find("idle timeout"), std::string::npos) << server.Log();
}

// 160,000 headwords of 24 letters a to j, and a pattern RE2 takes about a tenth of a
// millisecond to try on each (no headword holds its x): the whole scan takes many seconds.
std::string ManyHeadwordsSource() {
  std::string source = "Many\nMany headwords.\n";
  std::uint64_t state = 1;
  for (int i = 0; i < 160000; ++i) {
    for (int letter = 0; letter < 24; ++letter) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      source += static_cast<char>('a' + (state >> 33) % 10);
    }
    source += "\nd\n";
  }
  return source;
}
const std::string SLOW_MATCH = "MATCH many re \"([a-j]?[a-e]?[f-j]?[a-c]?){250}x\"\r\n";

class ScanStops : public ::testing::Test {
 protected:
  void SetUp() override {
    many = CompileDictionary(folder, "many.dql", ManyHeadwordsSource());
    QUILLORY_REQUIRE(!many.empty(), "qlgen not built (run through ctest)");
  }
  std::unique_ptr<ServerProcess> Start(const std::string& config, bool http = false) {
    std::vector<std::string> arguments{"--config", folder.WriteFile("qlserve.conf", config), many};
    if (http)
      arguments.insert(arguments.begin(), {"--http", "127.0.0.1:0"});
    auto server = std::make_unique<ServerProcess>(folder, arguments);
    EXPECT_NE(server->Port(), 0) << server->Log();
    return server;
  }
  TemporaryFolder folder;
  std::string many;
};

TEST_F(ScanStops, AtItsTimeBoundAScanIsAnswered420AndTheConnectionServedOn) {
  auto server = Start("scan-timeout 0.1\n");
  DictClient client(server->Port());
  ASSERT_EQ(CodeOf(client.ReadLine()), 220);
  client.Send(SLOW_MATCH + "MATCH many exact zzz\r\n");
  const auto stopped = client.ReadReply();
  ASSERT_EQ(stopped.size(), 1u) << server->Log();
  EXPECT_EQ(stopped[0],
            "420 server temporarily unavailable: the search took longer than 100 ms and was "
            "stopped\r\n");
  EXPECT_EQ(client.ReadReply(), std::vector<std::string>{"552 no match\r\n"});
}

// The slow MATCH over HTTP, and an exact one that finds nothing at once.
std::string SlowMatchTarget() {
  const std::string pattern = SLOW_MATCH.substr(SLOW_MATCH.find('"') + 1);
  return "/api/match?db=many&strategy=re&word=" + Encoded(pattern.substr(0, pattern.find('"')));
}
const std::string QUICK_MATCH_TARGET = "/api/match?db=many&strategy=exact&word=zzz";

// Over HTTP the answer to a scan stopped at its bound is one no balancer retries elsewhere.
TEST_F(ScanStops, AtItsTimeBoundAnHttpScanIsAnswered422) {
  auto server = Start("scan-timeout 0.1\n", true);
  const unsigned short http = HttpPort(*server);
  ASSERT_NE(http, 0) << server->Log();
  HttpClient client(http);
  const HttpReply stopped = client.Get(SlowMatchTarget());
  EXPECT_EQ(stopped.status, 422) << stopped.body;
  const Json body = Json::parse(stopped.body, nullptr, false);
  EXPECT_EQ(body.value("error", ""), "timeout");
  EXPECT_EQ(body.value("message", ""),
            "the search took longer than 100 ms and was stopped; a narrower one may finish");
  EXPECT_EQ(client.Get(QUICK_MATCH_TARGET).status, 200);
}

// One address's searches at once are capped over both sides; another address's are served
// meanwhile, and the first's once its search is done.
TEST_F(ScanStops, SearchesAreCappedPerAddress) {
  auto server = Start("scan-threads 2\nmax-scans-per-address 1\nscan-timeout 60\n", true);
  const unsigned short http = HttpPort(*server);
  ASSERT_NE(http, 0) << server->Log();
  auto busy = std::make_unique<DictClient>(server->Port(), "127.0.0.2");
  ASSERT_EQ(CodeOf(busy->ReadLine()), 220);
  busy->Send(SLOW_MATCH);
  std::this_thread::sleep_for(200ms);
  DictClient again(server->Port(), "127.0.0.2");
  ASSERT_EQ(CodeOf(again.ReadLine()), 220);
  again.Send("MATCH many exact zzz\r\n");
  EXPECT_EQ(
      again.ReadReply(),
      std::vector<std::string>{
          "420 server temporarily unavailable: too many searches at once from 127.0.0.2\r\n"});
  HttpClient web(http, "127.0.0.2");
  const HttpReply refused = web.Get(QUICK_MATCH_TARGET);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(Json::parse(refused.body, nullptr, false).value("error", ""), "too-many-searches");
  EXPECT_EQ(refused.Header("retry-after"), "1");

  DictClient other(server->Port(), "127.0.0.1");
  ASSERT_EQ(CodeOf(other.ReadLine()), 220);
  other.Send("MATCH many exact zzz\r\n");
  EXPECT_EQ(other.ReadReply(), std::vector<std::string>{"552 no match\r\n"});
  EXPECT_EQ(HttpClient(http, "127.0.0.1").Get(QUICK_MATCH_TARGET).status, 200);

  busy.reset();  // its search stops as it goes: the address has room again
  std::vector<std::string> reply;
  for (int tries = 0; tries < 50; ++tries) {
    again.Send("MATCH many exact zzz\r\n");
    reply = again.ReadReply();
    if (reply == std::vector<std::string>{"552 no match\r\n"})
      break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(reply, std::vector<std::string>{"552 no match\r\n"}) << server->Log();
}

TEST_F(ScanStops, AScanStopsWhenItsClientGoesAwayAndAtSigterm) {
  // One scan thread: a scan not stopped would hold every other command up for seconds.
  auto server = Start("scan-threads 1\nscan-timeout 60\ndrain-seconds 0\n");
  DictClient waiting(server->Port());
  ASSERT_EQ(CodeOf(waiting.ReadLine()), 220);
  {
    DictClient leaving(server->Port());
    ASSERT_EQ(CodeOf(leaving.ReadLine()), 220);
    leaving.Send(SLOW_MATCH);
    std::this_thread::sleep_for(100ms);
  }
  waiting.Send("STATUS\r\n");
  EXPECT_EQ(CodeOf(waiting.ReadLine()), 210) << server->Log();

  waiting.Send(SLOW_MATCH);
  std::this_thread::sleep_for(100ms);
  server->Signal(SIGTERM);
  EXPECT_EQ(waiting.ReadToClose(3s), "421 server shutting down\r\n");
  EXPECT_TRUE(waiting.Ended());
  EXPECT_EQ(server->Wait(3s), 0);
}

}  // namespace
}  // namespace quillory::server::testing

namespace quillory::server::testing {
namespace {

// An HTTP scan stops when its client hangs up (though nothing is read while it runs), and at
// SIGTERM, where those still queued never start: the stop keeps its few seconds.
TEST_F(ScanStops, HttpScansStopWhenTheirClientHangsUpAndAtSigterm) {
  // Every client comes from 127.0.0.1: its searches at once are not to be capped here.
  auto server =
      Start("scan-threads 1\nscan-timeout 60\ndrain-seconds 0\nmax-scans-per-address 64\n", true);
  const unsigned short http = HttpPort(*server);
  ASSERT_NE(http, 0) << server->Log();
  const std::string request = "GET " + SlowMatchTarget() + " HTTP/1.1\r\nHost: x\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    HttpClient leaving(http);
    leaving.Send(request);
    std::this_thread::sleep_for(50ms);
  }
  DictClient waiting(server->Port());
  ASSERT_EQ(CodeOf(waiting.ReadLine()), 220);
  waiting.Send("MATCH many exact zzz\r\n");
  EXPECT_EQ(waiting.ReadReply(), std::vector<std::string>{"552 no match\r\n"}) << server->Log();

  std::vector<std::unique_ptr<HttpClient>> queued;
  for (int i = 0; i < 20; ++i) {
    queued.push_back(std::make_unique<HttpClient>(http));
    queued.back()->Send(request);
  }
  std::this_thread::sleep_for(200ms);
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(7s), 0) << server->Log();
  for (auto& client : queued)
    EXPECT_NE(client->Read().status, 200);
}

}  // namespace
}  // namespace quillory::server::testing
