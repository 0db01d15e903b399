// Dictionaries found without their paths: every one of the dictionary path asked when none is
// named, one picked by file stem or title, qlread --list, and the forms with paths unchanged.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "qlread/RunQlread.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TestDictionary.h"
#include "support/TemporaryFolder.h"

namespace quillory::qlread {
namespace {

namespace rt = reader::testing;
using Strings = std::vector<std::string>;

// The file is built from a plan by the test library and not by the compiler. Its bytes can include
// zeros, so the string is made from pointer and length.
std::string Titled(const std::string& title, const std::vector<Entry>& entries) {
  rt::DictionaryPlan plan;
  plan.title = title;
  plan.entries = rt::CompilerOrder(entries, false);
  const rt::Bytes bytes = rt::BuildDictionary(plan);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct Answer {
  int status;
  std::string out;
  std::string errors;
};

// Two folders of the path: english.dql and animals.dql in the first, german.dql in the second.
class DictionaryNames : public ::testing::Test {
 protected:
  DictionaryNames() {
    first.WriteFile("english.dql", Titled("English Words", {{"bank", "money"}, {"cat", "meow"}}));
    first.WriteFile("animals.dql", Titled("Farm", {{"duck", "a bird"}}));
    second.WriteFile("german.dql", Titled("Deutsch", {{"Bank", "Geld"}}));
    // The two folders are joined by a colon, the first one in front. The value sits in a member so
    // that a test can point the path elsewhere before it calls Qlread.
    variables["QUILLORY_PATH"] = first.Path("").string() + ":" + second.Path("").string();
  }

  Answer Qlread(Strings args) {
    Surroundings surroundings;
    // The variables are looked up when the tool asks, so a change to the map counts from the next
    // run on. Names not in the map are reported as unset, whatever the real environment holds.
    surroundings.environment = [this](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    };
    std::ostringstream out;
    std::ostringstream errors;
    const int status = RunQlread(std::move(args), out, errors, surroundings);
    return {status, out.str(), errors.str()};
  }

  quillory::testing::TemporaryFolder first;
  quillory::testing::TemporaryFolder second;
  std::map<std::string, std::string> variables;
};

TEST_F(DictionaryNames, AWordAloneIsLookedUpInEveryDictionaryOfThePath) {
  const Answer run = Qlread({"bank"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.out.find("== English Words"), std::string::npos) << run.out;
  // The German file holds "Bank" with a capital, so this answer comes from the fallback that
  // ignores case.
  EXPECT_NE(run.out.find("Geld"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("== Farm"), std::string::npos) << "no heading where nothing was found";
  // No dictionary holds both words. It is enough for each word to be found in one of them.
  EXPECT_EQ(Qlread({"bank", "duck"}).status, 0);
  EXPECT_EQ(Qlread({"zebra"}).status, 1);
}

TEST_F(DictionaryNames, OneIsPickedByFileStemOrTitle) {
  // Both -u and -d take a file stem or a title. With two names given both dictionaries are asked,
  // and "duck" is found in the first of them only.
  const std::pair<Strings, std::string> cases[] = {
      {{"-u", "german", "Bank"}, "Geld"},
      {{"-u", "deutsch", "Bank"}, "Geld"},  // the title, ASCII case ignored
      {{"-d", "english", "bank"}, "money"},
      {{"-d", "English Words", "cat"}, "meow"},
      {{"-u", "animals", "-u", "german", "duck"}, "a bird"},
  };
  for (const auto& [args, text] : cases) {
    // In each row args[1] is the name picked, which is why the failure messages show it.
    const Answer run = Qlread(args);
    EXPECT_EQ(run.status, 0) << args[1] << ": " << run.errors;
    EXPECT_NE(run.out.find(text), std::string::npos) << args[1] << ": " << run.out;
  }
  // Only the one picked is asked.
  EXPECT_EQ(Qlread({"-u", "german", "cat"}).status, 1);
  const Answer missing = Qlread({"-u", "french", "chat"});
  // An unknown dictionary gives status 2, which sets it apart from the status 1 of a word that was
  // not found.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.errors.find("no dictionary named 'french'"), std::string::npos)
      << missing.errors;
  // The message also names the folders searched, so that a wrong path can be noticed.
  EXPECT_NE(missing.errors.find(first.Path("").string()), std::string::npos) << missing.errors;
}

TEST_F(DictionaryNames, AFirstArgumentThatIsAFileStaysTheDictionary) {
  quillory::testing::TemporaryFolder elsewhere;
  // The file is called "bank", has no ending and lies outside the path. That it exists is what
  // makes it the dictionary, even though its name could be a word to look up.
  const std::string path = elsewhere.WriteFile("bank", Titled("Own", {{"bank", "own"}}));
  const Answer run = Qlread({path, "bank"});
  EXPECT_EQ(run.status, 0) << run.errors;
  // The whole output is compared: the entry alone, with no heading and nothing from the
  // dictionaries of the path.
  EXPECT_EQ(run.out, "bank\n  own\n");
  // Shaped like a file but missing: said so, never looked up as a word.
  const Answer typo = Qlread({"englsh.dql", "bank"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_NE(typo.errors.find("englsh.dql: cannot open"), std::string::npos) << typo.errors;
}

TEST_F(DictionaryNames, ListShowsNameTitleEntriesAndFile) {
  const Answer run = Qlread({"--list"});
  EXPECT_EQ(run.status, 0) << run.errors;
  // The fields are separated by tabs. "animals" comes before "english" although it was written
  // after it, so the order does not follow creation.
  EXPECT_EQ(run.out,
            "animals\tFarm\t1 entries\t" + first.Path("animals.dql").string() + "\n" +
                "english\tEnglish Words\t2 entries\t" + first.Path("english.dql").string() + "\n" +
                "german\tDeutsch\t1 entries\t" + second.Path("german.dql").string() + "\n");
  const Answer json = Qlread({"--list", "--json"});
  // The text searched for stops where the path begins, since the folder's name differs from run to
  // run.
  EXPECT_NE(json.out.find(R"({"name":"german","title":"Deutsch","entries":1,"file":")"),
            std::string::npos)
      << json.out;
  // A listing takes no words, so this is a bad command line and not a lookup.
  EXPECT_EQ(Qlread({"--list", "bank"}).status, 2);
}

TEST_F(DictionaryNames, AnEmptyPathIsSaidWithWhereItLooked) {
  quillory::testing::TemporaryFolder empty;
  // This replaces the path set by the fixture, so none of its three dictionaries can be found.
  variables["QUILLORY_PATH"] = empty.Path("").string();
  for (const Strings& args : {Strings{"bank"}, Strings{"--list"}}) {
    const Answer run = Qlread(args);
    // Only failure is asked for here, not a particular status. What matters is that the message
    // names the folder that was searched.
    EXPECT_NE(run.status, 0) << args[0];
    EXPECT_NE(run.errors.find(empty.Path("").string()), std::string::npos) << run.errors;
  }
}

}  // namespace
}  // namespace quillory::qlread
