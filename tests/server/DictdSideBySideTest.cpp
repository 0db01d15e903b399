// The same dictionary built both ways (qlgen and dictd's dictfmt), and parts of Debian's
// dict-wn and dict-jargon imported by qlimport, served by qlserve and by dictd on loopback, the
// same commands sent to both: codes, counts, headword lines and definition bodies equal once
// the banner and dictd's timing text are left out, except where dictd breaks RFC 2229, which
// each case below names.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "import/DictData.h"
#include "import/ImportSupport.h"
#include "server/support/HttpClient.h"
#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRuns.h"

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
    // Headwords that differ only in case: dictd answers every one of them for each.
    {"Light", "Bright."},
    {"light", "Not heavy."},
    {"Light", "Pale."},
    {"LIGHT", "A sign."},
    {"lights", "Lungs."},
};

bool DiffersOnlyInCase(const std::string& headword) {
  return headword == "Light" || headword == "light" || headword == "LIGHT";
}

std::string Lowered(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A reply as what a client reads from it: its status codes (and the count of definitions), then
// each 151 or 152 block's lines, lowered (dictd's index folds its headwords), sorted: the same
// answer in any order.
std::vector<std::string> AsSet(const std::vector<std::string>& reply) {
  std::vector<std::string> codes;
  std::vector<std::string> items;
  std::string block;
  bool inText = false;
  for (const std::string& line : reply) {
    if (inText) {
      if (line == ".\r\n") {
        inText = false;
        if (!block.empty())
          items.push_back(block);
        block.clear();
      } else if (CodeOf(reply.front()) == 152) {
        items.push_back(Lowered(line));  // each match a line of its own
      } else {
        block += line;
      }
      continue;
    }
    const int code = CodeOf(line);
    if (code == 151)
      block = Lowered(line);
    inText = code == 151 || code == 152;
    // 150 keeps its count; 152's counts the case forms ours lists apart.
    codes.push_back(code == 150 ? line : line.substr(0, 3));
  }
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  codes.insert(codes.end(), items.begin(), items.end());
  return codes;
}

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
// "250 ok") left out: their codes stay, as do the 1xx lines with their counts and the text. The
// empty lines that end a text are left out too: an import cuts the blanks at a definition's end,
// which dictd sends as they stand.
std::vector<std::string> Normalised(const std::vector<std::string>& reply) {
  std::vector<std::string> normalised;
  bool inText = false;
  for (std::string line : reply) {
    if (inText) {
      inText = line != ".\r\n";
      if (!inText)
        while (normalised.back() == "\r\n")
          normalised.pop_back();
      normalised.push_back(line);
      continue;
    }
    const int code = CodeOf(line);
    inText = code == 110 || code == 112 || code == 151 || code == 152;
    if (code >= 200)
      line = line.substr(0, 3);
    normalised.push_back(line);
  }
  return normalised;
}

// dictd serving the databases (name, path less ".index") on 127.0.0.1, stopped by its process
// id when the object goes.
class DictdServer {
 public:
  DictdServer(const TemporaryFolder& folder,
              const std::vector<std::pair<std::string, std::string>>& databases) {
    // dictd reads its files as its own user once started as root.
    std::filesystem::permissions(
        folder.Path(""), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
    std::string text = "global { listen_to 127.0.0.1 }\n";
    for (const auto& [name, stem] : databases) {
      const std::string dict =
          std::filesystem::exists(stem + ".dict.dz") ? stem + ".dict.dz" : stem + ".dict";
      text += "database " + name + " { data \"" + dict + "\" index \"" + stem + ".index\" }\n";
    }
    const std::string config = folder.WriteFile("dictd.conf", text);
    port = FreePort();
    pid = fork();
    if (pid == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      execl("/usr/sbin/dictd", "dictd", "-c", config.c_str(), "-p", std::to_string(port).c_str(),
            "--listen-to", "127.0.0.1", "-d", "nodetach", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      DictClient probe(port);
      if (probe.Connected() && CodeOf(probe.ReadLine()) == 220) {
        started = true;
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  ~DictdServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  DictdServer(const DictdServer&) = delete;
  DictdServer& operator=(const DictdServer&) = delete;

  bool Started() const { return started; }
  unsigned short Port() const { return port; }

 private:
  pid_t pid = -1;
  unsigned short port = 0;
  bool started = false;
};

bool PeersInstalled() {
  return ::access("/usr/sbin/dictd", X_OK) == 0 && ::access("/usr/bin/dictfmt", X_OK) == 0;
}

// The replies of both servers to the same command, each sent on a fresh connection.
std::pair<std::vector<std::string>, std::vector<std::string>> BothServers(
    unsigned short theirsPort, unsigned short minePort, const std::string& command) {
  DictClient theirs(theirsPort);
  DictClient mine(minePort);
  theirs.ReadReply();
  mine.ReadReply();
  theirs.Send(command + "\r\n");
  mine.Send(command + "\r\n");
  return {Normalised(theirs.ReadReply()), Normalised(mine.ReadReply())};
}

class DictdSideBySideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLORY_REQUIRE(PeersInstalled(),
                     "dictd or dictfmt is not installed (scripts/install-deps installs them)");
    std::string source = "Fruit\nA dictionary served both ways.\n";
    std::string dictdSource;
    for (const auto& [headword, definition] : ENTRIES) {
      source += headword + "\n" + definition + "\n";
      dictdSource += ":" + headword + ":" + Rendered(definition) + "\n";
    }
    const std::string dql = CompileDictionary(folder, "fruit.dql", source);
    QUILLORY_REQUIRE(!dql.empty(), "qlgen not built (run through ctest)");
    const std::string input = folder.WriteFile("fruit.j", dictdSource);
    std::string output;
    // dictfmt's default: each definition begins with its headword line.
    ASSERT_EQ(RunProgram({"/bin/sh", "-c",
                          "/usr/bin/dictfmt -j --utf8 -s Fruit -u test " +
                              folder.Path("fruit").string() + " < " + input},
                         output),
              0)
        << output;
    dictd = std::make_unique<DictdServer>(folder, std::vector<std::pair<std::string, std::string>>{
                                                      {"fruit", folder.Path("fruit").string()}});
    ASSERT_TRUE(dictd->Started()) << "dictd did not start on port " << dictd->Port();
    ours = std::make_unique<ServerProcess>(folder, std::vector<std::string>{dql});
    ASSERT_NE(ours->Port(), 0) << ours->Log();
  }

  std::pair<std::vector<std::string>, std::vector<std::string>> Both(const std::string& command) {
    return BothServers(dictd->Port(), ours->Port(), command);
  }

  TemporaryFolder folder;
  std::unique_ptr<DictdServer> dictd;
  std::unique_ptr<ServerProcess> ours;
};

TEST_F(DictdSideBySideTest, TheSameCommandsGetTheSameReplies) {
  std::vector<std::string> commands;
  for (const auto& [headword, definition] : ENTRIES)
    if (headword != "dots" && !DiffersOnlyInCase(headword))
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

// Every headword equal under case folding answers, whichever of them is typed: the same
// definitions as dictd's, and MATCH exact the same headwords. Ours lists each case form of a
// headword apart and answers the one typed first, where dictd's index holds them folded and in
// its source order: compared as sets.
TEST_F(DictdSideBySideTest, EveryCaseFormAnswersAsDictdsDo) {
  for (const std::string word : {"light", "Light", "LIGHT", "lIGHT", "lights"}) {
    for (const std::string command : {"DEFINE fruit ", "MATCH fruit exact ", "DEFINE * "}) {
      SCOPED_TRACE(command + word);
      const auto [theirs, mine] = Both(command + word);
      ASSERT_FALSE(theirs.empty());
      EXPECT_EQ(AsSet(mine), AsSet(theirs));
    }
  }
  // The count itself: all four of light's definitions.
  const auto [theirs, mine] = Both("DEFINE fruit Light");
  EXPECT_EQ(mine.at(0), "150 4 definitions retrieved\r\n");
  EXPECT_EQ(theirs.at(0), mine.at(0));
}

TEST_F(DictdSideBySideTest, WhereDictdBreaksTheRfcOursFollowsIt) {
  // Dot-stuffing: dictd stuffs only a lone "."; a stored "..two dots" reaches its clients as
  // ".two dots". Ours stuffs every line that starts with a dot.
  const auto [theirs, mine] = Both("DEFINE fruit dots");
  ASSERT_EQ(theirs.size(), mine.size());
  EXPECT_EQ(mine[2], theirs[2]);  // the headword line
  EXPECT_EQ(theirs[3], "..two dots\r\n");
  EXPECT_EQ(mine[3], "...two dots\r\n");
  EXPECT_EQ(theirs[4], ".one dot\r\n");
  EXPECT_EQ(mine[4], "..one dot\r\n");
  // An empty line: dictd gives no reply (its next reply answers the next command); ours 500.
  DictClient mineEmpty(ours->Port());
  mineEmpty.ReadReply();
  mineEmpty.Send("\r\nSTATUS\r\n");
  EXPECT_EQ(CodeOf(mineEmpty.ReadReply().at(0)), 500);
  EXPECT_EQ(CodeOf(mineEmpty.ReadReply().at(0)), 210);
  DictClient theirsEmpty(dictd->Port());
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

// ---- Parts of Debian's dictd databases, imported ----

const std::string DICTD_DATA = "/usr/share/dictd/";

// A part of Debian's database name in folder: its database entries ("00-database-...") and
// those of words, their texts as they stand, indexed in the original's order (dictd's own).
// The path less ".index".
std::string PartOf(const TemporaryFolder& folder, const std::string& name,
                   const std::set<std::string>& words) {
  DictData data = DictData::Open(DICTD_DATA + name + ".dict.dz");
  std::ifstream index(DICTD_DATA + name + ".index");
  std::string line;
  std::string text;
  std::string dict;
  std::string lines;
  std::set<std::string> found;
  while (std::getline(index, line)) {
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    const std::string headword = line.substr(0, tab1);
    if (!headword.starts_with("00-database-") && words.count(headword) == 0)
      continue;
    const std::size_t tab3 = std::min(line.find('\t', tab2 + 1), line.size());
    data.Read(quillory::testing::DictdValue(line.substr(tab1 + 1, tab2 - tab1 - 1)),
              quillory::testing::DictdValue(line.substr(tab2 + 1, tab3 - tab2 - 1)), text, name);
    lines += headword + "\t" + quillory::testing::DictdNumber(dict.size()) + "\t" +
             quillory::testing::DictdNumber(text.size()) + "\n";
    dict += text;
    found.insert(headword);
  }
  for (const std::string& word : words)
    EXPECT_EQ(found.count(word), 1u) << word << " is not in " << name;
  folder.WriteFile(name + ".index", lines);
  folder.WriteFile(name + ".dict", dict);
  return folder.Path(name).string();
}

const std::set<std::string> WN_WORDS = {
    "0",          "accrued",    "book",       "city of light", "first light", "hack",
    "half-light", "light",      "light beam", "light year",    "light-armed", "occluded",
    "occur",      "occurrence", "occurrent",  "weird",         "wield",       "wired"};
const std::set<std::string> JARGON_WORDS = {"0", "acme", "foo", "hack", "hacker", "kluge"};

class DebianDataSideBySideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLORY_REQUIRE(PeersInstalled(),
                     "dictd or dictfmt is not installed (scripts/install-deps installs them)");
    QUILLORY_REQUIRE(
        std::filesystem::exists(DICTD_DATA + "wn.index") &&
            std::filesystem::exists(DICTD_DATA + "jargon.index"),
        "dict-wn or dict-jargon is not installed (scripts/install-deps installs them)");
    std::vector<std::pair<std::string, std::string>> databases = {
        {"wn", PartOf(folder, "wn", WN_WORDS)}, {"jargon", PartOf(folder, "jargon", JARGON_WORDS)}};
    std::vector<std::string> dqls;
    for (const auto& [name, stem] : databases) {
      const quillory::testing::ToolRun run = quillory::testing::Qlimport({stem + ".index"});
      ASSERT_EQ(run.status, 0) << run.errors;
      dqls.push_back(stem + ".dql");
    }
    dictd = std::make_unique<DictdServer>(folder, databases);
    ASSERT_TRUE(dictd->Started()) << "dictd did not start on port " << dictd->Port();
    dqls.insert(dqls.begin(), {"--http", "127.0.0.1:0"});
    ours = std::make_unique<ServerProcess>(folder, dqls);
    ASSERT_NE(ours->Port(), 0) << ours->Log();
  }

  // The text of a SHOW INFO reply, its lines joined with line feeds.
  static std::string InfoText(const std::vector<std::string>& reply, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i + 2 < reply.size(); ++i)
      text += reply[i].substr(0, reply[i].size() - 2) + "\n";
    return text;
  }

  TemporaryFolder folder;
  std::unique_ptr<DictdServer> dictd;
  std::unique_ptr<ServerProcess> ours;
};

// WordNet's information is 2,015 bytes, the Jargon File's 853: the header holds 1,023 of the
// first, and the information entry the whole, which SHOW INFO and /api/databases give rendered.
TEST_F(DebianDataSideBySideTest, TheInformationComesWholeAsFromDictd) {
  for (const std::string name : {"wn", "jargon"}) {
    SCOPED_TRACE(name);
    const auto [theirs, mine] = BothServers(dictd->Port(), ours->Port(), "SHOW INFO " + name);
    ASSERT_GT(theirs.size(), 3u);
    ASSERT_EQ(CodeOf(mine.front()), CodeOf(theirs.front()));
    // dictd's text is a "=== wn ===" line and the info entry as it stands; ours gives that
    // entry after its own fields, without its headword line (left out as every entry's is).
    const auto description = std::find(mine.begin(), mine.end(), "Description:\r\n");
    ASSERT_NE(description, mine.end());
    const std::string text = InfoText(mine, description - mine.begin() + 1);
    ASSERT_EQ(theirs[1], "============ " + name + " ============\r\n");
    std::string expected = InfoText(theirs, 2);
    if (expected.starts_with("00-database-info\n"))
      expected.erase(0, expected.find('\n') + 1);
    // The blanks around it cut, as an import cuts them.
    expected.erase(0, expected.find_first_not_of(" \n"));
    expected.erase(expected.find_last_not_of(" \n") + 1);
    EXPECT_EQ(text, expected + "\n");
    EXPECT_GT(text.size(), name == "wn" ? 1900u : 800u);

    HttpClient http(HttpPort(*ours));
    const HttpReply reply = http.Get("/api/databases");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto databases = nlohmann::json::parse(reply.body)["databases"];
    const auto found = std::find_if(databases.begin(), databases.end(),
                                    [&](const auto& item) { return item["name"] == name; });
    ASSERT_NE(found, databases.end());
    const std::string information = (*found)["information"];
    const std::string shortened = (*found)["description"];
    EXPECT_EQ(information + "\n", text);
    // The description is rendered (no escapes left), a start of the whole cut on a character.
    EXPECT_EQ(shortened.find("\\n"), std::string::npos);
    EXPECT_EQ(information.rfind(shortened, 0), 0u);
    EXPECT_EQ((*found)["entries"], name == "wn" ? WN_WORDS.size() : JARGON_WORDS.size());
  }
}

TEST_F(DebianDataSideBySideTest, DefinitionsComeWithTheirHeadwordLinesAsFromDictd) {
  std::vector<std::string> commands;
  // "city of light" and "acme" among them: their headword lines are "City of Light" and
  // "Acme", which the import keeps and ours sends, as dictd does, above the definition.
  for (const std::string& word : WN_WORDS)
    commands.push_back("DEFINE wn \"" + word + "\"");
  for (const std::string& word : JARGON_WORDS)
    commands.push_back("DEFINE jargon " + word);
  for (const std::string command : {"DEFINE * hack", "DEFINE ! 0", "DEFINE wn WEIRD", "SHOW DB"})
    commands.push_back(command);
  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    const auto [theirs, mine] = BothServers(dictd->Port(), ours->Port(), command);
    ASSERT_GT(theirs.size(), 1u);
    EXPECT_EQ(mine, theirs);
  }
}

// dictd's strategies first, last, nprefix and lev find what dictd finds; dlev is lev's measure
// (dictd's lev counts two neighbours swapped as one edit too); the default strategy "." answers
// as a lookup does, where dictd's is lev.
TEST_F(DebianDataSideBySideTest, DictdsStrategiesFindWhatDictdFinds) {
  for (const std::string command :
       {"MATCH wn first light", "MATCH wn last light", "MATCH wn first LIGHT",
        "MATCH wn first ligh", "MATCH wn last of light", "MATCH wn nprefix 0#3#light",
        "MATCH wn nprefix 1#2#light", "MATCH wn nprefix 2#100#light", "MATCH wn nprefix 9#1#light",
        "MATCH wn nprefix light", "MATCH wn lev occured", "MATCH * first light"}) {
    SCOPED_TRACE(command);
    const auto [theirs, mine] = BothServers(dictd->Port(), ours->Port(), command);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(mine, theirs);
  }
  // lev: the same headwords, dictd listing them in the order it made them.
  const auto sorted = [](std::vector<std::string> reply) {
    std::sort(reply.begin(), reply.end());
    return reply;
  };
  const auto [theirs, lev] = BothServers(dictd->Port(), ours->Port(), "MATCH wn lev wierd");
  EXPECT_EQ(sorted(lev), sorted(theirs));
  EXPECT_EQ(lev.size(), 6u);  // 152, weird, wield and wired, the end, 250
  const auto [unused, dlev] = BothServers(dictd->Port(), ours->Port(), "MATCH wn dlev wierd");
  EXPECT_EQ(dlev, lev);

  DictClient client(ours->Port());
  client.ReadReply();
  client.Send("MATCH wn . weird\r\nMATCH wn . occured\r\n");
  EXPECT_EQ(
      Normalised(client.ReadReply()),
      (std::vector<std::string>{"152 1 matches found\r\n", "wn \"weird\"\r\n", ".\r\n", "250"}));
  // A miss: the suggestions, as many as a lookup gives, where lev finds none.
  const auto suggested = Normalised(client.ReadReply());
  ASSERT_GE(suggested.size(), 4u);
  EXPECT_EQ(CodeOf(suggested[0]), 152);
  EXPECT_LE(suggested.size(), 5u + 3u);
  EXPECT_NE(std::find(suggested.begin(), suggested.end(), "wn \"occur\"\r\n"), suggested.end());
}

TEST_F(DebianDataSideBySideTest, TheDictClientPrintsTheSameFromBoth) {
  QUILLORY_REQUIRE(::access("/usr/bin/dict", X_OK) == 0,
                   "dict is not installed (scripts/install-deps installs it)");
  for (const std::vector<std::string>& query :
       {std::vector<std::string>{"-d", "wn", "weird"}, {"-d", "jargon", "kluge"}, {"hack"}}) {
    std::vector<std::string> theirs = {"/usr/bin/dict", "-h", "127.0.0.1", "-p",
                                       std::to_string(dictd->Port())};
    std::vector<std::string> mine = {"/usr/bin/dict", "-h", "127.0.0.1", "-p",
                                     std::to_string(ours->Port())};
    theirs.insert(theirs.end(), query.begin(), query.end());
    mine.insert(mine.end(), query.begin(), query.end());
    std::string theirsOutput;
    std::string mineOutput;
    ASSERT_EQ(RunProgram(theirs, theirsOutput), 0) << theirsOutput;
    ASSERT_EQ(RunProgram(mine, mineOutput), 0) << mineOutput;
    // The blank lines ending a definition (dict indents them) left out, as Normalised does.
    const std::regex endBlanks("(\n  )+(\n(\nFrom |$))");
    EXPECT_EQ(std::regex_replace(mineOutput, endBlanks, "$2"),
              std::regex_replace(theirsOutput, endBlanks, "$2"));
  }
}

}  // namespace
}  // namespace quillory::server::testing
