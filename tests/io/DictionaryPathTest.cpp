// The dictionary path: its folders from the environment, the dictionaries found in them, and
// the note the compilers print.
#include <gtest/gtest.h>

#include <map>

#include "io/DictionaryPath.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using Variables = std::map<std::string, std::string>;

// The returned function refers to variables and hands out pointers into its strings, so the map
// must outlive both. An absent name gives nullptr and an empty value gives "", which keeps unset
// and empty apart.
Environment From(const Variables& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

std::vector<std::string> Strings(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> strings;
  for (const auto& path : paths)
    strings.push_back(path.string());
  return strings;
}

// The user's own folder comes first, then the two system folders. Without HOME or XDG_DATA_HOME
// there is no user folder, and the system ones remain. A QUILLORY_PATH of ":" holds only empty
// entries, so it counts as not given and the usual three folders come back.
TEST(DictionaryPath, FoldersComeFromTheEnvironmentInOrder) {
  const std::string usrLocal = "/usr/local/share/quillory";
  const std::string usr = "/usr/share/quillory";
  const std::pair<Variables, std::vector<std::string>> cases[] = {
      {{{"HOME", "/home/a"}}, {"/home/a/.local/share/quillory", usrLocal, usr}},
      {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/data"}}, {"/data/quillory", usrLocal, usr}},
      // A relative or empty XDG_DATA_HOME is ignored, as the base directory rules say.
      {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "data"}},
       {"/home/a/.local/share/quillory", usrLocal, usr}},
      {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", ""}},
       {"/home/a/.local/share/quillory", usrLocal, usr}},
      {{}, {usrLocal, usr}},
      // QUILLORY_PATH replaces them all; empty entries are skipped.
      {{{"HOME", "/home/a"}, {"QUILLORY_PATH", "/x::/y:"}}, {"/x", "/y"}},
      {{{"HOME", "/home/a"}, {"QUILLORY_PATH", ":"}},
       {"/home/a/.local/share/quillory", usrLocal, usr}},
  };
  for (const auto& [variables, folders] : cases) {
    // The map is const, so it has no operator[], and at() throws for a missing key; count() is
    // therefore asked first.
    EXPECT_EQ(Strings(DictionaryFolders(From(variables))), folders)
        << (variables.count("QUILLORY_PATH") ? variables.at("QUILLORY_PATH") : "");
  }
}

// Of the two b.dql only the one in the first folder is listed. The text file and the folder named
// c.dql are left out, and the missing folder between the two is passed over without ending the
// search. The files are empty, so a dictionary is listed without valid contents.
TEST(DictionaryPath, AStemInAnEarlierFolderHidesTheSameStemLater) {
  testing::TemporaryFolder first;
  testing::TemporaryFolder second;
  first.WriteFile("b.dql", "");
  first.WriteFile("notes.txt", "");
  second.WriteFile("a.dql", "");
  second.WriteFile("b.dql", "");
  std::filesystem::create_directory(second.Path("c.dql"));  // a folder is no dictionary
  const Variables variables = {
      {"QUILLORY_PATH", first.Path("").string() + ":/no/such/folder:" + second.Path("").string()}};
  EXPECT_EQ(
      Strings(DictionariesInPath(From(variables))),
      (std::vector<std::string>{first.Path("b.dql").string(), second.Path("a.dql").string()}));
}

// new.dql is never created in either folder, so the answers have to come from the path alone. The
// note must name the folder on the path, and is empty when the file is already headed there.
TEST(DictionaryPath, TheNoteSaysWhereToPutADictionaryOnlyWhenItIsNotThere) {
  testing::TemporaryFolder folder;
  testing::TemporaryFolder elsewhere;
  const Variables variables = {{"QUILLORY_PATH", folder.Path("").string()}};
  EXPECT_TRUE(InDictionaryPath(folder.Path("new.dql"), From(variables)));
  EXPECT_EQ(WhereToPutNote(folder.Path("new.dql"), From(variables)), "");
  const std::string note = WhereToPutNote(elsewhere.Path("new.dql"), From(variables));
  EXPECT_NE(note.find(folder.Path("").string()), std::string::npos) << note;
  EXPECT_FALSE(InDictionaryPath(elsewhere.Path("new.dql"), From(variables)));
}

}  // namespace
}  // namespace quillory
