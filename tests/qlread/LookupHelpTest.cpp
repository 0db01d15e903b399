// How qlread shows what a lookup that misses finds next (the fallbacks and suggestions of the
// search library), what its listings and definition search print, and text as people read it.
#include <gtest/gtest.h>

#include "format/DictionaryFormat.h"
#include "qlread/support/JsonCheck.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TempFile.h"
#include "reader/support/TestDictionary.h"
#include "support/ToolRuns.h"

namespace quillory::qlread {
namespace {

namespace rt = reader::testing;

using quillory::testing::Qlread;
using quillory::testing::ToolRun;
using rt::Bytes;
using Strings = std::vector<std::string>;

// The flag does two jobs here: it is stored in the file and it also decides the order of the
// entries, and the two have to agree for lookups to work.
Bytes FileOf(const std::vector<Entry>& source, std::uint32_t flags) {
  rt::DictionaryPlan plan;
  plan.title = "Words";
  plan.flags = flags;
  plan.entries = rt::CompilerOrder(source, (flags & FLAG_IGNORE_CASE) != 0);
  return rt::BuildDictionary(plan);
}

// Each definition repeats its headword, so the output shows which entry was found.
Bytes FileOf(const Strings& headwords, std::uint32_t flags) {
  std::vector<Entry> entries;
  for (const std::string& headword : headwords)
    entries.push_back({headword, "of " + headword});
  return FileOf(entries, flags);
}

struct Case {
  std::vector<std::string> args;  // after the dictionary's path
  int status;
  std::string out;
  std::string err;
};

// The path is put in front of the arguments, options included, so the rows also rely on options
// being accepted after the dictionary. Each row compares the status and both streams whole.
void Check(const std::string& path, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), path);
    const ToolRun run = Qlread(args);
    std::string named;
    for (const std::string& arg : c.args)
      named += "'" + arg + "' ";
    EXPECT_EQ(run.status, c.status) << named;
    EXPECT_EQ(run.out, c.out) << named;
    EXPECT_EQ(run.errors, c.err) << named;
  }
}

TEST(QlreadLookupHelp, FallbacksSayHowTheWordWasFoundThenSuggestions) {
  // The accented words are split into two literals because a hex escape takes in all the hex
  // digits that follow, and the b of "ber" or the d of "dchen" would be read as part of it.
  const rt::TempFile file(FileOf({"Bank", "Bank", "haus",
                                  "\xC3\xBC"
                                  "ber",
                                  "Zebra",
                                  "M\xC3\xA4"
                                  "dchen",
                                  "caf\xC3\xA9",
                                  "\xC3\x89"
                                  "cole"},
                                 0));
  // A lookup that falls back still ends with status 0 and notes on the error stream what it shows
  // instead, with differences in spaces, case and accents all bridged. A misspelt word such as
  // "Bnak" shows no entry: it ends with status 1 and a suggestion, or none when nothing is close.
  const std::vector<Case> cases = {
      {{"Bank"}, 0, "Bank\n  of Bank\nBank (copy 1)\n  of Bank\n", ""},
      {{"Bank "},
       0,
       "Bank\n  of Bank\nBank (copy 1)\n  of Bank\n",
       "qlread: no entry for 'Bank '; showing 'Bank'\n"},
      {{"BANK"},
       0,
       "Bank\n  of Bank\nBank (copy 1)\n  of Bank\n",
       "qlread: no entry for 'BANK'; showing 'Bank'\n"},
      {{"Haus"}, 0, "haus\n  of haus\n", "qlread: no entry for 'Haus'; showing 'haus'\n"},
      {{"\xC3\x9C"
        "BER"},
       0,
       "\xC3\xBC"
       "ber\n  of \xC3\xBC"
       "ber\n",
       "qlread: no entry for '\xC3\x9C"
       "BER'; showing '\xC3\xBC"
       "ber'\n"},
      {{"madchen"},
       0,
       "M\xC3\xA4"
       "dchen\n  of M\xC3\xA4"
       "dchen\n",
       "qlread: no entry for 'madchen'; showing 'M\xC3\xA4"
       "dchen'\n"},
      {{"cafe"},
       0,
       "caf\xC3\xA9\n  of caf\xC3\xA9\n",
       "qlread: no entry for 'cafe'; showing 'caf\xC3\xA9'\n"},
      {{"Bnak"}, 1, "", "qlread: Bnak: not found; did you mean Bank?\n"},
      {{"Zebar"}, 1, "", "qlread: Zebar: not found; did you mean Zebra?\n"},
      {{"xyzzy"}, 1, "", "qlread: xyzzy: not found\n"},
  };
  Check(file.Path(), cases);
}

TEST(QlreadLookupHelp, ListingsIgnoreCaseAndAccentsAndSayWhenNothingIsThere) {
  const rt::TempFile file(
      FileOf({"House", "housing", "Hotel", "h\xC3\xB4pital", "hour", "hour"}, 0));
  // All six headwords start with "ho" once case and accents are ignored, hence "2 of 6". The
  // repeated "hour" is listed twice by --prefix but once by --match. With lev, "hostel" finds
  // Hotel, but "hotel" itself does not, as it differs in case only.
  const std::vector<Case> cases = {
      {{"--prefix", "hous"}, 0, "House\nhousing\n", ""},
      {{"--prefix", "hour"}, 0, "hour\nhour (copy 1)\n", ""},
      {{"--prefix", "HO", "--limit", "2"},
       0,
       "Hotel\nHouse\n",
       "qlread: " + file.Path() +
           ": listed 2 of 6 headwords; raise --limit (0 for all) to see "
           "the rest\n"},
      {{"--prefix", "hop"}, 0, "h\xC3\xB4pital\n", ""},
      {{"--prefix", "zz"}, 1, "", "qlread: no headword starts with 'zz'\n"},
      {{"--match", "suffix", "ING"}, 0, "housing\n", ""},
      {{"--match", "lev", "hotel"}, 0, "", ""},
      {{"--match", "lev", "hostel"}, 0, "Hotel\n", ""},
      {{"--match", "re", "^h.u"}, 0, "House\nhour\nhousing\n", ""},
      {{"--match", "regexp", "^h.u\\(r\\|s\\)"}, 0, "House\nhour\nhousing\n", ""},
      {{"--match", "re", "("}, 2, "", ""},
      {{"--match", "nearby", "x"},
       2,
       "",
       "qlread: --match: no strategy 'nearby'; one of exact, prefix, nprefix, substring, "
       "suffix, word, first, last, lev, dlev, soundex, re, regexp\n"},
  };
  // The row is copied because one of them is rewritten below.
  for (Case c : cases) {
    // A row with status 2 and no message stands for a refused pattern. Its full wording is not
    // fixed here, so only the telling part is looked for.
    if (c.status == 2 && c.err.empty()) {
      // A refused pattern: the message names the file and the pattern.
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), file.Path());
      const ToolRun run = Qlread(args);
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.errors.find("pattern refused"), std::string::npos) << run.errors;
      continue;
    }
    // The empty row for "hotel" is a placeholder: it is replaced by the real expectation, status 1
    // with the message that nothing matches.
    if (c.args[1] == "lev" && c.out.empty())
      c = {c.args, 1, "", "qlread: no headword matches 'hotel' (lev)\n"};
    Check(file.Path(), {c});
  }
}

TEST(QlreadLookupHelp, DefinitionsReadAsTextAndDumpsKeepTheirBytes) {
  // In the stored text a backslash and an n stand for a line break, and a doubled backslash for a
  // single one. So "take" holds two lines, while "give" holds a real backslash followed by the
  // letter n.
  const rt::TempFile file(FileOf(
      std::vector<Entry>{{"take", "to grasp\\nto carry\\tfar\\\\away"}, {"give", "a \\\\n stays"}},
      0));
  // The search works on the text as read and prints the lines that match. Looking for "n" finds
  // "give" only, because the n in the stored "take" is part of a line break. --raw and --dump keep
  // the stored escapes.
  const std::vector<Case> cases = {
      {{"take"}, 0, "take\n  to grasp\n  to carry\tfar\\away\n", ""},
      {{"--raw", "take"}, 0, "take\n  to grasp\\nto carry\\tfar\\\\away\n", ""},
      {{"give"}, 0, "give\n  a \\n stays\n", ""},
      {{"--search", "carry"}, 0, "take\n  to carry\tfar\\away\n", ""},
      {{"--search", "n"}, 0, "give\n  a \\n stays\n", ""},
      {{"--search", "\\n"}, 0, "give\n  a \\n stays\n", ""},
      {{"--search", "GRASP", "-i"}, 0, "take\n  to grasp\n", ""},
      {{"--search", "GRASP"}, 1, "", "qlread: no definition holds 'GRASP'\n"},
      {{"--dump", "--format", "tab"},
       0,
       "give\ta \\\\n stays\ntake\tto grasp\\nto carry\\tfar\\\\away\n",
       ""},
      {{"--dump"},
       0,
       "Words\nD\ngive\na \\\\n stays\ntake\nto grasp\\nto carry\\tfar\\\\away\n",
       ""},
  };
  Check(file.Path(), cases);
  const ToolRun json = Qlread({"--json", file.Path(), "take"});
  ASSERT_EQ(json.status, 0);
  // The last character is the line break after the object, which the parser is not given.
  auto object = testing::ParseFlatJsonObject(json.out.substr(0, json.out.size() - 1));
  ASSERT_TRUE(object) << json.out;
  // JSON carries the text as read, with a real line break and tab, and not the stored escapes.
  EXPECT_EQ(object->at("definition"), "to grasp\nto carry\tfar\\away");
  EXPECT_EQ(object->at("match"), "exact");
  EXPECT_EQ(object->at("file"), file.Path());
}

TEST(QlreadLookupHelp, GbkIsReadAndAnsweredInUtf8) {
  // 末世 and 日本 in GBK; the definition of the second holds a GBK character whose second
  // byte is a backslash (0x5C), which is no escape.
  const rt::TempFile file(FileOf(
      std::vector<Entry>{{"\xC4\xA9\xCA\xC0", "last days"}, {"\xC8\xD5\xB1\xBE", "\xB1\x5C"}},
      FLAG_GBK));
  // Words are asked for in UTF-8 and matched against the GBK headwords, and the answers are turned
  // back into UTF-8. The definition B1 5C must come out as one character, so escapes have to be
  // read by character and not by byte. --raw prints the stored bytes, though its argument is still
  // UTF-8. The suggestion row differs from the first headword in one character.
  const std::vector<Case> cases = {
      {{"\xE6\x9C\xAB\xE4\xB8\x96"}, 0, "\xE6\x9C\xAB\xE4\xB8\x96\n  last days\n", ""},
      {{"\xE6\x97\xA5\xE6\x9C\xAC"}, 0, "\xE6\x97\xA5\xE6\x9C\xAC\n  \xE7\x9B\xB6\n", ""},
      {{"--raw", "\xE6\x97\xA5\xE6\x9C\xAC"}, 0, "\xC8\xD5\xB1\xBE\n  \xB1\x5C\n", ""},
      {{"\xE6\x91\xB9\xE4\xB8\x96"},
       1,
       "",
       "qlread: \xE6\x91\xB9\xE4\xB8\x96: not found; did you mean \xE6\x9C\xAB\xE4\xB8\x96?\n"},
      {{"--prefix", "\xE6\x97\xA5"}, 0, "\xE6\x97\xA5\xE6\x9C\xAC\n", ""},
  };
  Check(file.Path(), cases);
  const ToolRun bad = Qlread({file.Path(), "\xFF"});
  // A word that is not valid UTF-8 is a bad argument, status 2, and is not reported as missing
  // from the dictionary.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.errors.find("not valid UTF-8 at byte 0"), std::string::npos) << bad.errors;
}

TEST(QlreadLookupHelp, SeveralDictionariesAreNamedByFileAndTitle) {
  // Both files have the same title, headword and definition, so only the path in the heading tells
  // them apart.
  const rt::TempFile first(FileOf({"bank"}, 0));
  const rt::TempFile second(FileOf({"bank"}, 0));
  const ToolRun run = Qlread({"-d", first.Path(), "-d", second.Path(), "bank"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "== Words (" + first.Path() + ") ==\nbank\n  of bank\n== Words (" +
                         second.Path() + ") ==\nbank\n  of bank\n");
  const ToolRun json = Qlread({"--json", "-d", first.Path(), "-d", second.Path(), "bank"});
  // JSON output has no headings, so each dictionary's answer has to carry its own file name.
  EXPECT_NE(json.out.find("\"file\":\"" + first.Path() + "\""), std::string::npos);
  EXPECT_NE(json.out.find("\"file\":\"" + second.Path() + "\""), std::string::npos);
}

}  // namespace
}  // namespace quillory::qlread
