// One answer everywhere: qlread, DICT and HTTP give the same entries, labels and suggestions for
// the same word over the same dictionary (the page shows HTTP's; Python's lookup is the same
// library call, tested in python/tests/test_search.py).
#include <gtest/gtest.h>
#include <quillory/search.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "qlread/RunQlread.h"
#include "server/HttpApi.h"
#include "server/Protocol.h"
#include "server/support/DataDatabases.h"
#include "support/GoldenFile.h"

namespace quillory::server::testing {
namespace {

struct Answer {
  std::vector<std::pair<std::string, std::string>> entries;  // (label, text)
  std::vector<std::string> suggestions;
};

// The languages every front end is given: English where installed, else none.
std::string Languages() {
  return search::LanguagesNamed("en_US").Ok() ? "en_US" : "none";
}

Answer FromQlread(const std::string& path, const std::string& word) {
  std::ostringstream out, err;
  qlread::RunQlread({path, "--json", "--languages", Languages(), word}, out, err);
  Answer answer;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    const auto object = nlohmann::json::parse(line);
    if (object.contains("suggestions")) {
      for (const auto& suggestion : object["suggestions"])
        answer.suggestions.push_back(suggestion["headword"]);
      continue;
    }
    std::string headword = object["headword"];
    const std::uint32_t copy = object["copy"];
    headword.resize(headword.size() - copy);  // the copy's spaces
    answer.entries.emplace_back(search::HomographLabel(headword, copy), object["definition"]);
  }
  return answer;
}

Answer FromHttp(const HttpApi& api, const std::string& word) {
  const HttpAnswer reply = api.Answer("/api/define", "word=" + word + "&db=animals", "", {});
  const auto body = nlohmann::json::parse(reply.body);
  Answer answer;
  for (const auto& definition : body["definitions"])
    answer.entries.emplace_back(definition["label"], definition["text"]);
  for (const auto& suggestion : body["suggestions"])
    answer.suggestions.push_back(suggestion["headword"]);
  return answer;
}

// DICT's definitions' texts, in order, less the headword line DICT puts above a definition
// that does not begin with its headword (its 151 lines carry no copy label).
std::vector<std::string> FromDict(ProtocolSession& session, const std::string& word) {
  std::vector<std::string> texts;
  std::istringstream lines(session.Answer("DEFINE animals \"" + word + "\"").text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("151 \""))
      continue;
    const std::string headword = line.substr(5, line.find('"', 5) - 5);
    std::string text;
    while (std::getline(lines, line) && line != ".\r") {
      line.pop_back();  // the \r
      if (line.starts_with(".."))
        line.erase(0, 1);
      text += (text.empty() ? "" : "\n") + line;
    }
    if (text.starts_with(headword + "\n"))
      text.erase(0, headword.size() + 1);
    texts.push_back(text);
  }
  return texts;
}

TEST(OneAnswer, EveryFrontEndGivesTheSameEntriesAndSuggestions) {
  const std::string path = quillory::testing::DataPath("animals.dql").string();
  std::vector<DatabaseSource> sources = DataDatabases();
  for (DatabaseSource& source : sources)
    source.languages = search::LanguagesNamed(Languages()).Value();
  const Databases databases(sources);
  const Limits limits;
  const HttpApi api(databases, limits);
  ProtocolSession session(databases, limits, ServerIdentity{"localhost", "VERSION"}, "<1@x>");
  for (const std::string word :
       {"duck", "DUCK", "dcuk", "cafe", "Cafe", "ducks", "sea lion", "cats", "nothing", "xyzzy"}) {
    SCOPED_TRACE(word);
    const Answer qlread = FromQlread(path, word);
    std::string query = word;
    for (std::size_t at = query.find(' '); at != std::string::npos; at = query.find(' '))
      query.replace(at, 1, "%20");
    const Answer http = FromHttp(api, query);
    EXPECT_EQ(qlread.entries, http.entries);
    EXPECT_EQ(qlread.suggestions, http.suggestions);
    EXPECT_TRUE(!qlread.entries.empty() || !qlread.suggestions.empty() || word == "xyzzy" ||
                word == "nothing");
    // DICT: the same definitions in the same order (a miss is 552, its suggestions MATCH's).
    std::vector<std::string> texts;
    for (const auto& [label, text] : qlread.entries)
      texts.push_back(text);
    EXPECT_EQ(FromDict(session, word), texts);
  }
}

}  // namespace
}  // namespace quillory::server::testing
