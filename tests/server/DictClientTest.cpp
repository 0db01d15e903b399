// Debian's dict client against qlserve: what a person runs, with its documented exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

using quillory::testing::TemporaryFolder;

class DictClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLORY_REQUIRE(::access("/usr/bin/dict", X_OK) == 0,
                     "dict is not installed (scripts/install-deps installs it)");
    animals = CompileDictionary(folder, "animals.dql",
                                "Animals to serve\nTest dictionary of the server.\n"
                                "duck\nA water bird.\\nIt swims.\nduck\nTo lower the head.\n"
                                "cat\nA small feline.\ncats\nMore than one cat.\n"
                                "dog\nA domestic animal.\nsea lion\nA large seal.\n");
    QUILLORY_REQUIRE(!animals.empty(), "qlgen not built (run through ctest)");
    server = std::make_unique<ServerProcess>(folder, std::vector<std::string>{animals});
    ASSERT_NE(server->Port(), 0) << server->Log();
  }

  // dict against our server (-h names it over any configured one).
  int Dict(const std::vector<std::string>& arguments, std::string& output) {
    std::vector<std::string> all = {"/usr/bin/dict", "-h", "127.0.0.1", "-p",
                                    std::to_string(server->Port())};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(all, output);
  }

  TemporaryFolder folder;
  std::string animals;
  std::unique_ptr<ServerProcess> server;
};

TEST_F(DictClientTest, DefinitionsAndMissesWithTheirExitStatuses) {
  std::string output;
  EXPECT_EQ(Dict({"duck"}, output), 0) << output;
  EXPECT_NE(output.find("2 definitions found"), std::string::npos) << output;
  // The source holds a backslash and an "n" between the two sentences. Finding a real line feed
  // after "bird." shows that the break was rendered on its way to the client.
  EXPECT_NE(output.find("A water bird.\n"), std::string::npos) << output;
  EXPECT_NE(output.find("It swims."), std::string::npos) << output;
  EXPECT_NE(output.find("To lower the head."), std::string::npos) << output;
  EXPECT_EQ(Dict({"-d", "animals", "sea lion"}, output), 0) << output;
  EXPECT_NE(output.find("A large seal."), std::string::npos) << output;
  // A miss: dict asks for the default strategy's matches and offers them (21).
  EXPECT_EQ(Dict({"dack"}, output), 21) << output;
  EXPECT_NE(output.find("duck"), std::string::npos) << output;
  // With -C dict does not go on to offer near matches, so a miss ends with 20 instead of the 21
  // above. Status 39 on the next line is for a database the server does not have.
  EXPECT_EQ(Dict({"-C", "zzzzzz"}, output), 20) << output;
  EXPECT_EQ(Dict({"-d", "nosuch", "duck"}, output), 39) << output;
  EXPECT_EQ(Dict({"-M", "cat"}, output), 0) << output;
  EXPECT_NE(output.find("A small feline."), std::string::npos) << output;
}

TEST_F(DictClientTest, MatchesForEveryStrategy) {
  struct Case {
    std::string strategy;
    std::string word;
    std::string found;
  };
  // Each word is picked so that its strategy has something to find: "dack" is one substitution
  // away from "duck", and "dok" has the same Soundex code as "dog", D200.
  const std::vector<Case> cases = {
      {"exact", "cat", "cat"},   {"prefix", "ca", "cats"},     {"substring", "ea l", "sea lion"},
      {"suffix", "ats", "cats"}, {"word", "lion", "sea lion"}, {"lev", "dack", "duck"},
      {"soundex", "dok", "dog"}, {"re", "^d.g$", "dog"},       {"regexp", "^c.t$", "cat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strategy);
    std::string output;
    EXPECT_EQ(Dict({"-m", "-s", c.strategy, c.word}, output), 0) << output;
    // The expected headword need only appear somewhere in the output, so a strategy may list
    // others beside it: prefix "ca" also meets "cat".
    EXPECT_NE(output.find(c.found), std::string::npos) << output;
  }
  std::string output;
  EXPECT_EQ(Dict({"-m", "-s", "bogus", "cat"}, output), 40) << output;
  EXPECT_EQ(Dict({"-m", "-s", "exact", "zebra"}, output), 20) << output;
}

TEST_F(DictClientTest, DatabasesStrategiesAndInformation) {
  std::string output;
  EXPECT_EQ(Dict({"-D"}, output), 0) << output;
  EXPECT_NE(output.find("animals"), std::string::npos) << output;
  EXPECT_NE(output.find("Animals to serve"), std::string::npos) << output;
  EXPECT_EQ(Dict({"-S"}, output), 0) << output;
  // The space on each side stops one name from passing for another: " re " is not found inside "
  // regexp ".
  for (const char* strategy :
       {"exact", "prefix", "substring", "suffix", "word", "lev", "soundex", "re", "regexp"})
    EXPECT_NE(output.find(std::string(" ") + strategy + " "), std::string::npos) << strategy;
  EXPECT_EQ(Dict({"-i", "animals"}, output), 0) << output;
  // Entries are counted, not distinct headwords: duck has two, and cat, cats, dog and sea lion one
  // each, which makes 6.
  EXPECT_NE(output.find("Entries: 6"), std::string::npos) << output;
  EXPECT_EQ(Dict({"-I"}, output), 0) << output;
  EXPECT_NE(output.find("qlserve"), std::string::npos) << output;
  EXPECT_EQ(Dict({"-i", "nosuch"}, output), 39) << output;
}

}  // namespace
}  // namespace quillory::server::testing
