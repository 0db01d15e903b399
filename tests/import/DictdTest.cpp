// dictd databases: Debian's dict-jargon, read entry by entry against its own files, and small
// databases written here for what it does not show.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "import/ImportSupport.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using namespace testing;

// A stem: the tests append .index and .dict.dz to it.
const std::string JARGON = "/usr/share/dictd/jargon";

// One line of the index; offset and length count bytes of the unpacked text.
struct IndexLine {
  std::string headword;
  std::uint64_t offset;
  std::uint64_t length;
};

// A second, simple reader of the index, so that the importer is not checked against its own
// parsing. It expects two tabs in a line and a line end after the last one.
std::vector<IndexLine> ReadIndex(const std::string& path) {
  std::vector<IndexLine> lines;
  const std::string text = ReadFileBytes(path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    lines.push_back({line.substr(0, tab1), DictdValue(line.substr(tab1 + 1, tab2 - tab1 - 1)),
                     DictdValue(line.substr(tab2 + 1))});
  }
  return lines;
}

std::string Lowered(std::string text) {
  for (char& byte : text) {
    // tolower is undefined for negative values, which a plain char of 0x80 and up may have, hence
    // the cast.
    byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
  }
  return text;
}

// A jargon copy in `folder`, so that damage can be done to it.
std::string CopyJargon(const TemporaryFolder& folder) {
  // The importer writes its .dql beside its input, so working on a copy also keeps the output out
  // of the system folder. copy_file throws if it fails.
  std::filesystem::copy_file(JARGON + ".index", folder.Path("jargon.index"));
  std::filesystem::copy_file(JARGON + ".dict.dz", folder.Path("jargon.dict.dz"));
  return folder.Path("jargon").string();
}

TEST(DictdImport, EveryEntryOfTheJargonFileComesThroughWithItsText) {
  QUILLORY_REQUIRE(std::filesystem::exists(JARGON + ".index"),
                   "dict-jargon is not installed (scripts/install-deps installs it)");
  const TemporaryFolder folder;
  const std::string stem = CopyJargon(folder);
  const ToolRun run = Qlimport({stem + ".index"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // A clean import also has to be silent: a mere warning would fail here.
  EXPECT_EQ(run.errors, "");
  const ReadBack back = ReadDictionary(stem + ".dql");
  EXPECT_EQ(back.title, "The Jargon File (version 4.4.7, 29 Dec 2003)");
  EXPECT_EQ(back.description.rfind("The original data is available from:\\n     "
                                   "http://catb.org/~esr/jargon/jargsrc.tar.gz\\n",
                                   0),
            0u);

  // The model: the definition is the text the index points to, without its first line where
  // that is the headword exactly (blanks at its end aside) and without the line ends at its
  // end. A first line in other letters ("ABEND" over the index's "abend") stays: it spells
  // the headword as the entry does, and dictd sends it.
  ASSERT_TRUE(Shell("gzip -dc " + Quoted(stem + ".dict.dz") + " > " + Quoted(stem + ".raw")));
  // A dictzip file is also an ordinary gzip file, so gzip can unpack it whole. The model thus
  // needs nothing of the importer's random access by chunks.
  const std::string raw = ReadFileBytes(stem + ".raw");
  std::vector<std::pair<std::string, std::string>> expected;
  std::size_t kept = 0;
  for (const IndexLine& line : ReadIndex(stem + ".index")) {
    // These lines describe the database and must not appear as entries.
    if (line.headword.rfind("00-database-", 0) == 0) {
      continue;
    }
    std::string text = raw.substr(line.offset, line.length);
    const std::size_t firstEnd = text.find('\n');
    std::string first = text.substr(0, firstEnd);
    while (!first.empty() && first.back() == ' ') {
      first.pop_back();
    }
    // The model rests on each text opening with its headword, give or take case. If an entry did
    // not, the test should stop here and not report a wrong definition later.
    ASSERT_EQ(Lowered(first), Lowered(line.headword));  // what dictfmt writes
    if (first == line.headword) {
      text = text.substr(firstEnd + 1);
    } else {
      ++kept;
    }
    // Only line ends go; blanks at the start of the text or inside it must survive the import.
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    expected.emplace_back(line.headword, text);
  }
  // Both counts belong to the installed edition of the Jargon File. Of 2307 entries 521 keep their
  // first line, so 1786 lose it, and neither branch above is left untested.
  EXPECT_EQ(expected.size(), 2307u);
  EXPECT_EQ(kept, 521u);  // capitalised: (TM), 1TBS, ABEND, Acme, ...
  ASSERT_EQ(back.entries.size(), expected.size());
  std::vector<std::pair<std::string, std::string>> rendered;
  // Taken by value because the headword is trimmed below while `back` stays as it was read.
  for (auto [headword, definition] : back.entries) {
    // Repeated headwords ("op" is there twice) were made unique with appended spaces.
    while (headword.back() == ' ') {
      headword.pop_back();
    }
    // The dictionary holds line breaks as a backslash and an n; Rendered gives the text in the
    // form that the raw file has.
    rendered.emplace_back(headword, Rendered(definition));
  }
  // The index and the dictionary need not agree on order. Sorting pairs also puts repeated
  // headwords, equal again after trimming, in the order of their definitions on both sides.
  std::sort(rendered.begin(), rendered.end());
  std::sort(expected.begin(), expected.end());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(rendered[i].first, expected[i].first) << i;
    ASSERT_EQ(rendered[i].second, expected[i].second) << rendered[i].first;
  }
}

TEST(DictdImport, SharedDefinitionsDatabaseEntriesAndRepeatedHeadwords) {
  const TemporaryFolder folder;
  const std::string shortText = "00-database-short\n     A Test Database\n";
  const std::string info = "00-database-info\nMade here.\nTwo lines.\n";
  // The headword line of a group's second headword, and one that differs from its headword
  // in case only: the first is left out, the second kept.
  const std::string shared = "colour \n  the look of a thing\n  seen\n\n";
  const std::string plain = "  no headword line here\n";
  const std::string capital = "Paris\n  a city\n";
  const std::string dict = shortText + info + shared + plain + capital;
  // Writes an index line with both numbers in dictd's own digits.
  const auto line = [&](const std::string& headword, std::size_t offset, std::size_t length) {
    return headword + "\t" + DictdNumber(offset) + "\t" + DictdNumber(length) + "\n";
  };
  // The first two texts take 39 bytes each, so the shared one starts at 78. It is 38 bytes long,
  // which puts "other" at 116 and, 24 bytes further, "paris" at 140.
  const std::size_t sharedAt = shortText.size() + info.size();
  // color, colour and hue carry the same offset and length, and that alone makes them a group. The
  // text opens with "colour ", the second of them, yet that line has to go from all three
  // definitions. With --no-synonyms only the first headword of the group stays.
  const std::string index =
      line("00-database-short", 0, shortText.size()) +
      line("00-database-info", shortText.size(), info.size()) +
      line("color", sharedAt, shared.size()) + line("colour", sharedAt, shared.size()) +
      line("hue", sharedAt, shared.size()) + line("other", sharedAt + shared.size(), plain.size()) +
      line("paris", sharedAt + shared.size() + plain.size(), capital.size());
  folder.WriteFile("test.dict", dict);
  folder.WriteFile("test.index", index);
  const struct {
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {{},
       {{"color", "  the look of a thing\\n  seen"},
        {"colour", "  the look of a thing\\n  seen"},
        {"hue", "  the look of a thing\\n  seen"},
        {"other", "  no headword line here"},
        {"paris", "Paris\\n  a city"}}},
      {{"--no-synonyms"},
       {{"color", "  the look of a thing\\n  seen"},
        {"other", "  no headword line here"},
        {"paris", "Paris\\n  a city"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    // Here the .dict file is named, in the run after the loop the .index file: either one of the
    // pair leads to the database.
    arguments.push_back(folder.Path("test.dict").string());
    const ToolRun run = Qlimport(arguments);
    ASSERT_EQ(run.status, 0) << run.errors;
    const ReadBack back = ReadDictionary(folder.Path("test.dql").string());
    EXPECT_EQ(back.title, "A Test Database");
    EXPECT_EQ(back.description, "Made here.\\nTwo lines.");
    // Order counts in this comparison, unlike in the jargon test.
    EXPECT_EQ(back.entries, c.entries);
  }
  // --title and --description win over the database's own.
  ASSERT_EQ(
      Qlimport({"--title", "Mine", "--description", "One\nTwo", folder.Path("test.index").string()})
          .status,
      0);
  // Reads the file that the last run wrote over the earlier ones, at the same path.
  const ReadBack back = ReadDictionary(folder.Path("test.dql").string());
  EXPECT_EQ(back.title, "Mine");
  EXPECT_EQ(back.description, "One\\nTwo");
}

TEST(DictdImport, DamagedDatabasesAreRefusedNamingTheFileAndLineOrByte) {
  QUILLORY_REQUIRE(std::filesystem::exists(JARGON + ".index"), "dict-jargon is not installed");
  const std::string index = ReadFileBytes(JARGON + ".index");
  // The start of line `n`, counted from 1.
  const auto lineStart = [&](int n) {
    // For n = 1 the loop does not run and the start is 0; for n = 3 it steps past two line ends.
    std::size_t at = 0;
    for (int i = 1; i < n; ++i) {
      at = index.find('\n', at) + 1;
    }
    return at;
  };
  const struct {
    const char* name;
    // Changes the copied files in place; `stem` is their path without the endings.
    std::function<void(const std::string& stem)> damage;
    std::string message;  // after "qlimport: ", {stem} for the files' stem
  } cases[] = {
      {"index cut inside a line",
       [&](const std::string& stem) {
         Overwrite(stem + ".index", index.substr(0, lineStart(101) + 6));
       },
       "{stem}.index: not an index line (headword, TAB, offset, TAB, length) (line 101)"},
      {"offset past the end",
       [&](const std::string& stem) {
         std::string changed = index;
         const std::size_t tab = changed.find('\t', lineStart(50));
         // dictd numbers are in base 64 with the highest digit first, so two digits put in front
         // make the offset far larger while it stays a valid number. The expected message ends
         // before that number.
         changed.insert(tab + 1, "zz");
         Overwrite(stem + ".index", changed);
       },
       "{stem}.index: points past the end of {stem}.dict.dz: offset "},
      {"not a number",
       [&](const std::string& stem) {
         std::string changed = index;
         // '!' is not one of the base 64 digits, so the number itself is at fault and the line has
         // to be named.
         changed.insert(changed.find('\t', lineStart(7)) + 1, "!");
         Overwrite(stem + ".index", changed);
       },
       "{stem}.index: an offset or length that is not a dictd number (line 7)"},
      {"corrupt chunk",
       [&](const std::string& stem) {
         const std::string dz = stem + ".dict.dz";
         DamageBytes(dz, static_cast<std::size_t>(std::filesystem::file_size(dz)) / 2, 64);
       },
       "{stem}.dict.dz: dictzip chunk "},
      {"empty index", [&](const std::string& stem) { Overwrite(stem + ".index", ""); },
       "{stem}.index: an index without a single line (at byte 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no .dql or damage from another case is there to mislead
    // the checks.
    const TemporaryFolder folder;
    const std::string stem = CopyJargon(folder);
    c.damage(stem);
    std::string message = c.message;
    // Replaces each "{stem}", six characters long, as the offset message has two. The loop ends
    // because the path put in does not contain the mark itself.
    for (std::size_t at; (at = message.find("{stem}")) != std::string::npos;) {
      message.replace(at, 6, stem);
    }
    const ToolRun run = Qlimport({stem + ".index"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors.rfind("qlimport: " + message, 0), 0u) << run.errors;
    // A failed run must leave no dictionary behind, even where the damage, as with the corrupt
    // chunk, lies in the text and not in the index.
    EXPECT_FALSE(std::filesystem::exists(stem + ".dql"));
  }
}

}  // namespace
}  // namespace quillory
