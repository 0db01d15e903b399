// qlserve over a real loopback socket: each command's codes and framing, quoting, pipelining,
// dot-stuffing, long lines, limits, timeouts, files that change, and the signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "server/Listening.h"
#include "server/Protocol.h"
#include "server/support/HttpClient.h"
#include "server/support/ServerHarness.h"
#include "support/ChildProcesses.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

using quillory::testing::TemporaryFolder;
using namespace std::chrono_literals;

// 300 times 7 bytes is 2100 bytes on one line, so with lines of at most 1024 bytes it takes at
// least three to send.
const std::string LONG_DEFINITION = [] {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "word\xC3\xA9 ";  // 7 bytes each: folds fall inside and between characters
  return text;
}();

// After the title and a description come pairs of lines, a headword and its definition, where a
// backslash and n stand for a line break. The two ducks are homographs, and duckDefinition
// replaces the first one's text alone. The literal for "Mädchen" is split after \xA4 because the d
// and c that follow are hex digits and would be read as part of the escape.
std::string AnimalsSource(const std::string& duckDefinition = "A water bird.\\nIt swims.") {
  return "Animals to serve\n"
         "Test dictionary of the server.\n"
         "duck\n" +
         duckDefinition +
         "\n"
         "duck\n"
         "To lower the head quickly.\n"
         "dots\n"
         "..two dots\\n.one dot\\n.\n"
         "long\n" +
         LONG_DEFINITION +
         "\n"
         "sea lion\n"
         "A large seal.\n"
         "M\xC3\xA4"
         "dchen\n"
         "German for girl.\n"
         "cat\n"
         "A small feline.\n"
         "cats\n"
         "More than one cat.\n"
         "dog\n"
         "A domestic animal.\n";
}

// The status codes of a reply, text lines left out.
std::vector<int> Codes(const std::vector<std::string>& reply) {
  std::vector<int> codes;
  bool inText = false;
  for (const auto& line : reply) {
    if (inText) {
      // A line of one dot ends the block. A text line that starts with a dot is sent with a second
      // one, so it can't be taken for the end.
      inText = line != ".\r\n";
      continue;
    }
    const int code = CodeOf(line);
    codes.push_back(code);
    // These codes are followed by a text block; others, such as 150, 210 and 250, stand alone. For
    // the two ducks the result is 150, 151, 151, 250, whatever digits their definitions start
    // with.
    inText = code == 110 || code == 111 || code == 112 || code == 113 || code == 114 ||
             code == 151 || code == 152;
  }
  return codes;
}

// The text lines of the block after the status line at `index` (CRLF dropped, "." left out).
std::vector<std::string> TextAfter(const std::vector<std::string>& reply, std::size_t index) {
  std::vector<std::string> text;
  // Doubled dots are left as sent. For a definition the index is 1, past the 150 and on the 151,
  // so element 0 of the result is the headword line and element 1 the first line of the
  // definition; for a match the index is 0.
  for (std::size_t i = index + 1; i < reply.size() && reply[i] != ".\r\n"; ++i)
    text.push_back(reply[i].substr(0, reply[i].size() - 2));
  return text;
}

// Gives each test a folder of its own with two freshly compiled dictionaries, so a test may cut or
// replace them without touching another's. A server started by a test is a local of the test body
// and so is destroyed before the folder.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    animals = CompileDictionary(folder, "animals.dql", AnimalsSource());
    // An empty path means that nothing was compiled, and without the dictionaries no test here can
    // run.
    QUILLORY_REQUIRE(!animals.empty(), "qlgen not built (run through ctest)");
    plants = CompileDictionary(folder, "plants.dql", PLANTS_SOURCE);
  }

  // The configuration is written as qlserve.conf in the fixture's folder, where a test can rewrite
  // it later. The order of the two dictionaries matters to the tests: SHOW DB, DEFINE * and DEFINE
  // ! go through them with animals first.
  std::unique_ptr<ServerProcess> Start(const std::string& config = "") {
    std::vector<std::string> arguments;
    if (!config.empty())
      arguments = {"--config", folder.WriteFile("qlserve.conf", config)};
    arguments.push_back(animals);
    arguments.push_back(plants);
    auto server = std::make_unique<ServerProcess>(folder, arguments);
    // Port 0 means that the server did not come up; its log then says why. An ASSERT can't be used
    // in a function that returns a value.
    EXPECT_NE(server->Port(), 0) << server->Log();
    return server;
  }

  // Puts a dictionary whose duck is defined as definition in animals' place, by rename (as
  // qlgen writes one).
  void ReplaceAnimalsByRename(const std::string& definition) {
    // Compiled in a folder of its own, so that the file being served is not touched while the new
    // one is made.
    TemporaryFolder other;
    const std::string fresh = CompileDictionary(other, "fresh.dql", AnimalsSource(definition));
    ASSERT_FALSE(fresh.empty());
    // Copied next to the target first, because a rename replaces a file in one step only within
    // one file system. A server that has the old file open keeps the old contents through its open
    // handle.
    std::filesystem::copy_file(fresh, animals + ".new");
    std::filesystem::rename(animals + ".new", animals);
  }

  // Reads the banner too, so that the next ReadReply belongs to the caller's first command.
  std::unique_ptr<DictClient> Connect(const ServerProcess& server) {
    auto client = std::make_unique<DictClient>(server.Port());
    EXPECT_TRUE(client->Connected());
    const auto banner = client->ReadReply();
    EXPECT_EQ(banner.size(), 1u);
    return client;
  }

  TemporaryFolder folder;
  std::string animals;
  std::string plants;
};

TEST_F(ServerTest, BannerNamesTheCapabilitiesAndAMessageId) {
  auto server = Start();
  DictClient client(server->Port());
  const std::string banner = client.ReadLine();
  EXPECT_EQ(CodeOf(banner), 220);
  // The msg-id follows the capabilities, each in angle brackets.
  EXPECT_NE(banner.find(" <mime> <"), std::string::npos) << banner;
  EXPECT_EQ(banner.substr(banner.size() - 3), ">\r\n") << banner;
  EXPECT_NE(banner.find('@'), std::string::npos) << banner;
  // Each connection its own msg-id.
  DictClient second(server->Port());
  EXPECT_NE(second.ReadLine(), banner);
}

// Each case sends one line and expects one reply, including the blank lines, which are answered
// with 500. The codes tell the failures apart: 550 for an unknown database, 551 for an unknown
// strategy, 552 for no match, 501 for bad arguments, 502 for a command not offered and 500 for an
// unknown one.
TEST_F(ServerTest, EveryCommandPipelinedIsAnsweredInOrderWithItsCodes) {
  struct Case {
    std::string line;
    std::vector<int> codes;
  };
  // Only animals and plants are served, which explains the counts: "DEFINE * cat" finds cat in
  // both and gives two 151s, "DEFINE ! cat" stops at animals, and "DEFINE ! fern" goes on to
  // plants. MADCHEN finds the headword written with an umlaut, so case and accents don't count.
  const std::vector<Case> cases = {
      {"SHOW DB", {110, 250}},
      {"show databases", {110, 250}},
      {"SHOW STRAT", {111, 250}},
      {"Show Strategies", {111, 250}},
      {"SHOW INFO animals", {112, 250}},
      {"SHOW INFO nosuch", {550}},
      {"SHOW SERVER", {114, 250}},
      {"SHOW", {501}},
      {"CLIENT test client 1.0", {250}},
      {"STATUS", {210}},
      {"HELP", {113, 250}},
      {"OPTION MIME", {250}},
      {"OPTION", {501}},
      {"AUTH", {502}},
      {"AUTH user 0123456789abcdef", {502}},
      {"SASLAUTH PLAIN", {502}},
      {"DEFINE animals cat", {150, 151, 250}},
      {"define animals duck", {150, 151, 151, 250}},
      {"DEFINE animals \"sea lion\"", {150, 151, 250}},
      {"DEFINE animals 'sea lion'", {150, 151, 250}},
      {"DEFINE animals sea\\ lion", {150, 151, 250}},
      {"DEFINE animals MADCHEN", {150, 151, 250}},
      {"DEFINE * cat", {150, 151, 151, 250}},
      {"DEFINE ! cat", {150, 151, 250}},
      {"DEFINE ! fern", {150, 151, 250}},
      {"DEFINE nosuch cat", {550}},
      {"DEFINE animals zebra", {552}},
      {"DEFINE animals", {501}},
      {"DEFINE animals \"sea lion", {501}},
      {"MATCH animals prefix ca", {152, 250}},
      {"MATCH animals . dack", {152, 250}},
      {"MATCH animals bogus ca", {551}},
      {"MATCH nosuch exact cat", {550}},
      {"MATCH animals exact zebra", {552}},
      {"MATCH animals exact", {501}},
      // A refused pattern is the answer over several databases too, not "no match".
      {"MATCH animals re [", {501}},
      {"MATCH * re [", {501}},
      {"MATCH ! regexp [", {501}},
      {"MATCH * exact cat", {152, 250}},
      // Text that is not UTF-8 is refused by every strategy.
      {"MATCH * substring \xA1", {501}},
      {"MATCH animals exact ca\xC3", {501}},
      {"MATCH ! prefix \xFF", {501}},
      {"FROB", {500}},
      {"", {500}},
      {"   ", {500}},
  };
  auto server = Start();
  auto client = Connect(*server);
  std::string all;
  for (const auto& c : cases)
    all += c.line + "\r\n";
  client->Send(all);  // one write: every command waits in the server's buffer
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A command that sent no reply, or two, would shift the replies of the cases after it, so the
    // first failure reported is the one to look at.
    const auto reply = client->ReadReply();
    EXPECT_EQ(Codes(reply), c.codes) << (reply.empty() ? "" : reply[0]);
  }
  client->Send("QUIT\r\n");
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{221});
}

// A GBK definition with a byte pair that is not GBK is sent as UTF-8 throughout, the pair as
// U+FFFD, whether it is held in the reply or streamed past its buffer.
TEST_F(ServerTest, InvalidGbkIsSentAsTheReplacementCharacterNeverRaw) {
  const std::string nihao = "\xC4\xE3\xBA\xC3";              // GBK
  const std::string nihaoUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";  // the same in UTF-8
  std::string huge;
  // Each copy is 4 bytes, so the count gives twice the buffer in GBK, and three times in UTF-8,
  // where a copy takes 6. A break after every 100 copies keeps most lines near 600 bytes when
  // sent, which is too short to be folded.
  for (std::size_t i = 0; i < REPLY_BUFFER_BYTES / nihao.size() * 2; ++i)
    huge += nihao + (i % 100 == 99 ? "\\n" : "");
  // 0x81 opens a two-byte character in GBK, but 0x20 can't be its second byte. The 0xFE at the end
  // of huge opens one that the end of the definition cuts off.
  const std::string gbk =
      CompileDictionary(folder, "gbk.dql",
                        "GBK\nA GBK dictionary.\nshort\n" + nihao + " \x81\x20 " + nihao +
                            "\nhuge\n" + nihao + "\x81\x20" + huge + "\xFE\n",
                        {"-gbk"});
  ASSERT_FALSE(gbk.empty());
  ServerProcess server(folder, {gbk});
  ASSERT_NE(server.Port(), 0) << server.Log();
  auto client = Connect(server);
  for (const std::string word : {"short", "huge"}) {
    SCOPED_TRACE(word);
    client->Send("DEFINE gbk " + word + "\r\n");
    const auto reply = client->ReadReply();
    ASSERT_GE(reply.size(), 4u);
    EXPECT_EQ(reply[2], word + "\r\n");  // the headword line
    std::string text;
    // Starts after the 150, the 151 and the headword line, and leaves out the closing dot and the
    // 250.
    for (std::size_t i = 3; i + 2 < reply.size(); ++i)
      text += reply[i];
    // Neither byte occurs in the UTF-8 of the two characters or of U+FFFD, so finding one means
    // that raw input got through.
    EXPECT_EQ(text.find('\x81'), std::string::npos);
    EXPECT_EQ(text.find('\xFE'), std::string::npos);
    // Just the 0x81 is replaced; the 0x20 after it stays as a space. That is why two spaces follow
    // the U+FFFD in short, and one in huge.
    const std::string start =
        nihaoUtf8 + (word == "short" ? " \xEF\xBF\xBD  " : "\xEF\xBF\xBD ") + nihaoUtf8;
    EXPECT_EQ(text.rfind(start, 0), 0u) << text.substr(0, 40);
    // Five bytes are one three-byte character and CRLF: the second character of the greeting for
    // short, the replaced 0xFE for huge.
    EXPECT_EQ(text.substr(text.size() - 5),
              word == "short" ? "\xE5\xA5\xBD\r\n" : "\xEF\xBF\xBD\r\n");
  }
}

// MATCH lists long headwords up to MATCH_LISTED_BYTES of lines, not every one it finds: an
// answer held for a client that does not read stays that small.
TEST_F(ServerTest, MatchListsHeadwordsUpToItsBoundInBytes) {
  const std::string tail(LONG_HEADWORD_TAIL, 'y');
  const std::string longDb = CompileDictionary(folder, "long.dql", LongHeadwordsSource());
  ASSERT_FALSE(longDb.empty());
  ServerProcess server(folder, {longDb});
  ASSERT_NE(server.Port(), 0) << server.Log();
  auto client = Connect(server);
  client->Send("MATCH long prefix x\r\n");
  const auto reply = client->ReadReply();
  ASSERT_FALSE(reply.empty());
  // Measures one line as sent, with the database name, quotes and CRLF. The listed headwords are
  // taken to be of equal length, so one stands for all.
  const std::size_t line = std::string("long \"x10" + tail + "\"\r\n").size();
  // The status line counts the lines listed, not the headwords found. The division rounds down: a
  // line that would cross the bound is left out whole.
  EXPECT_EQ(reply[0], "152 " + std::to_string(MATCH_LISTED_BYTES / line) + " matches found\r\n");
  client->Send("MATCH long prefix x1\r\n");  // fewer than the bound: all of them
  EXPECT_EQ(client->ReadReply()[0], "152 10 matches found\r\n");
}

TEST_F(ServerTest, DefineGivesEveryHomographInOrderRenderedAndFramed) {
  auto server = Start();
  auto client = Connect(*server);
  client->Send("DEFINE animals duck\r\n");
  // Compared line by line, so the order of the homographs, the headword repeated before each
  // definition and the turning of the escaped break into two lines are all held fixed.
  const std::vector<std::string> expected = {"150 2 definitions retrieved\r\n",
                                             "151 \"duck\" animals \"Animals to serve\"\r\n",
                                             "duck\r\n",  // the headword line
                                             "A water bird.\r\n",
                                             "It swims.\r\n",
                                             ".\r\n",
                                             "151 \"duck\" animals \"Animals to serve\"\r\n",
                                             "duck\r\n",
                                             "To lower the head quickly.\r\n",
                                             ".\r\n",
                                             "250 ok\r\n"};
  EXPECT_EQ(client->ReadReply(), expected);
  // With MIME the body starts with its headers and a blank line.
  client->Send("OPTION MIME\r\nDEFINE animals cat\r\n");
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{250});
  const auto mime = client->ReadReply();
  // Nine lines: 150, 151, two header lines, a blank one, the headword, the definition, the dot and
  // 250. The second header is counted but its text is not checked.
  ASSERT_EQ(mime.size(), 9u);
  EXPECT_EQ(mime[2], "Content-type: text/plain; charset=utf-8\r\n");
  EXPECT_EQ(mime[4], "\r\n");
  EXPECT_EQ(mime[5], "cat\r\n");
  EXPECT_EQ(mime[6], "A small feline.\r\n");
}

TEST_F(ServerTest, LinesThatStartWithADotAreStuffedAndLongLinesFolded) {
  auto server = Start();
  auto client = Connect(*server);
  client->Send("DEFINE animals dots\r\nDEFINE animals long\r\n");
  const auto dots = client->ReadReply();
  // Each line gets one more dot than its source, "..two dots" becoming three. The last line of the
  // definition is a single dot, which unstuffed would end the block early.
  EXPECT_EQ(TextAfter(dots, 1),
            (std::vector<std::string>{"dots", "...two dots", "..one dot", ".."}));
  const auto longReply = client->ReadReply();
  ASSERT_EQ(Codes(longReply), (std::vector<int>{150, 151, 250}));
  const auto lines = TextAfter(longReply, 1);
  // More than two lines are the headword and at least two pieces, so the definition was in fact
  // folded.
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0], "long");
  std::string joined;
  for (const auto& line : std::vector(lines.begin() + 1, lines.end())) {
    // TextAfter took off the CRLF, which counts towards the 1024 bytes, so its 2 bytes are added
    // back.
    EXPECT_LE(line.size() + 2, 1024u);
    joined += line;
  }
  // Folding may add line ends but drop nothing: the pieces put together give the definition byte
  // for byte, down to its last space.
  EXPECT_EQ(joined, LONG_DEFINITION);
}

TEST_F(ServerTest, MatchListsHeadwordsForEveryStrategy) {
  struct Case {
    std::string strategy;
    std::string word;
    std::vector<std::string> lines;
  };
  // The lines are in the order expected from the server, which is not the source's: dog comes
  // before duck in the soundex case though duck is written first. Duck has two entries but is
  // listed once.
  const std::vector<Case> cases = {
      {"exact", "cat", {"animals \"cat\""}},
      {"prefix", "ca", {"animals \"cat\"", "animals \"cats\""}},
      {"substring", "ea", {"animals \"sea lion\""}},
      {"suffix", "ts", {"animals \"cats\"", "animals \"dots\""}},
      {"word", "lion", {"animals \"sea lion\""}},
      {"lev", "dack", {"animals \"duck\""}},
      {".", "dack", {"animals \"duck\""}},
      {"soundex", "dok", {"animals \"dog\"", "animals \"duck\""}},  // D200 both
      {"re", "^d.g$", {"animals \"dog\""}},
      {"regexp", "^c.t$", {"animals \"cat\""}},
  };
  auto server = Start();
  auto client = Connect(*server);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strategy);
    client->Send("MATCH animals " + c.strategy + " \"" + c.word + "\"\r\n");
    const auto reply = client->ReadReply();
    ASSERT_EQ(Codes(reply), (std::vector<int>{152, 250}));
    EXPECT_EQ(reply[0], "152 " + std::to_string(c.lines.size()) + " matches found\r\n");
    EXPECT_EQ(TextAfter(reply, 0), c.lines);
  }
  // "*" lists the word from both databases in the order they were given, while "!" stops at the
  // first that has it.
  client->Send("MATCH * exact cat\r\nMATCH ! exact cat\r\n");
  EXPECT_EQ(TextAfter(client->ReadReply(), 0),
            (std::vector<std::string>{"animals \"cat\"", "plants \"cat\""}));
  EXPECT_EQ(TextAfter(client->ReadReply(), 0), (std::vector<std::string>{"animals \"cat\""}));
}

TEST_F(ServerTest, ALineOverTheLimitIsRefusedWholeAndTheNextRuns) {
  auto server = Start();
  auto client = Connect(*server);
  // "CLIENT " is 7 bytes, so the line is exactly 6144 long without its line end: the longest that
  // is accepted.
  const std::string atLimit = "CLIENT " + std::string(6144 - 7, 'x');
  client->Send(atLimit + "\r\n");
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{250});
  // One byte more is refused, whether the line ends in CRLF or in a bare line feed. Each of the
  // two gets a 500 of its own.
  client->Send(atLimit + "x\r\n" + atLimit + "x\n");
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{500});
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{500});
  // Over it, with what would be a command where dictd cuts the line: never run.
  const std::string over = "DEFINE animals " + std::string(6144, 'y') + " QUIT";
  client->Send(over + "\r\n" + "STATUS\r\n");
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{500});
  const auto status = client->ReadReply();
  ASSERT_EQ(Codes(status), std::vector<int>{210});
  // The five commands are the CLIENT line, the two lines one byte too long, the long DEFINE and
  // this STATUS. Refused lines are counted, but the long DEFINE is not counted as a definition.
  EXPECT_NE(status[0].find("d/m/c = 0/0/5"), std::string::npos) << status[0];
  // Sent in small pieces: the same.
  for (std::size_t at = 0; at < over.size(); at += 1000) {
    client->Send(over.substr(at, 1000));
    std::this_thread::sleep_for(1ms);
  }
  client->Send("\r\nSTATUS\r\n");
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{500});
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{210});
}

TEST_F(ServerTest, AfterQuitTheConnectionEndsCleanlyWhateverFollows) {
  auto server = Start();
  auto client = Connect(*server);
  // The commands after QUIT are in the same write, so they reach the server together with it and
  // must be dropped unanswered.
  client->Send("QUIT\r\nSTATUS\r\nSHOW DB\r\n");
  const std::string rest = client->ReadToClose(3s);
  EXPECT_TRUE(client->Ended());
  EXPECT_EQ(rest.substr(0, 4), "221 ");
  // The first CRLF is also the last two bytes, so the 221 line came alone and whole. Closing a TCP
  // socket with input still unread can reset the connection and lose such a last line.
  EXPECT_EQ(rest.find("\r\n"), rest.size() - 2) << rest;
}

// The first refusal is logged, then one line an interval, counting those between.
TEST(RefusalLog, LogsTheFirstThenOneLineAnIntervalWithTheCount) {
  // The time is passed in, so intervals go by without any waiting. The calls held back at 1 s and
  // at 1 ms before the interval's end are the 2 counted in the next line.
  RefusalLog log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(log.Refused("r", start), "r");
  EXPECT_EQ(log.Refused("r", start + 1s), std::nullopt);
  EXPECT_EQ(log.Refused("r", start + RefusalLog::INTERVAL - 1ms), std::nullopt);
  EXPECT_EQ(log.Refused("r", start + RefusalLog::INTERVAL),
            "r; 2 more refused since the last such line");
  // Nothing was held back since the last line, so there is no count: it starts from zero after
  // each line logged.
  EXPECT_EQ(log.Refused("r", start + 3 * RefusalLog::INTERVAL), "r");
}

TEST_F(ServerTest, ClientCapRefusesWith420) {
  auto server = Start("max-clients 2\n");
  auto first = Connect(*server);
  auto second = Connect(*server);
  DictClient third(server->Port());
  // Refused after connecting: the client gets a 420 line in place of the banner, then the close.
  const std::string refused = third.ReadToClose(3s);
  EXPECT_EQ(refused.substr(0, 4), "420 ") << refused;
  EXPECT_TRUE(third.Ended());
  // A flood of refusals logs one line, not one each.
  for (int i = 0; i < 40; ++i) {
    DictClient more(server->Port());
    EXPECT_EQ(more.ReadToClose(3s).substr(0, 4), "420 ");
  }
  const std::string log = server->Log();
  std::size_t lines = 0;
  for (std::size_t at = log.find("refused a connection"); at != std::string::npos;
       at = log.find("refused a connection", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << log;
  // Once one leaves, a new one is served.
  first.reset();
  // The server learns of the closed connection on its own time; until then the place still counts
  // as taken.
  std::this_thread::sleep_for(100ms);
  DictClient fourth(server->Port());
  EXPECT_EQ(CodeOf(fourth.ReadLine()), 220);
}

TEST_F(ServerTest, QueryAndAnswerCapsHold) {
  auto server = Start("max-queries 3\nmax-matches 2\nmax-definitions 1\n");
  auto client = Connect(*server);
  // The pattern "." fits every headword and duck has two definitions, so both answers would go
  // over their caps. The first three commands use up max-queries, STATUS included, and the fourth
  // is answered with 420 and the close.
  client->Send("MATCH animals re .\r\nDEFINE animals duck\r\nSTATUS\r\nSTATUS\r\n");
  const auto matched = client->ReadReply();
  EXPECT_EQ(matched[0], "152 2 matches found\r\n");
  EXPECT_EQ(TextAfter(matched, 0).size(), 2u);
  const auto defined = client->ReadReply();
  // The reply stays well formed when it is cut: one definition, then the 250.
  EXPECT_EQ(Codes(defined), (std::vector<int>{150, 151, 250}));
  EXPECT_EQ(Codes(client->ReadReply()), std::vector<int>{210});
  const std::string last = client->ReadToClose(3s);
  EXPECT_EQ(last.substr(0, 4), "420 ") << last;
  EXPECT_TRUE(client->Ended());
}

TEST_F(ServerTest, IdleAndSessionTimeoutsCloseTheConnection) {
  auto server = Start("idle-timeout 1\nsession-timeout 2\n");
  auto idle = Connect(*server);
  const auto start = std::chrono::steady_clock::now();
  idle->ReadToClose(4s);
  EXPECT_TRUE(idle->Ended());
  // The clock here starts after the banner was read, a little later than the server's own, so the
  // wait measured may fall short of a full second. The 1900 ms below allows for the same.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  // Busy but never idle: the session timeout ends it.
  auto busy = Connect(*server);
  const auto busyStart = std::chrono::steady_clock::now();
  // The 200 ms pauses are well under the idle timeout of 1 s, which leaves the session timeout of
  // 2 s to end the connection. The 4 s bound keeps the loop from running on if it doesn't.
  while (!busy->Ended() && std::chrono::steady_clock::now() - busyStart < 4s) {
    busy->Send("STATUS\r\n");
    busy->ReadReply();
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(busy->Ended());
  EXPECT_GE(std::chrono::steady_clock::now() - busyStart, 1900ms);
  EXPECT_NE(server->Log().find("session timeout"), std::string::npos) << server->Log();
}

TEST_F(ServerTest, AFileReplacedByRenameIsServedFromTheNextCommandUnderFileCheck0) {
  auto server = Start("file-check 0\n");
  auto client = Connect(*server);
  // Asked before the file is replaced, so that the server has already answered from the old one
  // when the new one appears.
  client->Send("DEFINE animals duck\r\n");
  EXPECT_EQ(TextAfter(client->ReadReply(), 1)[1], "A water bird.");
  ReplaceAnimalsByRename("Changed.");
  client->Send("DEFINE animals duck\r\n");
  EXPECT_EQ(TextAfter(client->ReadReply(), 1)[1], "Changed.");
}

// The file is looked at once per file-check, not on every command: within it the open copy
// answers, after it the file that replaced it.
TEST_F(ServerTest, AFileReplacedByRenameIsServedOnceTheFileCheckHasRunOut) {
  auto server = Start("file-check 1.5\n");
  auto client = Connect(*server);
  const auto looked = std::chrono::steady_clock::now();  // no later than the server's look
  client->Send("DEFINE animals duck\r\n");
  EXPECT_EQ(TextAfter(client->ReadReply(), 1)[1], "A water bird.");
  ReplaceAnimalsByRename("Changed.");
  client->Send("DEFINE animals duck\r\n");
  const auto within = TextAfter(client->ReadReply(), 1);
  // On a slow machine the second answer may come after the interval, when either text is right, so
  // the check is made just when the reply is known to lie within it.
  if (std::chrono::steady_clock::now() - looked < std::chrono::milliseconds(1500)) {
    EXPECT_EQ(within[1], "A water bird.");  // answered within the interval: the open copy
  }
  // 1600 ms is longer than the 1500 ms of file-check, so by the next command the server's last
  // look has run out.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  client->Send("DEFINE animals duck\r\n");
  EXPECT_EQ(TextAfter(client->ReadReply(), 1)[1], "Changed.");
}

TEST_F(ServerTest, AFileCutShortInPlaceIsAnErrorForItsDatabaseAlone) {
  auto server = Start();
  auto client = Connect(*server);
  // Kept to put the file back later, byte for byte.
  const std::string whole = quillory::testing::ReadFileBytes(animals);
  client->Send("DEFINE animals cat\r\n");
  EXPECT_EQ(Codes(client->ReadReply()), (std::vector<int>{150, 151, 250}));
  // Unlike a rename, this changes the very file the server has read from, leaving 40 bytes of it.
  ASSERT_EQ(::truncate(animals.c_str(), 40), 0);
  client->Send("DEFINE animals cat\r\nDEFINE * cat\r\nDEFINE plants fern\r\n");
  const auto cut = client->ReadReply();
  // The database asked for by name fails with a 420 that names it. In the next reply "*" passes
  // over it and gives the answer from plants with normal codes.
  ASSERT_EQ(Codes(cut), std::vector<int>{420});
  EXPECT_NE(cut[0].find("animals"), std::string::npos);
  EXPECT_EQ(Codes(client->ReadReply()), (std::vector<int>{150, 151, 250}));  // plants' cat
  EXPECT_EQ(Codes(client->ReadReply()), (std::vector<int>{150, 151, 250}));
  // Whole again, written in place: served again.
  std::ofstream(animals, std::ios::binary | std::ios::trunc) << whole;
  client->Send("DEFINE animals cat\r\n");
  EXPECT_EQ(Codes(client->ReadReply()), (std::vector<int>{150, 151, 250}));
  // The database after one that answered cut short: the first one's answer stands.
  ASSERT_EQ(::truncate(plants.c_str(), 40), 0);
  client->Send("DEFINE * cat\r\n");
  const auto before = client->ReadReply();
  ASSERT_EQ(Codes(before), (std::vector<int>{150, 151, 250}));
  EXPECT_EQ(before[3], "A small feline.\r\n");
}

TEST_F(ServerTest, SighupReadsTheConfigurationAgain) {
  auto server = Start("database " + plants + "\n");
  auto client = Connect(*server);
  client->Send("SHOW DB\r\n");
  // The file's database, then the command line's two.
  EXPECT_EQ(TextAfter(client->ReadReply(), 0).size(), 3u);
  // Has to be the name Start used, since that is the path the server was given with --config.
  folder.WriteFile("qlserve.conf", "database extra=" + plants + "\n");
  server->Signal(SIGHUP);
  // A signal has no reply to wait for, so the test allows the server time to read the file.
  std::this_thread::sleep_for(200ms);
  client->Send("SHOW DB\r\nDEFINE extra fern\r\n");
  const auto listed = TextAfter(client->ReadReply(), 0);
  // Three again, as the new entry takes the old one's place and the two from the command line
  // stay. The count alone would not show a change; the name in the first line does. The client
  // connected before the signal, so open connections see the new list too.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], "extra \"Plants\"");
  EXPECT_EQ(Codes(client->ReadReply()), (std::vector<int>{150, 151, 250}));
}

TEST_F(ServerTest, SigtermFinishesTheRepliesUnderWayAndStops) {
  // Every client comes from 127.0.0.1: its commands at once are not to be capped here.
  auto server = Start("drain-seconds 0\nmax-scans-per-address 64\n");
  std::vector<std::unique_ptr<DictClient>> clients;
  std::string pipelined;
  // 600 commands for each of 8 clients, half of them sending the 2100-byte definition, so that a
  // good part is likely still to be answered when the signal comes.
  for (int i = 0; i < 300; ++i)
    pipelined += "DEFINE animals long\r\nMATCH animals substring a\r\n";
  for (int i = 0; i < 8; ++i) {
    clients.push_back(Connect(*server));
    clients.back()->Send(pipelined);
  }
  // One reply read from each client shows that the server is working on all of them before it is
  // told to stop.
  for (auto& client : clients)
    ASSERT_FALSE(client->ReadReply().empty());
  server->Signal(SIGTERM);
  for (auto& client : clients) {
    // Whole replies to the end, then the notice (or the close), never a cut reply.
    const std::string rest = client->ReadToClose(8s);
    EXPECT_TRUE(client->Ended());
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest.substr(rest.size() - 2), "\r\n");
    // The search starts before the final CRLF and so finds the end of the line before the last. If
    // there is none, the rest is a single line and is taken from its start.
    const auto lastStart = rest.rfind("\r\n", rest.size() - 3);
    const std::string last = rest.substr(lastStart == std::string::npos ? 0 : lastStart + 2);
    // Both commands end with "250 ok", so any other last line but the notice means that a reply
    // was cut off.
    EXPECT_TRUE(last == "421 server shutting down\r\n" || last == "250 ok\r\n") << last;
  }
  // A stop on SIGTERM is a normal end, with status 0.
  EXPECT_EQ(server->Wait(8s), 0);
  EXPECT_NE(server->Log().find("stopping on SIGTERM"), std::string::npos);
}

TEST_F(ServerTest, LogsOneAccessLinePerCommandWithoutTheWordsAsked) {
  auto server = Start();
  {
    auto client = Connect(*server);
    client->Send(
        "DEFINE animals duck\r\nMATCH animals prefix ca\r\nSHOW INFO plants\r\n"
        "CLIENT secret-agent\r\nFROB \"x\"\r\nQUIT\r\n");
    client->ReadToClose(3s);
  }
  // The log is written by another process and may lag behind the replies, so it is read a little
  // later.
  std::this_thread::sleep_for(100ms);
  const std::string log = server->Log();
  // The start shared by the access lines: a UTC time with milliseconds, the client's address and
  // port, and the protocol. The patterns below add the quoted command and its first status code.
  const std::string line =
      R"(qlserve: access \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1:\d+ dict )";
  // What is logged is the command, the database and the strategy, but not the word or the text
  // given to CLIENT. A command the server doesn't know appears as "other", so what the client
  // typed stays out of the log.
  for (const char* asked :
       {R"("DEFINE animals" 150 \d+ \d+\.\d{6})", R"("MATCH animals prefix" 152 \d+ )",
        R"("SHOW INFO plants" 112 )", R"("CLIENT" 250 )", R"("other" 500 )", R"("QUIT" 221 )"})
    EXPECT_TRUE(std::regex_search(log, std::regex(line + asked))) << asked << " in\n" << log;
  // "ca" has a space before it because the two letters alone could turn up inside some other word.
  for (const char* word : {"duck", "water", " ca", "secret", "FROB"})
    EXPECT_EQ(log.find(word), std::string::npos) << word << " in\n" << log;
  // The connection's end, asked for, is no line of its own.
  EXPECT_EQ(log.find("closed by"), std::string::npos) << log;
}

// One event loop or several (and a pool of one or several threads): the same bytes on each
// connection, DICT and HTTP, with connections served at once on every loop.
TEST_F(ServerTest, AnswersAreTheSameWhateverTheThreadCount) {
  // STATUS is among the commands, so its figures too have to come out the same while other
  // connections are being served.
  std::string script;
  for (int i = 0; i < 20; ++i)
    script +=
        "DEFINE * cat\r\nMATCH * prefix d\r\nDEFINE animals long\r\nSTATUS\r\n"
        "MATCH animals substring a\r\nDEFINE ! fern\r\nSHOW DB\r\n";
  script += "QUIT\r\n";
  const std::vector<std::string> targets = {"/api/define?word=cat&db=*",
                                            "/api/match?word=d&strategy=prefix",
                                            "/api/define?word=long",
                                            "/api/search?text=feline",
                                            "/api/suggest?prefix=ca",
                                            "/api/databases",
                                            "/nowhere"};
  // Starts a server of its own for each configuration and returns what each of 16 clients
  // received, in client order.
  auto answers = [&](const std::string& config) {
    std::vector<std::string> arguments = {"--http",   "127.0.0.1:0",
                                          "--config", folder.WriteFile("threads.conf", config),
                                          animals,    plants};
    ServerProcess server(folder, arguments);
    EXPECT_NE(server.Port(), 0) << server.Log();
    // The HTTP address asks for port 0, which lets the system choose a free one, so the number has
    // to be learned from the running server.
    const unsigned short http = HttpPort(server);
    // Sized before the threads start and not resized after. Each thread writes its own element
    // alone, so no lock is needed, and the joins come before the result is read.
    std::vector<std::string> seen(16);
    std::vector<std::thread> clients;
    for (std::size_t c = 0; c < seen.size(); ++c) {
      // Even numbers speak DICT, odd ones HTTP. c is captured by value because the loop changes it
      // while the threads run.
      clients.emplace_back([&, c] {
        if (c % 2 == 0) {
          DictClient client(server.Port());
          client.ReadLine();  // the banner: its msg-id differs
          client.Send(script);
          seen[c] = client.ReadToClose(20s);
          return;
        }
        HttpClient client(http);
        for (int round = 0; round < 10; ++round)
          for (const auto& target : targets) {
            const HttpReply reply = client.Get(target);
            // The etag is compared too, so it may not depend on the server process or on its
            // number of threads.
            seen[c] +=
                std::to_string(reply.status) + " " + reply.Header("etag") + " " + reply.body + "\n";
          }
      });
    }
    for (auto& client : clients)
      client.join();
    return seen;
  };
  // Every client comes from 127.0.0.1: its searches at once are not to be capped here.
  const auto one = answers("threads 1\nscan-threads 1\nmax-scans-per-address 64\n");
  const auto four = answers("threads 4\nscan-threads 3\nmax-scans-per-address 64\n");
  ASSERT_EQ(one.size(), four.size());
  for (std::size_t c = 0; c < one.size(); ++c) {
    // Two servers that both failed would give equal empty texts; the size check rules that out.
    EXPECT_GT(one[c].size(), 1000u) << "client " << c;
    // EXPECT_EQ would print both texts in full on a failure.
    EXPECT_TRUE(one[c] == four[c]) << "client " << c;
  }
}

TEST_F(ServerTest, CommandLineAndConfigurationMistakesEndWithTheirStatus) {
  const std::string qlserve = quillory::testing::BuiltProgram("qlserve");
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  // Each of these ends the program by itself, so RunProgram comes back with a status: 0 for a
  // question answered, 2 for a wrong command line, 1 for a dictionary or configuration that can't
  // be used, 3 for an address that can't be listened on.
  const std::vector<Case> cases = {
      {{"--version"}, 0},
      {{"--help"}, 0},
      {{"--bogus", animals}, 2},
      {{}, 2},
      {{folder.Path("missing.dql").string()}, 1},
      {{"--config", folder.WriteFile("bad.conf", "frobnicate 3\n"), animals}, 1},
      {{"--config", folder.WriteFile("zero.conf", "max-clients 0\n"), animals}, 1},
      {{"--config", folder.WriteFile("instant.conf", "scan-timeout 0\n"), animals}, 1},
      {{"--config", folder.WriteFile("unitless.conf", "scan-timeout 2s\n"), animals}, 1},
      {{"--listen", "nohostport", animals}, 3},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {qlserve};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::string output;
    EXPECT_EQ(RunProgram(arguments, output), c.status) << output;
  }
}

// A database no client could ask for, by the configuration or the command line, is refused
// before the server starts, the configuration's by its line.
TEST_F(ServerTest, DatabaseNamesThatCannotBeAskedForAreRefusedWithTheirLine) {
  const std::string spaced = folder.Path("two words.dql").string();
  // With no name given, the database is called after its file without the extension, here "two
  // words".
  std::filesystem::copy_file(animals, spaced);
  // A message from the configuration starts with file and line, one from the command line has
  // neither. The expected texts are parts of the log, some stopping short of the sentence's end.
  const struct {
    std::string config;    // its second line; empty: none
    std::string argument;  // on the command line; empty: the animals
    std::string message;
  } cases[] = {
      {"database *=" + animals, "", "names.conf:2: the database name \"*\" cannot be asked for"},
      {"database !=" + animals, "", "names.conf:2: the database name \"!\" cannot be asked for"},
      {"database a b=" + animals, "", "names.conf:2: the database name \"a b\" cannot be asked"},
      {"database " + spaced, "", "names.conf:2: the database name \"two words\" cannot be"},
      {"", "*=" + animals, "the database name \"*\" cannot be asked for"},
      {"", spaced, "the database name \"two words\" cannot be asked for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config + c.argument);
    std::vector<std::string> arguments;
    if (!c.config.empty())
      arguments = {"--config", folder.WriteFile("names.conf", "max-clients 3\n" + c.config + "\n")};
    // A sound dictionary is still given when the mistake is in the configuration, so the bad entry
    // is the one reason left to refuse.
    arguments.push_back(c.argument.empty() ? animals : c.argument);
    ServerProcess server(folder, arguments);
    // No port: the server stopped before it listened.
    EXPECT_EQ(server.Port(), 0);
    EXPECT_NE(server.Log().find(c.message), std::string::npos) << server.Log();
  }
  // Named otherwise, the same file is served.
  ServerProcess named(folder, {"spaced=" + spaced});
  EXPECT_NE(named.Port(), 0) << named.Log();
}

}  // namespace
}  // namespace quillory::server::testing
