// The HTTP answers without the network: what a stop asked of a search gives (the server asks it
// when scan-timeout runs out; a scan long enough to reach it would make a slow test).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stop_token>

#include "server/HttpApi.h"
#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

TEST(HttpApiTest, AStoppedSearchIsAnswered503AndTheFileIsKept) {
  quillory::testing::TemporaryFolder folder;
  const std::string path = CompileDictionary(folder, "animals.dql",
                                             "Animals\nA test.\ncat\nA small feline.\n"
                                             "dog\nA domestic animal.\n");
  QUILLORY_REQUIRE(!path.empty(), "qlgen not built (run through ctest)");
  Databases databases({DatabaseSource{"animals", path}});
  ASSERT_TRUE(databases.OpenAll().Ok());
  const Limits limits;
  const HttpApi api(databases, limits);
  std::stop_source stop;
  stop.request_stop();
  for (const std::string query : {"text=feline", "text=feline&db=animals"}) {
    SCOPED_TRACE(query);
    const HttpAnswer answer = api.Answer("/api/search", query, "", stop.get_token());
    EXPECT_EQ(answer.status, 503u);
    EXPECT_EQ(nlohmann::json::parse(answer.body)["error"], "timeout");
  }
  for (const std::string query : {"word=a&strategy=re", "word=at&strategy=suffix"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(api.Answer("/api/match", query, "", stop.get_token()).status, 503u);
  }
  // A stop is no damage: the open copy stays, and the next search answers.
  EXPECT_EQ(databases.Current()->front()->Opens(), 1u);
  const HttpAnswer again = api.Answer("/api/search", "text=feline", "", {});
  EXPECT_EQ(again.status, 200u);
  EXPECT_EQ(nlohmann::json::parse(again.body)["hits"].size(), 1u);
  EXPECT_EQ(databases.Current()->front()->Opens(), 1u);
}

}  // namespace
}  // namespace quillory::server::testing
