// ProtocolSession in process: command lines against the exact reply text, over the
// dictionaries in tests/data/ (animals, bees, homographs-ignore-case). Whole sessions as users
// read them are the DICT transcripts (TranscriptsTest.cpp); the server over sockets, and beside
// dictd, is ServerTest.cpp and DictdSideBySideTest.cpp.
#include <gtest/gtest.h>

#include "server/Protocol.h"
#include "server/support/DataDatabases.h"
#include "support/Prerequisite.h"

namespace quillory::server {
namespace {

// Gives each test the same dictionaries and default limits, and sessions that share nothing but
// those. The databases and limits are members so that they outlive every session a test makes.
class ProtocolSessionTest : public ::testing::Test {
 protected:
  ProtocolSession NewSession() const {
    // The fixed host, version and message id let the banner be compared as exact text.
    return ProtocolSession(databases, limits, ServerIdentity{"localhost", "VERSION"},
                           "<1.2@localhost>");
  }

  const Databases databases{testing::DataDatabases()};
  const Limits limits{};
};

// A command line without its CRLF, the whole reply with its own, and whether the session ends
// there. Rows leave close out unless it is true, as for QUIT.
struct LineCase {
  const char* line;
  const char* reply;
  bool close = false;
};

// Each line in a fresh session.
TEST_F(ProtocolSessionTest, EachCommandLineGetsItsExactReply) {
  // Some rows explain each other. "!" stops at the first dictionary with a hit: MATCH ! prefix b
  // lists only animals, though bees holds "bee". DEFINE of "dcuk" is a plain 552, while MATCH with
  // "." offers "duck". The unclosed quote is at byte 15 counted from zero, after the 15 characters
  // of "DEFINE animals ". The eight backslashes in the source are four in the reply.
  const LineCase cases[] = {
      // Commands and their words.
      {"", "500 syntax error, command not recognized\r\n"},
      {"   ", "500 syntax error, command not recognized\r\n"},
      {"FROB", "500 unknown command\r\n"},
      {"AUTH", "502 command not implemented\r\n"},
      {"SASLAUTH x y", "502 command not implemented\r\n"},
      {"SHOW", "501 syntax error, illegal parameters\r\n"},
      {"SHOW NOSUCH", "501 syntax error, illegal parameters\r\n"},
      {"SHOW INFO", "501 syntax error, illegal parameters\r\n"},
      {"SHOW INFO nosuch", "550 invalid database, use \"SHOW DB\" for list of databases\r\n"},
      {"OPTION", "501 syntax error, illegal parameters\r\n"},
      {"OPTION FOO", "501 syntax error, illegal parameters\r\n"},
      {"OPTION MIME", "250 ok - using MIME headers\r\n"},
      {"CLIENT", "501 syntax error, illegal parameters\r\n"},
      {"CLIENT a client", "250 ok\r\n"},
      {"STATUS", "210 status [d/m/c = 0/0/1]\r\n"},
      {"QUIT", "221 bye [d/m/c = 0/0/1]\r\n", true},
      // DEFINE: its words, the databases it names, what it finds.
      {"DEFINE animals", "501 syntax error, illegal parameters\r\n"},
      {"DEFINE animals cat extra", "501 syntax error, illegal parameters\r\n"},
      {"DEFINE animals \"unterminated",
       "501 syntax error, illegal parameters: a quote is not closed (at byte 15)\r\n"},
      {"DEFINE nosuch x", "550 invalid database, use \"SHOW DB\" for list of databases\r\n"},
      {"DEFINE animals dcuk", "552 no match\r\n"},
      {"DEFINE ! nothing", "552 no match\r\n"},
      {"define animals cat",
       "150 1 definitions retrieved\r\n151 \"cat\" animals \"Animals\"\r\n"
       "cat\r\nA small feline.\tIt purrs.\r\n.\r\n250 ok\r\n"},
      {"DEFINE animals \"sea lion\"",
       "150 1 definitions retrieved\r\n151 \"sea lion\" animals \"Animals\"\r\n"
       "sea lion\r\nA large seal of the water.\r\n.\r\n250 ok\r\n"},
      {"DEFINE animals 'sea lion'",
       "150 1 definitions retrieved\r\n151 \"sea lion\" animals \"Animals\"\r\n"
       "sea lion\r\nA large seal of the water.\r\n.\r\n250 ok\r\n"},
      {"DEFINE ! bee",
       "150 2 definitions retrieved\r\n151 \"bee\" bees \"Bees\"\r\nbee\r\na bee\r\n.\r\n"
       "151 \"bee\" bees \"Bees\"\r\nbee\r\nbe\r\n.\r\n250 ok\r\n"},
      // MATCH: its words, the strategies, what it finds.
      {"MATCH animals prefix", "501 syntax error, illegal parameters\r\n"},
      {"MATCH nosuch prefix c", "550 invalid database, use \"SHOW DB\" for list of databases\r\n"},
      {"MATCH animals nosuch x",
       "551 invalid strategy, use \"SHOW STRAT\" for a list of strategies\r\n"},
      {"MATCH animals re (",
       "501 syntax error, illegal parameters: pattern refused: missing ): (\r\n"},
      {"MATCH * exact nothing", "552 no match\r\n"},
      {"MATCH ! prefix b",
       "152 1 matches found\r\nanimals \"back\\\\\\\\slash\"\r\n.\r\n250 ok\r\n"},
      {"MATCH * lev dack", "152 1 matches found\r\nanimals \"duck\"\r\n.\r\n250 ok\r\n"},
      // The default strategy: the lookup's answer (here by accents), else its suggestions.
      {"MATCH animals . cafe", "152 1 matches found\r\nanimals \"caf\xC3\xA9\"\r\n.\r\n250 ok\r\n"},
      {"MATCH animals . dcuk", "152 1 matches found\r\nanimals \"duck\"\r\n.\r\n250 ok\r\n"},
  };
  for (const LineCase& c : cases) {
    // A shared session would carry OPTION MIME and the counts from row to row, and STATUS and QUIT
    // could not both expect 0/0/1.
    ProtocolSession session = NewSession();
    const Reply reply = session.Answer(c.line);
    EXPECT_EQ(reply.text, c.reply) << c.line;
    EXPECT_EQ(reply.close, c.close) << c.line;
    // No row may end as a stopped search or leave anything in rest, so text alone has to match the
    // expected reply.
    EXPECT_FALSE(reply.stopped) << c.line;
    EXPECT_EQ(reply.rest, nullptr) << c.line;
  }
}

// What a session remembers: MIME headers once asked for, the client's text, the counts.
TEST_F(ProtocolSessionTest, ASessionKeepsItsOptionsAndCounts) {
  // The order of the rows matters, as each reply depends on those before it. By STATUS there have
  // been two DEFINEs, one MATCH and six commands, STATUS itself included, hence 2/1/6; QUIT makes
  // it seven. The MATCH found three headwords but counts once. After OPTION MIME the headers and a
  // blank line come before a definition's text, while the MATCH list goes without them.
  const LineCase lines[] = {
      {"DEFINE animals cat",
       "150 1 definitions retrieved\r\n151 \"cat\" animals \"Animals\"\r\n"
       "cat\r\nA small feline.\tIt purrs.\r\n.\r\n250 ok\r\n"},
      {"OPTION MIME", "250 ok - using MIME headers\r\n"},
      {"DEFINE animals cat",
       "150 1 definitions retrieved\r\n151 \"cat\" animals \"Animals\"\r\n"
       "Content-type: text/plain; charset=utf-8\r\nContent-transfer-encoding: 8bit\r\n\r\n"
       "cat\r\nA small feline.\tIt purrs.\r\n.\r\n250 ok\r\n"},
      {"CLIENT transcript client", "250 ok\r\n"},
      {"MATCH animals prefix c",
       "152 3 matches found\r\nanimals \"caf\xC3\xA9\"\r\nanimals \"cat\"\r\nanimals \"cats\"\r\n"
       ".\r\n250 ok\r\n"},
      {"STATUS", "210 status [d/m/c = 2/1/6]\r\n"},
      {"QUIT", "221 bye [d/m/c = 2/1/7]\r\n", true},
  };
  ProtocolSession session = NewSession();
  EXPECT_EQ(session.Banner(), "220 localhost qlserve VERSION <mime> <1.2@localhost>\r\n");
  for (const LineCase& c : lines) {
    const Reply reply = session.Answer(c.line);
    EXPECT_EQ(reply.text, c.reply) << c.line;
    EXPECT_EQ(reply.close, c.close) << c.line;
  }
  // The text is kept as sent after the word CLIENT, its space included, and can still be read
  // after QUIT.
  EXPECT_EQ(session.ClientText(), "transcript client");
  EXPECT_EQ(session.Defines(), 2u);
  EXPECT_EQ(session.Matches(), 1u);
  // The banner is not a command: the seven are the rows above.
  EXPECT_EQ(session.Commands(), 7u);
}

// The replies the server asks for apart from a command line.
TEST_F(ProtocolSessionTest, OverlongAndStoppedCommandsAreAnsweredInTheirOwnWords) {
  // Neither kind of reply comes from Answer: the caller asks for them when a line was too long to
  // take or a search was cut off.
  ProtocolSession session = NewSession();
  EXPECT_EQ(session.AnswerOverlong().text, "500 line too long (at most 6144 bytes)\r\n");
  // The time in the text follows the session's limits, here the defaults; ServerBoundsTest.cpp
  // sets a shorter bound and reads 100 ms.
  EXPECT_EQ(session.Stopped(StopCause::TimeBound).text,
            "420 server temporarily unavailable: the search took longer than 10 s and was "
            "stopped\r\n");
  const Reply down = session.Stopped(StopCause::ShuttingDown);
  EXPECT_EQ(down.text, "421 server shutting down\r\n");
  // A 421 ends the session, so the caller must close after sending it; after the 420 of a time
  // bound the connection is served on.
  EXPECT_TRUE(down.close);
}

}  // namespace
}  // namespace quillory::server

namespace quillory::server {
namespace {

// A word answered by its base form says so in the 150 line, which clients pass over; with no
// languages the word is no match, as dictd answers it.
TEST(ProtocolInflectionTest, AnInflectedWordIsAnsweredByItsBaseAndSaysSo) {
  auto english = search::LanguagesNamed("en_US");
  // This check has to come before english.Value() is used in the loop, since the dictionary may
  // not be installed.
  QUILLORY_REQUIRE(english.Ok(), "hunspell-en-us is not installed");
  for (const bool withLanguages : {true, false}) {
    std::vector<DatabaseSource> sources = testing::DataDatabases();
    // The languages are set on the sources before Databases is built from them, so each pass makes
    // its own sources, databases and session.
    for (DatabaseSource& source : sources)
      source.languages = withLanguages ? english.Value() : std::vector<std::string>{};
    const Databases databases(sources);
    const Limits limits;
    ProtocolSession session(databases, limits, ServerIdentity{"localhost", "VERSION"}, "<1@x>");
    const std::string reply = session.Answer("DEFINE animals ducks").text;
    if (withLanguages) {
      // Only the start is compared: the note belongs at the end of the 150 line, and the 151 line
      // must name the base form "duck", not the word asked for.
      EXPECT_TRUE(
          reply.starts_with("150 2 definitions retrieved - showing 'duck' for 'ducks'\r\n"
                            "151 \"duck\" animals \"Animals\"\r\n"))
          << reply;
    } else {
      // The whole reply is compared here, so a note about a base form or a suggestion would fail
      // the test.
      EXPECT_EQ(reply, "552 no match\r\n");
    }
  }
}

}  // namespace
}  // namespace quillory::server
