// The HTTP answers without the network: what a stop asked of a search gives (the server asks it
// when scan-timeout runs out; a scan long enough to reach it would make a slow test), and the
// lookup page as the server renders it for a browser without script.
#include <gtest/gtest.h>
#include <quillory/search.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>

#include "server/HttpApi.h"
#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

// One database compiled from `source`, served by an HttpApi; the test needs qlgen (ctest).
class OneDatabase : public ::testing::Test {
 protected:
  void Serve(const std::string& name, const std::string& source) {
    const std::string path = CompileDictionary(folder, name + ".dql", source);
    QUILLORY_REQUIRE(!path.empty(), "qlgen not built (run through ctest)");
    databases.emplace(std::vector<DatabaseSource>{DatabaseSource{name, path}});
    ASSERT_TRUE(databases->OpenAll().Ok());
    api.emplace(*databases, limits);
  }

  quillory::testing::TemporaryFolder folder;
  std::optional<Databases> databases;
  const Limits limits{};
  std::optional<HttpApi> api;
};

TEST_F(OneDatabase, AStoppedSearchIsMarkedStoppedAndTheFileIsKept) {
  Serve("animals", "Animals\nA test.\ncat\nA small feline.\ndog\nA domestic animal.\n");
  if (!api)
    return;  // skipped or failed in Serve
  std::stop_source stop;
  stop.request_stop();
  for (const std::string query : {"text=feline", "text=feline&db=animals"}) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(api->Answer("/api/search", query, "", stop.get_token()).stopped);
  }
  for (const std::string query : {"word=a&strategy=re", "word=at&strategy=suffix"}) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(api->Answer("/api/match", query, "", stop.get_token()).stopped);
  }
  EXPECT_FALSE(api->Answer("/api/match", "word=a&strategy=re", "", {}).stopped);
  // Past its bound a search would take as long on another replica (4xx: no balancer retries
  // it); at the stop another replica may answer (503).
  const HttpAnswer late = api->Stopped(StopCause::TimeBound);
  EXPECT_EQ(late.status, 422u);
  EXPECT_EQ(nlohmann::json::parse(late.body)["error"], "timeout");
  const HttpAnswer stopping = api->Stopped(StopCause::ShuttingDown);
  EXPECT_EQ(stopping.status, 503u);
  EXPECT_EQ(nlohmann::json::parse(stopping.body)["error"], "unavailable");
  // A stop is no damage: the open copy stays, and the next search answers.
  EXPECT_EQ(databases->Current()->front()->Opens(), 1u);
  const HttpAnswer again = api->Answer("/api/search", "text=feline", "", {});
  EXPECT_EQ(again.status, 200u);
  EXPECT_EQ(nlohmann::json::parse(again.body)["hits"].size(), 1u);
  EXPECT_EQ(databases->Current()->front()->Opens(), 1u);
}

// The answer of /?q= is in the page, every text escaped, cross-references as links, the
// dictionaries in the selector; /api/define says the same in parts.
TEST_F(OneDatabase, ThePageHoldsTheAnswerEscapedWithReferencesAsLinks) {
  Serve(
      "words",
      "Words & <Things>\nA test.\ngrape\nsee {Vine} & <b>{bold</b>\nVine\na climbing \"plant\"\n");
  if (!api)
    return;  // skipped or failed in Serve
  struct Case {
    std::string query;
    std::vector<std::string> holds;
  };
  const Case cases[] = {
      {"q=grape&db=words",
       {"<title>grape \u2013 Quillory</title>", "value=\"grape\"",
        "<option value=\"words\" selected>Words &amp; &lt;Things&gt;</option>", ">1 definition</p>",
        "<p class=\"definition\">see <a class=\"xref\" href=\"/?q=Vine&amp;db=words\">Vine</a> "
        "&amp; &lt;b&gt;{bold&lt;/b&gt;</p>",
        "data-answered=\"q\""}},
      {"q=vine", {"<h3>Vine<span class=\"how\">(", "a climbing &quot;plant&quot;"}},
      {"q=%3Cgrap%22",
       {"value=\"&lt;grap&quot;\"", "No entry for \u201c&lt;grap&quot;\u201d.",
        "<a href=\"/?q=grape\">grape</a>"}},
      {"text=climbing",
       {"value=\"climbing\"", "<a href=\"/?q=Vine\">Vine</a>", "1 entry",
        "data-answered=\"text\""}},
      {"", {"<option value=\"*\" selected>All dictionaries</option>", "data-answered=\"\""}},
      {"q=grape&db=nosuch", {"no database"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HttpAnswer answer = api->Answer("/", c.query, "", {});
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
    for (const std::string& text : c.holds)
      EXPECT_NE(answer.body.find(text), std::string::npos) << text << "\n" << answer.body;
    EXPECT_EQ(answer.body.find("<b>"), std::string::npos);
  }
  const auto define = nlohmann::json::parse(api->Answer("/api/define", "word=grape", "", {}).body);
  EXPECT_EQ(
      define["definitions"][0]["parts"],
      nlohmann::json::parse(R"([{"text":"see "},{"see":"Vine"},{"text":" & <b>{bold</b>"}])"));
  EXPECT_EQ(define["definitions"][0]["text"], "see {Vine} & <b>{bold</b>");
}

// The parts are copied from the escaped text where it is UTF-8: every brace the text holds,
// whether a reference's or not, escapes beside them and inside references, give the parts that
// the splitter makes of the text, in nlohmann's bytes.
TEST_F(OneDatabase, PartsAreTheSplitterRunsOfTheTextWhateverItsBracesAndEscapes) {
  const std::string definitions[] = {
      "say \"hi\" {to \\ you} and {x\\n{y} }",
      "}{\"quoted\"}{\t{tab}{",
      "{" + std::string(300, 'x') + "} {ok}\\n{}",
      "no braces at all, \u00e9 and \"quotes\"",
      "{a}{b}",
  };
  std::string source = "Parts\nA test.\n";
  for (std::size_t i = 0; i < std::size(definitions); ++i)
    source += "w" + std::to_string(i) + "\n" + definitions[i] + "\n";
  Serve("parts", source);
  if (!api)
    return;  // skipped or failed in Serve
  for (std::size_t i = 0; i < std::size(definitions); ++i) {
    SCOPED_TRACE(definitions[i]);
    const HttpAnswer answer = api->Answer("/api/define", "word=w" + std::to_string(i), "", {});
    ASSERT_EQ(answer.status, 200u);
    const auto json = nlohmann::ordered_json::parse(answer.body);
    EXPECT_EQ(answer.body, json.dump() + "\n");
    const std::string text = json["definitions"][0]["text"];
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    std::string run;
    search::ReferenceSplitter splitter;
    const search::ReferenceSplitter::Run take = [&](std::string_view piece, bool reference) {
      if (!reference) {
        run += piece;
        return;
      }
      if (!run.empty())
        parts.push_back({{"text", run}});
      run.clear();
      parts.push_back({{"see", piece}});
    };
    splitter.Write(text, take);
    splitter.Finish(take);
    if (!run.empty())
      parts.push_back({{"text", run}});
    EXPECT_EQ(json["definitions"][0]["parts"], parts);
  }
}

}  // namespace
}  // namespace quillory::server::testing
