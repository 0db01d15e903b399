// Words from standard input that is not a terminal, and the prompt's parts that need none: the
// history file's place and what Tab puts in for several headwords.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "qlread/Prompt.h"
#include "qlread/RunQlread.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TempFile.h"
#include "reader/support/TestDictionary.h"

namespace quillory::qlread {
namespace {

namespace rt = reader::testing;

rt::Bytes Sample() {
  rt::DictionaryPlan plan;
  plan.title = "Sample";
  plan.entries = rt::CompilerOrder({{"bank", "money"}, {"cat", "meow"}, {"dog", "woof"}}, false);
  return rt::BuildDictionary(plan);
}

TEST(QlreadInput, EachLineOfStandardInputIsAWordAnsweredInOrder) {
  const rt::TempFile file(Sample());
  const std::pair<std::string, int> cases[] = {
      {"dog\ncat\n", 0},
      {"dog\r\n\n  \ncat", 0},  // CR LF line ends, blank lines passed over, no last line end
      {"dog\nzebra\ncat\n", 1},
      {"", 0},
  };
  for (const auto& [input, status] : cases) {
    std::istringstream words(input);
    Surroundings surroundings;
    surroundings.words = &words;
    surroundings.environment = [](const char*) -> const char* { return nullptr; };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunQlread({file.Path()}, out, err, surroundings), status) << input;
    const std::string expected = input.empty() ? "" : "dog\n  woof\ncat\n  meow\n";
    EXPECT_EQ(out.str(), expected) << input;
    EXPECT_EQ(err.str(), status == 1 ? "qlread: zebra: not found\n" : "") << input;
  }
  // Words on the command line win: standard input is not read.
  std::istringstream words("cat\n");
  Surroundings surroundings;
  surroundings.words = &words;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunQlread({file.Path(), "bank"}, out, err, surroundings), 0);
  EXPECT_EQ(out.str(), "bank\n  money\n");
}

TEST(QlreadInput, TheHistoryIsKeptUnderXdgStateHome) {
  using Variables = std::map<std::string, std::string>;
  const std::pair<Variables, std::string> cases[] = {
      {{{"XDG_STATE_HOME", "/state"}, {"HOME", "/home/a"}}, "/state/quillory/history"},
      {{{"HOME", "/home/a"}}, "/home/a/.local/state/quillory/history"},
      {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/home/a"}},
       "/home/a/.local/state/quillory/history"},
      {{}, ""},
  };
  for (const auto& [set, file] : cases) {
    const auto& variables = set;  // a lambda may not capture a structured binding (clang 14)
    const Environment environment = [&](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(HistoryFile(environment).string(), file);
  }
}

TEST(QlreadInput, TabPutsInTheCommonStartOfWholeCharacters) {
  using Texts = std::vector<std::string>;
  const std::pair<Texts, std::string> cases[] = {
      {{"house", "housing"}, "hous"},
      {{"duck"}, "duck"},
      {{"cat", "dog"}, ""},
      {{"caf\xC3\xA9", "caf\xC3\xA8"}, "caf"},  // é and è share their first byte only
      {{}, ""},
  };
  for (const auto& [texts, common] : cases) {
    EXPECT_EQ(CommonStart(texts), common);
  }
}

}  // namespace
}  // namespace quillory::qlread
