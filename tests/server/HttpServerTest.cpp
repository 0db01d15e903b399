// qlserve's HTTP side over a real loopback socket: every route and its fields, every error and
// its status, keep-alive, pipelining, HEAD, ETag and If-None-Match, gzip, the page's headers,
// the metrics, and hostile clients (bad encodings, huge targets and headers, a slow-loris, one
// connection too many).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "server/ServerLimits.h"
#include "server/support/HttpClient.h"
#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

using quillory::testing::TemporaryFolder;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Built once by a lambda that runs at start-up. The 200 repeats come to 2690 bytes (10 of 12, 90
// of 13 and 100 of 14), which makes "long" the entry with a big answer; its repetition lets gzip
// shrink it clearly.
const std::string LONG_DEFINITION = [] {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "long word " + std::to_string(i) + " ";
  return text;
}();

// The source is a title line, a description line, then a headword line and a definition line for
// each entry. A break inside a definition is written as backslash and n, so that the entry stays
// on one line. A caller that passes another catDefinition gets a file differing in that one entry.
// The M\xC3\xA4 literal ends before "dchen" because d and c are hex digits and would be read as
// part of the escape.
std::string AnimalsSource(const std::string& catDefinition = "A small feline.") {
  return "Animals to serve\n"
         "Test dictionary of the HTTP side.\n"
         "duck\nA water bird.\\nIt swims.\n"
         "duck\nTo lower the head quickly.\n"
         "M\xC3\xA4"
         "dchen\nGerman for girl.\n"
         "cat\n" +
         catDefinition +
         "\n"
         "cats\nMore than one cat.\n"
         "dog\nA domestic animal.\n"
         "long\n" +
         LONG_DEFINITION +
         "\n"
         "tag\n<script>alert(1)</script> & \"quoted\"\n";
}

// Each test gets its own folder, compiled dictionaries and server process. SetUp only compiles;
// the test then calls Start with the settings it needs, or fills server and port itself when it
// serves another dictionary. Nothing may use port before that.
class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    animals = CompileDictionary(folder, "animals.dql", AnimalsSource());
    QUILLORY_REQUIRE(!animals.empty(), "qlgen not built (run through ctest)");
    plants = CompileDictionary(folder, "plants.dql", PLANTS_SOURCE);
  }

  // Starts qlserve with HTTP on a port of the system's choosing and config's lines.
  void Start(const std::string& config = "") {
    std::vector<std::string> arguments = {"--http", "127.0.0.1:0"};
    if (!config.empty()) {
      arguments.push_back("--config");
      arguments.push_back(folder.WriteFile("qlserve.conf", config));
    }
    // The order on the command line is the order of the databases: animals is index 0 and plants
    // index 1 in /api/databases, and definitions found in both come in that order.
    arguments.push_back(animals);
    arguments.push_back(plants);
    server = std::make_unique<ServerProcess>(folder, arguments);
    // ASSERT needs a function that returns void, and when it fails it leaves Start alone, not the
    // test that called it. The server's log goes with the failure, since it is what tells why no
    // port was announced.
    ASSERT_NE(server->Port(), 0) << server->Log();
    port = HttpPort(*server);
    ASSERT_NE(port, 0) << server->Log();
  }

  // Each call opens a connection of its own and drops it on return, so it takes a place under
  // http-max-clients while it runs. Tests of keep-alive, of connection counts or of caps hold an
  // HttpClient themselves instead.
  HttpReply Get(const std::string& target, const std::string& extra = "") {
    HttpClient client(port);
    EXPECT_TRUE(client.Connected());
    return client.Get(target, extra);
  }

  // For answers expected to succeed only: any status but 200, or another content type, fails the
  // test with the target named. Error answers are read through Get or a client.
  Json GetJson(const std::string& target) {
    const HttpReply reply = Get(target);
    EXPECT_EQ(reply.status, 200) << target << ": " << reply.body;
    EXPECT_EQ(reply.Header("content-type"), "application/json; charset=utf-8") << target;
    // The last argument turns exceptions off, so a body that is not JSON gives a discarded value
    // instead of a throw.
    return Json::parse(reply.body, nullptr, false);
  }

  // Declared before server, and so destroyed after it: the folder with the dictionaries and the
  // configuration outlives the process object that uses them.
  TemporaryFolder folder;
  std::string animals;
  std::string plants;
  std::unique_ptr<ServerProcess> server;
  unsigned short port = 0;
};

// Picks one string field out of each object of a list, in order, so that a whole answer can be
// compared at once. An object without the field gives an empty string, which keeps the length and
// shows up in the comparison; an empty list gives an empty vector.
std::vector<std::string> Field(const Json& list, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& item : list)
    values.push_back(item.value(name, ""));
  return values;
}

TEST_F(HttpServerTest, DatabasesListsEachWithItsFacts) {
  Start();
  const Json json = GetJson("/api/databases");
  // An ASSERT, since the lines below index a const value, where nlohmann's operator[] does not
  // check the range.
  ASSERT_EQ(json["databases"].size(), 2u) << json.dump();
  const Json& first = json["databases"][0];
  EXPECT_EQ(first["name"], "animals");
  EXPECT_EQ(first["title"], "Animals to serve");
  EXPECT_EQ(first["description"], "Test dictionary of the HTTP side.");
  // Entries are counted, not headwords: duck twice, then M\xC3\xA4dchen, cat, cats, dog, long and
  // tag make 8.
  EXPECT_EQ(first["entries"], 8);
  EXPECT_EQ(first["encoding"], "utf-8");
  EXPECT_EQ(first["ordering"], "bytes");
  EXPECT_EQ(first["available"], true);
  EXPECT_EQ(json["databases"][1]["name"], "plants");
}

TEST_F(HttpServerTest, DefineGivesEveryEntryRenderedAndRawWithHowItMatched) {
  Start();
  const Json duck = GetJson("/api/define?word=duck");
  ASSERT_EQ(duck["definitions"].size(), 2u) << duck.dump();
  EXPECT_EQ(duck["found"], true);
  EXPECT_EQ(duck["definitions"][0]["db"], "animals");
  EXPECT_EQ(duck["definitions"][0]["title"], "Animals to serve");
  EXPECT_EQ(duck["definitions"][0]["headword"], "duck");
  EXPECT_EQ(duck["definitions"][0]["match"], "exact");
  // The two characters backslash and n of the source have become a line break in text, while raw
  // keeps them as they were written.
  EXPECT_EQ(duck["definitions"][0]["text"], "A water bird.\nIt swims.");
  EXPECT_EQ(duck["definitions"][0]["raw"], "A water bird.\\nIt swims.");
  // Both entries have the headword duck, so copy is what tells them apart.
  EXPECT_EQ(duck["definitions"][1]["copy"], 1);
  EXPECT_EQ(duck["definitions"][1]["text"], "To lower the head quickly.");

  // One lookup and what it must find. The databases are compared as a whole list, so an extra
  // definition fails as much as a lacking one.
  struct Case {
    std::string query;
    std::vector<std::string> databases;  // of the definitions, in order
    std::string match;                   // of the first
  };
  // No db and "*" both ask every database. "!" stops at the first one with a match: cat gives
  // animals alone, while fern, which animals lacks, gives plants. The last five show how far
  // matching is relaxed and the name for it: spaces around the word, as %20 or as "+", are
  // trimmed, then case is ignored, then accents, so madchen finds M\xC3\xA4dchen.
  const std::vector<Case> cases = {
      {"word=cat", {"animals", "plants"}, "exact"},
      {"word=cat&db=*", {"animals", "plants"}, "exact"},
      {"word=cat&db=!", {"animals"}, "exact"},
      {"word=cat&db=plants", {"plants"}, "exact"},
      {"word=fern&db=!", {"plants"}, "exact"},
      {"word=%20cat%20", {"animals", "plants"}, "trimmed"},
      {"word=+cat", {"animals", "plants"}, "trimmed"},
      {"word=" + Encoded("M\xC3\x84"
                         "DCHEN"),
       {"animals"},
       "case"},
      {"word=madchen", {"animals"}, "accents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Json json = GetJson("/api/define?" + c.query);
    EXPECT_EQ(Field(json["definitions"], "db"), c.databases) << json.dump();
    // With no definitions the comparison above has already failed; indexing the empty list here
    // would be undefined.
    if (!json["definitions"].empty()) {
      EXPECT_EQ(json["definitions"][0]["match"], c.match);
    }
  }

  // A miss is still a 200: found is false, definitions is empty, and the near headwords stand
  // apart in suggestions. Here dcuk is duck with two letters swapped.
  const Json miss = GetJson("/api/define?word=dcuk");
  EXPECT_EQ(miss["found"], false);
  EXPECT_TRUE(miss["definitions"].empty());
  ASSERT_FALSE(miss["suggestions"].empty()) << miss.dump();
  EXPECT_EQ(miss["suggestions"][0]["headword"], "duck");
  EXPECT_EQ(miss["suggestions"][0]["match"], "spelling");

  // Markup in a definition is text in the JSON, escaped as JSON escapes it and no more.
  const Json tag = GetJson("/api/define?word=tag");
  EXPECT_EQ(tag["definitions"][0]["text"], "<script>alert(1)</script> & \"quoted\"");
}

TEST_F(HttpServerTest, MatchSuggestAndSearchAnswerWithTheSearchLibrarysHits) {
  Start();
  EXPECT_EQ(Field(GetJson("/api/match?word=ca&strategy=prefix&db=animals")["matches"], "headword"),
            (std::vector<std::string>{"cat", "cats"}));
  // Matches are listed for each database, so cat appears twice, once from animals and once from
  // plants. Suggestions, further down, merge the two.
  EXPECT_EQ(Field(GetJson("/api/match?word=ca&strategy=prefix")["matches"], "db"),
            (std::vector<std::string>{"animals", "animals", "plants"}));
  // The list holds headwords, not entries: duck has two entries but is named once. It is also in
  // sorted order, since the source has duck before dog. The "^" is percent-encoded because it may
  // not stand raw in a target.
  EXPECT_EQ(
      Field(GetJson("/api/match?word=" + Encoded("^d") + "&strategy=re")["matches"], "headword"),
      (std::vector<std::string>{"dog", "duck"}));
  // lev, the default, as DICT's ".".
  EXPECT_EQ(Field(GetJson("/api/match?word=dack&db=animals")["matches"], "headword"),
            std::vector<std::string>{"duck"});
  // Three headwords match this prefix (cat and cats in animals, cat in plants), so a limit of 1
  // leaves some out and truncated must say so.
  const Json cut = GetJson("/api/match?word=ca&strategy=prefix&limit=1");
  EXPECT_EQ(cut["matches"].size(), 1u);
  EXPECT_EQ(cut["truncated"], true);

  // A headword in two databases is suggested once; the prefix ignores case and accents.
  const Json suggest = GetJson("/api/suggest?prefix=CA");
  EXPECT_EQ(Field(suggest["suggestions"], "headword"), (std::vector<std::string>{"cat", "cats"}));
  EXPECT_EQ(suggest["suggestions"][0]["match"], "prefix");
  EXPECT_EQ(Field(GetJson("/api/suggest?prefix=ma")["suggestions"], "headword"),
            std::vector<std::string>{"M\xC3\xA4"
                                     "dchen"});
  // Nothing starts so: headwords an edit away.
  const Json spelt = GetJson("/api/suggest?prefix=dok");
  EXPECT_EQ(Field(spelt["suggestions"], "headword"), std::vector<std::string>{"dog"});
  EXPECT_EQ(spelt["suggestions"][0]["match"], "spelling");
  // Both cat and cats start with c, so one suggestion is left out.
  const Json one = GetJson("/api/suggest?prefix=c&limit=1");
  EXPECT_EQ(one["suggestions"].size(), 1u);
  EXPECT_EQ(one["truncated"], true);

  const Json search = GetJson("/api/search?text=BIRD");
  ASSERT_EQ(search["hits"].size(), 1u) << search.dump();
  EXPECT_EQ(search["hits"][0]["headword"], "duck");
  // The hit shows the line the text was found on, not the whole definition: "It swims." is on the
  // next line and stays out. The search also ignored the case of BIRD.
  EXPECT_EQ(search["hits"][0]["line"], "A water bird.");
  EXPECT_EQ(Field(GetJson("/api/search?text=cat&db=plants")["hits"], "headword"),
            std::vector<std::string>{"cat"});

  const Json health = GetJson("/healthz");
  EXPECT_EQ(health["status"], "serving");
  EXPECT_EQ(health["databases"], 2);
}

// A dictionary replaced by a FIFO (or anything else but a regular file) is refused before it is
// opened, so no request waits for a writer that never comes: the others go on.
TEST_F(HttpServerTest, ADictionaryThatIsNotARegularFileIsRefusedBeforeItIsOpened) {
  Start("file-check 0\n");  // each request looks at the files
  const std::string fifo = folder.Path("fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The rename puts the FIFO at the path the server was given, in one step. From here on a plain
  // open of that path for reading would block until some process opened it for writing.
  ASSERT_EQ(std::rename(fifo.c_str(), plants.c_str()), 0);
  HttpClient client(port);
  client.Send("GET /healthz HTTP/1.1\r\nHost: h\r\n\r\n");
  const HttpReply health = client.Read();
  // The process serves, and names the one it cannot open.
  EXPECT_EQ(health.status, 200) << health.body;
  EXPECT_NE(health.body.find("not a regular file"), std::string::npos) << health.body;
  // Limited to animals, so the answer must come whatever the state of plants. The DICT greeting
  // after it shows that the other side is not held up either.
  EXPECT_EQ(Get("/api/define?word=cat&db=animals").status, 200);
  DictClient dict(server->Port());
  EXPECT_EQ(CodeOf(dict.ReadLine()), 220);
}

// Lookups run off the network loop: while a client is given a definition of megabytes, a DICT
// client is greeted at once rather than after it.
TEST_F(HttpServerTest, ALargeLookupHoldsUpNoOtherConnection) {
  // One definition of at least 8 MiB. Each piece ends in the two-character escape and not in a
  // real line break, so all of it stays on the one line that the source format gives a definition.
  std::string huge;
  while (huge.size() < (std::size_t{8} << 20))
    huge += "a line of a very long definition\\n";
  const std::string big = CompileDictionary(folder, "big.dql", "Big\nD\nhuge\n" + huge + "\n");
  ASSERT_FALSE(big.empty());
  // Started here rather than by Start, which would serve animals and plants and not the big
  // dictionary.
  server = std::make_unique<ServerProcess>(
      folder, std::vector<std::string>{"--http", "127.0.0.1:0", "--config",
                                       folder.WriteFile("big.conf", "scan-threads 2\n"), big});
  port = HttpPort(*server);
  ASSERT_NE(port, 0) << server->Log();
  // One alone first, for how long one takes.
  const auto alone = std::chrono::steady_clock::now();
  ASSERT_EQ(Get("/api/define?word=huge").status, 200);
  const auto one = std::chrono::steady_clock::now() - alone;
  // The request is sent but its answer is left unread until the greeting has been timed, so that
  // the two overlap.
  HttpClient client(port);
  client.Send("GET /api/define?word=huge HTTP/1.1\r\nHost: h\r\n\r\n");
  std::this_thread::sleep_for(one / 4);  // the lookup is under way
  // If one lookup takes 400 ms, the DICT client connects about 100 ms into the second one and must
  // be greeted in under 100 ms. A greeting that waited for the lookup would take about 300 ms and
  // fail.
  const auto start = std::chrono::steady_clock::now();
  DictClient dict(server->Port());
  EXPECT_EQ(CodeOf(dict.ReadLine()), 220);
  const auto greeting = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(client.Read().status, 200);
  // On the loop, the greeting would wait for the rest of the lookup, three quarters of one.
  EXPECT_LT(greeting * 4, one) << std::chrono::duration<double>(greeting).count()
                               << " s to the greeting, one lookup "
                               << std::chrono::duration<double>(one).count() << " s";
}

// /api/match lists long headwords up to MATCH_LISTED_BYTES of them and says it was cut.
TEST_F(HttpServerTest, MatchListsHeadwordsUpToItsBoundInBytes) {
  const std::string tail(LONG_HEADWORD_TAIL, 'y');
  const std::string longDb = CompileDictionary(folder, "long.dql", LongHeadwordsSource());
  ASSERT_FALSE(longDb.empty());
  server = std::make_unique<ServerProcess>(
      folder, std::vector<std::string>{"--http", "127.0.0.1:0", longDb});
  port = HttpPort(*server);
  ASSERT_NE(port, 0) << server->Log();
  const Json cut = GetJson("/api/match?word=x&strategy=prefix&limit=100");
  // Each headword here is the tail and three characters more, and only whole headwords are listed,
  // hence the division rounded down. The limit of 100 has to stay above this count, or the limit
  // would do the cutting and not the bound in bytes.
  EXPECT_EQ(cut["matches"].size(), MATCH_LISTED_BYTES / (tail.size() + 3));
  EXPECT_EQ(cut["truncated"], true);
  // The longer prefix leaves ten headwords, which fit within the bound: the same route then
  // reports nothing cut.
  const Json whole = GetJson("/api/match?word=x1&strategy=prefix&limit=100");
  EXPECT_EQ(whole["matches"].size(), 10u);
  EXPECT_EQ(whole["truncated"], false);
}

TEST_F(HttpServerTest, EveryErrorIsJsonWithAFittingStatus) {
  // One bad request and its answer. The error is the fixed word a program can test for; the
  // message is only checked to be there, so its wording may change.
  struct Case {
    std::string request;  // method and target
    int status;
    std::string error;
  };
  // An empty value counts as a missing one, and /api/suggest?word=a is missing its parameter
  // because that route reads prefix. The limits 0 and 101 lie just outside the accepted range.
  // Among the encodings, %zz, %4 and a lone % are broken escapes, while %FF, %C3 and the two after
  // them decode to bytes that are not UTF-8; a parameter's name is checked like its value.
  const std::vector<Case> cases = {
      {"GET /api/define", 400, "missing-parameter"},
      {"GET /api/define?word=", 400, "missing-parameter"},
      {"GET /api/match?strategy=re", 400, "missing-parameter"},
      {"GET /api/suggest?word=a", 400, "missing-parameter"},
      {"GET /api/search", 400, "missing-parameter"},
      {"GET /api/define?word=cat&db=nosuch", 404, "no-such-database"},
      {"GET /api/match?word=cat&db=nosuch", 404, "no-such-database"},
      {"GET /api/match?word=a&strategy=bogus", 400, "bad-parameter"},
      {"GET /api/match?word=" + Encoded("(") + "&strategy=re", 400, "bad-pattern"},
      {"GET /api/suggest?prefix=a&limit=0", 400, "bad-parameter"},
      {"GET /api/suggest?prefix=a&limit=abc", 400, "bad-parameter"},
      {"GET /api/suggest?prefix=a&limit=101", 400, "bad-parameter"},
      {"GET /api/search?text=a&limit=-1", 400, "bad-parameter"},
      {"GET /api/define?word=%zz", 400, "bad-encoding"},
      {"GET /api/define?word=%4", 400, "bad-encoding"},
      {"GET /api/define?word=ab%", 400, "bad-encoding"},
      {"GET /api/define?word=%FF", 400, "bad-encoding"},
      {"GET /api/define?word=%C3", 400, "bad-encoding"},
      {"GET /api/define?word=%C0%AF", 400, "bad-encoding"},     // an overlong "/"
      {"GET /api/define?word=%ED%A0%80", 400, "bad-encoding"},  // a surrogate
      {"GET /api/define?w%FFrd=cat", 400, "bad-encoding"},
      {"GET /nosuch", 404, "not-found"},
      {"GET /api/nosuch", 404, "not-found"},
      {"POST /api/define?word=cat", 405, "method-not-allowed"},
      {"DELETE /", 405, "method-not-allowed"},
      {"GET http://elsewhere/", 400, "bad-request"},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // A connection for each case, so that one the server closes after an error cannot spoil the
    // next case.
    HttpClient client(port);
    // The explicit zero length gives the POST and the DELETE an empty body, so what is refused is
    // their method and not their framing.
    client.Send(c.request + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    const HttpReply reply = client.Read();
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.Header("content-type"), "application/json; charset=utf-8");
    const Json json = Json::parse(reply.body, nullptr, false);
    EXPECT_EQ(json.value("error", ""), c.error) << reply.body;
    EXPECT_EQ(json.value("status", 0), c.status);
    EXPECT_FALSE(json.value("message", "").empty());
    if (c.status == 405) {
      // HTTP requires a 405 to list the methods the resource does take.
      EXPECT_EQ(reply.Header("allow"), "GET, HEAD");
    }
    // "*" holds every tag, yet an error stays an error: only an answer that is there is 304.
    HttpClient again(port);
    again.Send(c.request + " HTTP/1.1\r\nHost: 127.0.0.1\r\nIf-None-Match: *\r\n\r\n");
    EXPECT_EQ(again.Read().status, c.status);
  }
}

// The framing RFC 9112 asks for: a transfer coding list not ending in chunked is refused and
// the connection closed (what follows would be a smuggled request), an HTTP/1.1 request needs
// one Host.
TEST_F(HttpServerTest, FramingAndHostAreCheckedAsRfc9112Says) {
  const std::string next = "GET /api/databases HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // One head with its body, the status it must get, and whether the connection must end there. A
  // case with closes false expects the request behind it to be answered too.
  const struct {
    std::string head;  // request line and fields, without the blank line
    std::string body;
    int status;
    bool closes;
  } cases[] = {
      {"GET /healthz HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked, identity", "0\r\n\r\n", 400,
       true},
      {"GET /healthz HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: identity", "", 400, true},
      {"GET /healthz HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked", "0\r\n\r\n", 200, false},
      {"GET /healthz HTTP/1.1", "", 400, true},
      {"GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b", "", 400, true},
      {"GET /healthz HTTP/1.0\r\nConnection: keep-alive", "", 200, false},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    HttpClient client(port);
    // The second request goes out in the same write, right behind the body. If the server read the
    // body's length wrongly, it would start the next request at the wrong byte. The HTTP/1.0 case
    // asks for keep-alive because that version closes by default, and it needs no Host.
    client.Send(c.head + "\r\n\r\n" + c.body + next);
    EXPECT_EQ(client.Read().status, c.status);
    if (c.closes) {
      EXPECT_TRUE(client.ClosedWithin(3s));
    } else {
      // A 200 here shows that the first request ended exactly where its body did: for the chunked
      // case, after the zero-size chunk and its blank line.
      EXPECT_EQ(client.Read().status, 200);
    }
  }
  HttpClient any(port);
  // The counterpart of the "*" checks on errors: for an answer that exists, "*" matches whatever
  // its tag is.
  EXPECT_EQ(any.Get("/api/define?word=cat", "If-None-Match: *\r\n").status, 304);
}

TEST_F(HttpServerTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
  // Four, so that the three requests sent together all keep the connection and the one after them
  // uses up the allowance.
  Start("max-queries 4\n");
  HttpClient client(port);
  const std::vector<std::string> words = {"dog", "fern", "cats"};
  std::string all;
  for (const auto& word : words)
    all += "GET /api/define?word=" + word + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  client.Send(all);  // one write: the second and third wait in the server's buffer
  for (const auto& word : words) {
    SCOPED_TRACE(word);
    const HttpReply reply = client.Read();
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.keepAlive);
    // Each answer repeats the word it was asked for, which is what shows the order; the statuses
    // alone would be the same in any order.
    EXPECT_EQ(Json::parse(reply.body)["word"], word);
  }
  // The fourth request is the last max-queries allows: answered, then the connection closes.
  const HttpReply last = client.Get("/api/define?word=cat");
  EXPECT_EQ(last.status, 200);
  EXPECT_FALSE(last.keepAlive);
  EXPECT_TRUE(client.ClosedWithin(3s));

  HttpClient asked(port);
  // Here the client ends the connection, well before max-queries is reached, and the answer must
  // still come whole before the close.
  const HttpReply closing = asked.Get("/healthz", "Connection: close\r\n");
  EXPECT_EQ(closing.status, 200);
  EXPECT_FALSE(closing.keepAlive);
  EXPECT_TRUE(asked.ClosedWithin(3s));
}

TEST_F(HttpServerTest, HeadGivesTheHeadersOfGetWithoutTheBody) {
  Start();
  HttpClient client(port);
  for (const std::string target : {"/api/define?word=duck", "/", "/page.js", "/metrics"}) {
    SCOPED_TRACE(target);
    const HttpReply get = client.Get(target);
    // Sent on the connection the GET used: a body sent after the HEAD by mistake would be taken
    // for the start of the next reply and break the next round.
    const HttpReply head = client.Request("HEAD", target);
    ASSERT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(head.Header("content-type"), get.Header("content-type"));
    EXPECT_EQ(head.Header("etag"), get.Header("etag"));
    if (target != "/metrics") {  // the counts grow between the two
      // The length is that of the body a GET would bring, so it is compared with the GET's body
      // and not with the empty one read here.
      EXPECT_EQ(head.Header("content-length"), std::to_string(get.body.size()));
    }
  }
  // The connection is still in step after the HEADs.
  EXPECT_EQ(client.Get("/api/define?word=dog").status, 200);
}

TEST_F(HttpServerTest, ETagsAnswerARepeat304UntilAFileIsReplaced) {
  Start("file-check 0\n");  // each request looks at the files
  HttpClient client(port);
  // Two answers made from the dictionaries and two resources of the page: all of them carry tags.
  for (const std::string target : {"/api/define?word=cat", "/api/databases", "/", "/page.css"}) {
    SCOPED_TRACE(target);
    const HttpReply first = client.Get(target);
    const std::string tag = first.Header("etag");
    ASSERT_FALSE(tag.empty());
    // no-cache lets a client keep the answer but makes it ask again before each use. That is what
    // brings a replaced dictionary to it at once, at the price of a 304 when nothing changed.
    EXPECT_EQ(first.Header("cache-control"), "no-cache");
    const HttpReply again = client.Get(target, "If-None-Match: " + tag + "\r\n");
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(again.Header("etag"), tag);
    // If-None-Match may be a list, and it is compared weakly: the W/ prefix is ignored and one
    // match anywhere in the list is enough.
    EXPECT_EQ(client.Get(target, "If-None-Match: \"other\", W/" + tag + "\r\n").status, 304);
    EXPECT_EQ(client.Get(target, "If-None-Match: \"other\"\r\n").status, 200);
  }
  const HttpReply before = client.Get("/api/define?word=cat");
  // A new file in the old one's place (as an update by rename does): a new tag, a fresh answer.
  const std::string fresh =
      CompileDictionary(folder, "fresh.dql", AnimalsSource("A new cat definition."));
  ASSERT_EQ(std::rename(fresh.c_str(), animals.c_str()), 0);
  // The tag from before the replacement is sent back. A server that still trusted it would answer
  // 304 and leave the client with the old definition.
  const HttpReply after =
      client.Get("/api/define?word=cat", "If-None-Match: " + before.Header("etag") + "\r\n");
  EXPECT_EQ(after.status, 200);
  EXPECT_NE(after.Header("etag"), before.Header("etag"));
  EXPECT_EQ(Json::parse(after.body)["definitions"][0]["text"], "A new cat definition.");

  // Reloads are counted for each database, so replacing animals must leave the count of plants at
  // 0.
  const std::string metrics = client.Get("/metrics").body;
  EXPECT_NE(metrics.find("qlserve_dictionary_reloads_total{db=\"animals\"} 1\n"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("qlserve_dictionary_reloads_total{db=\"plants\"} 0\n"), std::string::npos);
}

TEST_F(HttpServerTest, LargeAnswersGoGzippedToAClientThatTakesIt) {
  Start();
  HttpClient client(port);
  for (const std::string target : {"/api/define?word=long", "/page.js"}) {
    SCOPED_TRACE(target);
    const HttpReply plain = client.Get(target);
    ASSERT_EQ(plain.status, 200);
    // Guards the test itself: if a target became small, it would no longer stand for a large
    // answer.
    ASSERT_GE(plain.body.size(), 1024u);
    EXPECT_EQ(plain.Header("content-encoding"), "");
    // Sent with the plain body too, so that a shared cache does not hand that body, or the packed
    // one, to a client that asked for the other.
    EXPECT_EQ(plain.Header("vary"), "Accept-Encoding");
    // br comes first but gzip is what the server gives, and a weight of 0.5 still accepts it.
    // Further down, a weight of 0 means that gzip is refused.
    const HttpReply packed = client.Get(target, "Accept-Encoding: br, gzip;q=0.5\r\n");
    EXPECT_EQ(packed.Header("content-encoding"), "gzip");
    EXPECT_LT(packed.body.size(), plain.body.size());
    EXPECT_EQ(Gunzip(packed.body), plain.body);
    // Another body, another tag; either one revalidates.
    EXPECT_NE(packed.Header("etag"), plain.Header("etag"));
    const HttpReply same = client.Get(
        target, "Accept-Encoding: gzip\r\nIf-None-Match: " + packed.Header("etag") + "\r\n");
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(same.Header("etag"), packed.Header("etag"));  // the tag of the body it holds
    EXPECT_EQ(client.Get(target, "Accept-Encoding: gzip;q=0\r\n").Header("content-encoding"), "");
  }
  // A small answer goes as it is.
  EXPECT_EQ(
      client.Get("/api/define?word=cat", "Accept-Encoding: gzip\r\n").Header("content-encoding"),
      "");
}

TEST_F(HttpServerTest, ThePageComesFromTheProgramUnderAStrictPolicy) {
  Start();
  // A target, its content type, and a piece of text that shows the right resource came back.
  struct Case {
    std::string target;
    std::string type;
    std::string holds;
  };
  const std::vector<Case> cases = {
      {"/", "text/html; charset=utf-8", "<script src=\"/page.js\" defer></script>"},
      {"/?q=duck&db=animals", "text/html; charset=utf-8", "id=\"suggestions\""},
      {"/page.js", "text/javascript; charset=utf-8", "textContent"},
      {"/page.css", "text/css; charset=utf-8", "pre-wrap"},
      {"/favicon.svg", "image/svg+xml; charset=utf-8", "<svg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpReply reply = Get(c.target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("content-type"), c.type);
    EXPECT_NE(reply.body.find(c.holds), std::string::npos);
    // The policy is checked on the scripts, styles and icon as well as on the page, since every
    // target must send it.
    const std::string policy = reply.Header("content-security-policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
    // The keywords that would weaken the policy, unsafe-inline and unsafe-eval, both contain this
    // word, so one search covers them.
    EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
    EXPECT_EQ(reply.Header("x-content-type-options"), "nosniff");
  }
  // No script inline and nothing from elsewhere, which the policy would block anyway.
  const std::string html = Get("/").body;
  // The page's own script tag has a src attribute and so does not match; a bare tag would hold
  // inline code. The request has no query, so no text from a dictionary can be in the page.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  // Any address with an http or https scheme would contain this, so the page refers to its own
  // server only.
  EXPECT_EQ(html.find("http"), std::string::npos);
  EXPECT_EQ(Get("/page.js").body.find("innerHTML"), std::string::npos);
}

TEST_F(HttpServerTest, MetricsCountRequestsLatencyConnectionsAndDictionaries) {
  Start();
  // One client for all the requests, so that qlserve_http_connections_open is 1 when it is read.
  HttpClient client(port);
  client.Get("/api/define?word=cat");
  client.Get("/api/define?word=cat");
  client.Get("/api/define?word=cat&db=nosuch");
  // The counter is split by status, two answers of 200 and one of 404, while the histogram is
  // split by route only. Its count is therefore 3, and so is its +Inf bucket, which takes in every
  // observation.
  const HttpReply reply = client.Get("/metrics");
  EXPECT_EQ(reply.Header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
  for (const std::string line : {
           "qlserve_http_requests_total{route=\"/api/define\",status=\"200\"} 2\n",
           "qlserve_http_requests_total{route=\"/api/define\",status=\"404\"} 1\n",
           "qlserve_http_request_duration_seconds_count{route=\"/api/define\"} 3\n",
           "qlserve_http_request_duration_seconds_bucket{route=\"/api/define\",le=\"+Inf\"} 3\n",
           "# TYPE qlserve_http_request_duration_seconds histogram\n",
           "qlserve_http_connections_open 1\n",
           "qlserve_dictionaries 2\n",
           "qlserve_dictionary_loads_total{db=\"animals\"} 1\n",
           "qlserve_configuration_reloads_total 0\n",
       })
    EXPECT_NE(reply.body.find(line), std::string::npos) << line << reply.body;
  // A reload by SIGHUP is counted.
  server->Signal(SIGHUP);
  // The signal is handled some time after it is sent, so the count is polled until it appears, for
  // at most 5 s. The text starts empty, so /metrics is asked at least once.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::string after;
  while (std::chrono::steady_clock::now() < deadline &&
         after.find("qlserve_configuration_reloads_total 1\n") == std::string::npos) {
    std::this_thread::sleep_for(10ms);
    after = client.Get("/metrics").body;
  }
  EXPECT_NE(after.find("qlserve_configuration_reloads_total 1\n"), std::string::npos) << after;
}

// The value of the metric line that starts with name (labels included), or -1.
double MetricValue(const std::string& text, const std::string& name) {
  // The line break in front and the space behind make the whole name match:
  // qlserve_dict_connections does not find qlserve_dict_connections_total, nor the comment lines
  // that start with "#". The very first line of the text has no break before it and would not be
  // found.
  const auto at = text.find("\n" + name + " ");
  // The added 2 steps over the line break and the space. For qlserve_dict_connections, 24
  // characters, the number starts 26 after the break, and stod stops at the end of it.
  return at == std::string::npos ? -1 : std::stod(text.substr(at + name.size() + 2));
}

TEST_F(HttpServerTest, MetricsCoverTheDictSideTheProcessAndEachDictionary) {
  Start("file-check 0\n");  // each request looks at the files
  {
    // In a block of its own, so that the client is gone before the metrics are read: no DICT
    // connection is open then, but one has been counted in the total.
    DictClient dict(server->Port());
    ASSERT_TRUE(dict.Connected());
    // The commands go out together, and QUIT makes the server close, so reading to the close means
    // all four have been answered. The two DEFINEs end in different codes, 150 and 552, but share
    // one duration count of 2.
    dict.Send("DEFINE animals cat\r\nMATCH animals prefix ca\r\nDEFINE animals zzz\r\nQUIT\r\n");
    dict.ReadToClose(3s);
  }
  // A file that no longer opens shows as unavailable, the others as they are.
  const std::string broken = folder.WriteFile("broken", "not a dictionary");
  // Done while the server runs, so plants is a dictionary that opened well at the start and has
  // since gone bad.
  std::rename(broken.c_str(), plants.c_str());
  // Gives the server time to finish with the closed connection before the number of open ones is
  // expected to be 0.
  std::this_thread::sleep_for(100ms);
  HttpClient client(port);
  const std::string text = client.Get("/metrics").body;
  const std::vector<std::pair<std::string, double>> exact = {
      {"qlserve_dict_commands_total{command=\"DEFINE\",code=\"150\"}", 1},
      {"qlserve_dict_commands_total{command=\"DEFINE\",code=\"552\"}", 1},
      {"qlserve_dict_commands_total{command=\"MATCH\",code=\"152\"}", 1},
      {"qlserve_dict_commands_total{command=\"QUIT\",code=\"221\"}", 1},
      {"qlserve_dict_command_duration_seconds_count{command=\"DEFINE\"}", 2},
      {"qlserve_dict_command_duration_seconds_bucket{command=\"DEFINE\",le=\"+Inf\"}", 2},
      {"qlserve_dict_connections", 0},
      {"qlserve_dict_connections_total", 1},
      {"qlserve_build_info{version=\"" QUILLORY_VERSION "\"}", 1},
      {"qlserve_dictionary_available{db=\"animals\"}", 1},
      {"qlserve_dictionary_available{db=\"plants\"}", 0},
      {"qlserve_dictionary_entries{db=\"animals\"}", 8},
      {"qlserve_reload_failures_total", 0},
  };
  for (const auto& [name, value] : exact)
    EXPECT_EQ(MetricValue(text, name), value) << name << "\n" << text;
  // Sizes and descriptor counts vary from run to run, so these have only a lower bound that shows
  // a real value was measured.
  EXPECT_GT(MetricValue(text, "qlserve_dict_sent_bytes_total"), 100);
  EXPECT_GT(MetricValue(text, "process_resident_memory_bytes"), 1 << 20);
  EXPECT_GE(MetricValue(text, "process_open_fds"), 4);  // the standard three, a socket or more
  const double started = MetricValue(text, "process_start_time_seconds");
  const double now = static_cast<double>(std::time(nullptr));
  EXPECT_GT(started, now - 60);
  // std::time drops the fraction of the second: a process started at 100.5 may be compared with a
  // now of 100, hence the second of slack.
  EXPECT_LE(started, now + 1);
  EXPECT_GT(MetricValue(text, "qlserve_dictionary_last_load_timestamp_seconds{db=\"animals\"}"),
            now - 60);
  // An unavailable dictionary has no entries line at all, rather than one that says 0;
  // qlserve_dictionary_available is the line that reports its state.
  EXPECT_EQ(text.find("qlserve_dictionary_entries{db=\"plants\"}"), std::string::npos) << text;
}

TEST_F(HttpServerTest, LogsOneAccessLinePerRequestWithoutTheQuery) {
  Start();
  HttpClient client(port);
  client.Get("/api/define?word=duck");
  client.Get("/nosuch?secret=1");
  client.Request("HEAD", "/");
  // The lines are looked for in one copy of the log taken below, so this leaves time for the last
  // of them to be written after its answer was read.
  std::this_thread::sleep_for(100ms);
  const std::string log = server->Log();
  // What all access lines start with: the time in UTC to the millisecond, then the client's
  // address and port. Only the first pattern below also checks the duration, in seconds with six
  // decimals.
  const std::string line =
      R"(qlserve: access \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1:\d+ http )";
  for (const char* asked : {R"("GET /api/define" 200 \d+ \d+\.\d{6})", R"("GET /nosuch" 404 \d+ )",
                            R"("HEAD /" 200 \d+ )"})
    EXPECT_TRUE(std::regex_search(log, std::regex(line + asked))) << asked << " in\n" << log;
  // The word duck was sent in the query alone, so finding it anywhere in the log would mean that
  // what people look up is recorded.
  EXPECT_EQ(log.find("duck"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_F(HttpServerTest, OverlongTargetsHeadersAndBodiesAreRefusedAndTheConnectionClosed) {
  struct Case {
    std::string name;
    std::string request;
    int status;
  };
  // Large enough to pass each of the limits it is used for. As a body it is exactly the 100000
  // bytes its Content-Length declares, so only its size is wrong.
  const std::string huge(100000, 'a');
  const std::vector<Case> cases = {
      {"a target past the header limit",
       "GET /api/define?word=" + huge + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"a target past its own limit",
       "GET /api/define?word=" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"headers past the limit",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n", 431},
      {"a body past the limit",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + huge, 413},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
      {"a bad header line", "GET / HTTP/1.1\r\nHost x\r\n\r\n", 400},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpClient client(port);
    client.Send(c.request);
    const HttpReply reply = client.Read();
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(Json::parse(reply.body, nullptr, false).value("status", 0), c.status);
    // Leaves out one case, the 9000-character target (a 414 in a request under 50000 bytes). It
    // fits the header limit, so the server can tell where the request ends and need not close. The
    // target of 100000 is a 414 too, but its request is longer and is checked.
    if (c.status != 414 || c.request.size() > 50000) {
      EXPECT_FALSE(reply.keepAlive);
      EXPECT_TRUE(client.ClosedWithin(5s));
    }
  }
  // The server goes on serving.
  EXPECT_EQ(Get("/healthz").status, 200);
}

TEST_F(HttpServerTest, ASlowClientHoldsItsSlotForTheRequestTimeoutOnly) {
  // With a single slot, each part below depends on the one before it having given the slot back.
  Start("http-request-timeout 1\nhttp-idle-timeout 1\nhttp-max-clients 1\n");
  {
    // A byte every 100 ms: the head never ends in time.
    HttpClient slow(port);
    // It ends after the Host line, without the blank line that closes a head. At 53 bytes and 100
    // ms each, sending it all would take over 5 s, so the timeout of 1 s must strike in the
    // middle.
    const std::string request = "GET /api/define?word=duck HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const auto started = std::chrono::steady_clock::now();
    bool closed = false;
    for (std::size_t i = 0; i < request.size() && !closed; ++i) {
      slow.Send(request.substr(i, 1));
      // Also sets the pace: while the connection stays open, this waits up to 100 ms before the
      // next byte is sent.
      closed = slow.ClosedWithin(100ms);
    }
    EXPECT_TRUE(closed || slow.ClosedWithin(2s));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The upper bound fails if each byte starts the timeout afresh, since the bytes alone go on
    // for over 5 s. The lower one fails if the client is cut off before its second is up.
    EXPECT_LT(seconds, 2.5);
    EXPECT_GE(seconds, 0.9);
  }
  // A client that sends nothing at all: closed after the idle timeout.
  HttpClient silent(port);
  EXPECT_TRUE(silent.ClosedWithin(3s));
  // The slot is free again: at once, or within moments, since a stream's expiry closes the
  // socket before the server's handler gives the slot back.
  int status = Get("/healthz").status;
  // Only a 503 is tried again, for about a second in all. Any other status ends the loop at once
  // and has to be the 200.
  for (int tries = 0; status == 503 && tries < 20; ++tries) {
    std::this_thread::sleep_for(50ms);
    status = Get("/healthz").status;
  }
  EXPECT_EQ(status, 200);
}

TEST_F(HttpServerTest, OneConnectionPastTheCapIsAnswered503) {
  Start("http-max-clients 2\n");
  // Held by a pointer so that it can be closed in the middle of the test, while second stays open
  // to the end.
  auto first = std::make_unique<HttpClient>(port);
  HttpClient second(port);
  // Both must have been answered before the third connects, which shows that the server has taken
  // them in and that both slots are in use.
  ASSERT_EQ(first->Get("/healthz").status, 200);
  ASSERT_EQ(second.Get("/healthz").status, 200);
  HttpClient third(port);
  // Nothing was sent: the refusal comes on connecting, before any request.
  const HttpReply refused = third.Read();
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(Json::parse(refused.body, nullptr, false).value("error", ""), "over-capacity");
  EXPECT_EQ(refused.Header("retry-after"), "1");
  EXPECT_TRUE(third.ClosedWithin(5s));
  // A flood of refusals logs one line, not one each.
  for (int i = 0; i < 20; ++i) {
    HttpClient more(port);
    EXPECT_EQ(more.Read().status, 503);
  }
  const std::string log = server->Log();
  std::size_t lines = 0;
  // Counts the occurrences in one copy of the log, each search starting one character past the
  // last find so that the same line is not counted again.
  for (std::size_t at = log.find("refused an HTTP connection"); at != std::string::npos;
       at = log.find("refused an HTTP connection", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << log;
  // One closes: a new one is served (once the server has seen the close).
  first.reset();
  int status = 0;
  // The server notices the close in its own time, so a refusal is tried again every 20 ms, about a
  // second in all.
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    status = Get("/healthz").status;
    if (status != 200)
      std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status, 200);
  // The third, and any the retries above met before the server saw the close.
  const std::string metrics = second.Get("/metrics").body;  // a connection already served
  const std::string name = "\nqlserve_http_connections_refused_total ";
  const auto at = metrics.find(name);
  ASSERT_NE(at, std::string::npos) << metrics;
  EXPECT_GE(std::stoi(metrics.substr(at + name.size())), 1);
}

TEST_F(HttpServerTest, StopsOnSigtermWithHttpConnectionsOpen) {
  // Without a drain the signal leads straight to the stop. The connection left open and idle must
  // not keep the process from exiting with 0 within the 5 s.
  Start("drain-seconds 0\n");
  HttpClient idle(port);
  ASSERT_EQ(idle.Get("/healthz").status, 200);
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(5s), 0) << server->Log();
  EXPECT_TRUE(idle.ClosedWithin(1s));
}

}  // namespace
}  // namespace quillory::server::testing

namespace quillory::server::testing {
namespace {

TEST_F(HttpServerTest, HealthzSaysTheProcessServesReadyzWhetherToSendItRequests) {
  Start("file-check 0\n");  // each request looks at the files
  // Two broken files, since a rename uses up its source and two dictionaries are to be replaced.
  const std::string broken = folder.WriteFile("broken", "not a dictionary");
  const std::string copy = folder.WriteFile("broken2", "not a dictionary");
  struct Step {
    // The steps build on each other: a file broken in one stays broken in those after it, so the
    // number available goes 2, 1, 0.
    std::string replaced;  // a database whose file is broken from this step on
    int ready;
    std::string readiness;
    std::size_t available;
  };
  const std::vector<Step> steps = {
      {"", 200, "ready", 2},
      // One damaged of two: still ready, the damaged one named.
      {plants, 200, "ready", 1},
      {animals, 503, "unavailable", 0},
  };
  for (const auto& step : steps) {
    if (!step.replaced.empty())
      std::rename((step.replaced == plants ? broken : copy).c_str(), step.replaced.c_str());
    const HttpReply health = Get("/healthz");
    // The same 200 at every step, even with no dictionary left: a supervisor that restarts on this
    // route has no reason to, while /readyz takes the server out of use.
    EXPECT_EQ(health.status, 200) << health.body;
    EXPECT_EQ(Json::parse(health.body)["status"], "serving");
    const HttpReply ready = Get("/readyz");
    EXPECT_EQ(ready.status, step.ready) << ready.body;
    const Json json = Json::parse(ready.body);
    EXPECT_EQ(json["status"], step.readiness);
    EXPECT_EQ(json["available"], step.available);
    // The failing field is there exactly when at least one of the two dictionaries cannot be
    // served.
    EXPECT_EQ(json.contains("failing"), step.available < 2) << ready.body;
  }
  // The damaged database stays in the list, marked unavailable, so plants is still index 1.
  const Json databases = Json::parse(Get("/api/databases").body)["databases"];
  EXPECT_EQ(databases[1]["available"], false);
}

TEST_F(HttpServerTest, SigtermDrainsWithReadyzAt503ThenStops) {
  Start("drain-seconds 2\n");
  // Connected before the signal, to see that a connection already open is served through the drain
  // and told of the stop at its end.
  DictClient dict(server->Port());
  ASSERT_EQ(CodeOf(dict.ReadLine()), 220);
  ASSERT_EQ(Get("/readyz").status, 200);
  // Taken before the signal is sent, so the time measured at the end covers the whole drain. The
  // check asks for 1900 ms of the 2 s, to allow for small differences in timing.
  const auto signalled = std::chrono::steady_clock::now();
  server->Signal(SIGTERM);
  std::this_thread::sleep_for(100ms);
  // Out of the balancer's rotation at once, while everything is served as before, to the
  // connections open and to new ones.
  const HttpReply ready = Get("/readyz");
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(Json::parse(ready.body)["status"], "draining");
  EXPECT_EQ(Get("/api/define?word=duck").status, 200);
  dict.Send("DEFINE animals duck\r\n");
  EXPECT_EQ(CodeOf(dict.ReadReply().front()), 150);
  DictClient late(server->Port());
  EXPECT_EQ(CodeOf(late.ReadLine()), 220);
  // Then the stop: 421, and the exit.
  EXPECT_EQ(dict.ReadToClose(5s), "421 server shutting down\r\n");
  EXPECT_GE(std::chrono::steady_clock::now() - signalled, 1900ms);
  EXPECT_EQ(server->Wait(5s), 0) << server->Log();
  EXPECT_NE(server->Log().find("stopping on SIGTERM after the drain"), std::string::npos);
}

TEST_F(HttpServerTest, ASecondSigtermEndsTheDrain) {
  // Far longer than the 3 s allowed for the exit below, so only the second signal can explain an
  // exit in time.
  Start("drain-seconds 60\n");
  server->Signal(SIGTERM);
  // The first signal must be handled before the second is sent: signals of one kind do not queue,
  // and two pending at once could arrive as one. The 503 from /readyz confirms that the drain has
  // begun.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Get("/readyz").status, 503);
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(3s), 0) << server->Log();
}

}  // namespace
}  // namespace quillory::server::testing
