// qlread through RunQlread: exit statuses, messages and the dump formats read back.
#include <gtest/gtest.h>
#include <quillory/search.h>
#include <stdlib.h>

#include <map>
#include <sstream>

#include "format/DictionaryFormat.h"
#include "qlread/DumpFormats.h"
#include "qlread/support/JsonCheck.h"
#include "reader/ParsedFile.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TempFile.h"
#include "reader/support/TestDictionary.h"
#include "support/ChildProcesses.h"
#include "support/Prerequisite.h"
#include "support/ToolRuns.h"

namespace quillory::qlread {

namespace {

namespace rt = reader::testing;

using quillory::testing::Qlread;
using quillory::testing::ToolRun;
using rt::Bytes;
using rt::TempFile;

// Splits at line feeds and drops them. A final line feed adds no empty line, and a last line
// without one still counts: "a\nb" and "a\nb\n" both give two lines, an empty text gives none. A
// test that cares about the final line feed has to check it on the raw text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Four entries whose index order depends on flags. Byte order puts 'C' (0x43) before 'b' (0x62):
// Cat, bank, "bank ", catalogue. With FLAG_IGNORE_CASE it is bank, "bank ", Cat, catalogue. In
// both, catalogue is entry 3, the last, and tests that damage the file's last byte rely on that.
Bytes Sample(std::uint32_t flags) {
  rt::DictionaryPlan plan;
  plan.title = "Sample";
  plan.description = "Three words";
  plan.flags = flags;
  // The sort has to use the same case rule as the flag stored in the file, since the index is
  // searched by that rule. The second bank is stored with a space added, so that the two headwords
  // differ.
  plan.entries = rt::CompilerOrder(
      {{"bank", "river side"}, {"bank", "money"}, {"Cat", "meow"}, {"catalogue", "list"}},
      (flags & FLAG_IGNORE_CASE) != 0);
  return rt::BuildDictionary(plan);
}

// One lookup in a Sample built with flags. out and err are compared whole, so a stray message
// fails a case as surely as a wrong answer.
struct LookupCase {
  std::uint32_t flags;
  std::vector<std::string> words;
  int status;
  std::string out;
  std::string err;
};

// Status 0 needs an entry for every word asked. One miss makes it 1, even when other words were
// answered, and those answers are still printed.
TEST(QlreadLookup, ExitStatusFollowsGrep) {
  // The ignore-case rows expect an empty err: there CAT matches Cat directly, so no note about
  // showing another headword appears. The headword printed is the stored spelling, not the typed
  // one.
  const LookupCase cases[] = {
      {0, {"bank"}, 0, "bank\n  river side\nbank (copy 1)\n  money\n", ""},
      {0, {"Cat", "bank"}, 0, "Cat\n  meow\nbank\n  river side\nbank (copy 1)\n  money\n", ""},
      {0, {"cow"}, 1, "", "qlread: cow: not found; did you mean Cat?\n"},
      {0, {"cow", "Cat"}, 1, "Cat\n  meow\n", "qlread: cow: not found; did you mean Cat?\n"},
      {0, {"xyzzy"}, 1, "", "qlread: xyzzy: not found\n"},
      {FLAG_IGNORE_CASE, {"CAT"}, 0, "Cat\n  meow\n", ""},
      {FLAG_IGNORE_CASE, {"BANK"}, 0, "bank\n  river side\nbank (copy 1)\n  money\n", ""},
  };
  for (const LookupCase& c : cases) {
    const TempFile file(Sample(c.flags));
    std::vector<std::string> args{file.Path()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const ToolRun run = Qlread(args);
    EXPECT_EQ(run.status, c.status) << c.words[0];
    EXPECT_EQ(run.out, c.out) << c.words[0];
    EXPECT_EQ(run.errors, c.err) << c.words[0];
  }
}

// An inflected form is answered by its base, as the other fallbacks are, in the languages
// --languages (else $QLREAD_LANGUAGES) names; none: a miss.
TEST(QlreadLookup, AnInflectedFormShowsItsBaseInTheLanguagesGiven) {
  // The base forms come from the installed hunspell data for en_US, so nothing below can hold
  // without it.
  QUILLORY_REQUIRE(search::LanguagesNamed("en_US").Ok(), "hunspell-en-us is not installed");
  rt::DictionaryPlan plan;
  plan.entries = rt::CompilerOrder({{"mouse", "a rodent"}, {"study", "to learn"}}, false);
  const TempFile file(rt::BuildDictionary(plan));
  // One irregular and one regular form. An answer through the base counts as found, so the status
  // is 0, and the notes go to standard error, leaving only entries on standard output.
  const ToolRun shown = Qlread({file.Path(), "--languages", "en_US", "mice", "studies"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, "mouse\n  a rodent\nstudy\n  to learn\n");
  EXPECT_EQ(shown.errors,
            "qlread: no entry for 'mice'; showing 'mouse'\n"
            "qlread: no entry for 'studies'; showing 'study'\n");
  // In JSON the way a word was matched is a field of the object. This run also covers the spelling
  // of the option with an equals sign.
  const ToolRun json = Qlread({file.Path(), "--languages=en_US", "--json", "mice"});
  EXPECT_NE(json.out.find("\"match\":\"inflected\""), std::string::npos) << json.out;
  const ToolRun none = Qlread({file.Path(), "--languages", "none", "mice"});
  EXPECT_EQ(none.status, 1);
  // One unknown language refuses the whole command, although en_US alone could answer mice. The
  // list of installed languages differs between machines, so only the start of the message is
  // compared.
  const ToolRun unknown = Qlread({file.Path(), "--languages", "en_US,zz_NOPE", "mice"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.errors.starts_with(
      "qlread: --languages: no hunspell dictionary for language 'zz_NOPE' (installed: "))
      << unknown.errors;
  // The last argument, 1, replaces a value the variable may already have. Both runs finish before
  // unsetenv, so the setting does not reach later tests in this process. The second run shows that
  // the option wins over the variable.
  setenv("QLREAD_LANGUAGES", "none", 1);
  const ToolRun setting = Qlread({file.Path(), "mice"});
  const ToolRun overridden = Qlread({file.Path(), "--languages", "en_US", "mice"});
  unsetenv("QLREAD_LANGUAGES");
  EXPECT_EQ(setting.status, 1);
  EXPECT_EQ(overridden.status, 0);
}

// A miss in a GBK dictionary never folds a byte inside a two-byte character, so it cannot
// answer with the entry of another word whose character differs in such a byte.
TEST(QlreadLookup, GbkMissDoesNotFoldInsideCharacters) {
  rt::DictionaryPlan plan;
  plan.title = "GBK demo";
  plan.description = "GBK text";
  plan.flags = FLAG_GBK;
  // Each of the first two headwords differs from a word asked below in one trail byte that folding
  // would confuse. 0x41 and 0x61 are 'A' and 'a' in ASCII. C4 A8 and C4 A9, read as UTF-8, are the
  // capital and small i with tilde. Folding byte by byte would therefore answer with the wrong
  // entry.
  plan.entries = rt::CompilerOrder(
      {{"\xC4\xA9\xCA\xC0", "last days"}, {"\x81\x61", "second byte a"}, {"Ab", "letters"}}, false);
  const TempFile file(rt::BuildDictionary(plan));
  // Words arrive in UTF-8: C4A8 CAC0 and 8141 as characters.
  const ToolRun miss = Qlread({file.Path(), "\xE6\x8A\xB9\xE4\xB8\x96"});
  EXPECT_EQ(miss.status, 1);
  EXPECT_EQ(miss.out, "");
  const ToolRun trail = Qlread({file.Path(), "\xE4\xB8\x84"});
  EXPECT_EQ(trail.status, 1);
  EXPECT_EQ(trail.out, "");
  // ASCII letters outside two-byte characters are still folded as a fallback. The dictionary lacks
  // FLAG_IGNORE_CASE, so the answer comes with a note.
  const ToolRun ascii = Qlread({file.Path(), "AB"});
  EXPECT_EQ(ascii.status, 0) << ascii.errors;
  EXPECT_EQ(ascii.out, "Ab\n  letters\n");
  EXPECT_EQ(ascii.errors, "qlread: no entry for 'AB'; showing 'Ab'\n");
  // GBK bytes typed as they are stored are not UTF-8: reported, never guessed.
  const ToolRun raw = Qlread({file.Path(), "\xC4\xA8\xCA\xC0"});
  EXPECT_EQ(raw.status, 2);
  // Positions count from 0. C4 A8 happens to be a valid two-byte sequence, so bytes 0 and 1 pass.
  // CA at byte 2 needs a following byte from 80 to BF, and C0 is not one.
  EXPECT_NE(raw.errors.find("not valid UTF-8 at byte 2"), std::string::npos) << raw.errors;
}

// A file that cannot answer. message is only a part of the expected error; the path before it and
// the byte position after it are checked for each case.
struct TroubleCase {
  const char* name;
  Bytes bytes;
  const char* message;
};

TEST(QlreadLookup, TroubleIsStatusTwoWithAMessage) {
  const Bytes good = Sample(0);
  Bytes damagedEntry = good;
  // The last byte belongs to entry 3, catalogue, which is why the loop looks up that word: its
  // entry has to be decoded for the damage to show. XOR with 0xFF changes the byte whatever its
  // value was.
  damagedEntry.back() ^= 0xFF;
  const TroubleCase cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a dictionary"},
      {"truncated", Bytes(good.begin(), good.begin() + 30), "truncated"},
      {"damaged", damagedEntry, "entry 3: damaged entry"},
  };
  for (const TroubleCase& c : cases) {
    const TempFile file(c.bytes);
    const ToolRun run = Qlread({file.Path(), "catalogue"});
    EXPECT_EQ(run.status, 2) << c.name;
    // rfind with position 0 can match only at the start of the string, so this tests for a prefix.
    // The same idiom is used throughout these tests.
    EXPECT_EQ(run.errors.rfind("qlread: " + file.Path() + ": ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("(at byte "), std::string::npos) << run.errors;
  }
  // A file that cannot be opened has no byte position to report, so the whole message is compared
  // instead.
  const ToolRun missing = Qlread({"/nonexistent/dictionary.dql", "x"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.errors,
            "qlread: /nonexistent/dictionary.dql: cannot open: No such file or directory\n");
}

// The cases are no arguments, an unknown option, two commands at once, an unknown format, a format
// without --dump, and a word given to --verify. With -d naming the dictionary, bank is a word and
// not a second path.
TEST(QlreadArguments, MisuseIsStatusTwo) {
  const TempFile file(Sample(0));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"--no-such-option", file.Path()},
                                             {"--dump", "--verify", file.Path()},
                                             {"--format", "xml", "--dump", file.Path()},
                                             {"--format", "tab", file.Path()},
                                             {"-d", file.Path(), "--verify", "bank"}}) {
    const ToolRun run = Qlread(args);
    // The first case has no arguments, so args[0] must not be touched there.
    EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.errors.rfind("qlread: ", 0), 0u) << run.errors;
  }
  EXPECT_EQ(Qlread({"--help"}).status, 0);
}

// --limit takes plain decimal digits within an entry index's range; anything else is refused
// rather than read as "all" or in another base.
TEST(QlreadArguments, LimitIsAPlainDecimalCount) {
  const TempFile file(Sample(0));
  // 4294967295 is 2^32 - 1, the largest value accepted, and 4294967296 is one too many. A sign, a
  // leading space and a trailing "e3" are what strtoul would let through: it skips spaces, wraps
  // -1 to a huge number and stops at the 'e', reading 1e3 as 1.
  const std::pair<const char*, int> cases[] = {
      {"-1", 2},         {"99999999999999999999", 2},
      {"4294967296", 2}, {"1e3", 2},
      {"+5", 2},         {" 5", 2},
      {"", 2},           {"0x10", 2},
      {"010", 0},        {"4294967295", 0},
      {"2", 0},
  };
  for (const auto& [limit, status] : cases) {
    const ToolRun run = Qlread({"--prefix", "", "--limit", limit, file.Path()});
    EXPECT_EQ(run.status, status) << "--limit '" << limit << "': " << run.errors;
    // A refused limit must name the option and list nothing, so the arguments are checked before
    // any headword is written.
    if (status == 2) {
      EXPECT_NE(run.errors.find("--limit"), std::string::npos) << run.errors;
      EXPECT_EQ(run.out, "");
    }
  }
  // 010 is ten, not eight: all four headwords, no note of the rest.
  const ToolRun ten = Qlread({"--prefix", "", "--limit", "010", file.Path()});
  EXPECT_EQ(Lines(ten.out).size(), 4u);
  EXPECT_EQ(ten.errors, "");
}

// An empty value after the equals sign is a given prefix, not a missing one, and every headword
// starts with it. Cat comes first because this dictionary is in byte order.
TEST(QlreadArguments, EmptyPrefixWrittenWithEqualsListsEverything) {
  const TempFile file(Sample(0));
  const ToolRun run = Qlread({"--prefix=", file.Path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.out, "Cat\nbank\nbank (copy 1)\ncatalogue\n");
}

// --match takes two values wherever it stands, the dictionary before or after it; it used to
// take the dictionary as a third value when it came first.
TEST(QlreadArguments, MatchTakesTwoValuesWhereverTheDictionaryStands) {
  const TempFile file(Sample(0));
  const std::string& path = file.Path();
  // Only catalogue ends in "ue". The third order attaches the first value with an equals sign and
  // leaves the second as the next argument. The last one shows that an option after the two values
  // is read as an option.
  const std::vector<std::vector<std::string>> orders = {
      {"--match", "suffix", "ue", path},
      {path, "--match", "suffix", "ue"},
      {"--match=suffix", "ue", path},
      {"--match", "suffix", "ue", "-d", path},
      {"--json", "--match", "suffix", "ue", "--limit", "5", path},
  };
  for (const std::vector<std::string>& args : orders) {
    const ToolRun run = Qlread(args);
    EXPECT_EQ(run.status, 0) << args[0] << ' ' << args[1] << ": " << run.errors;
    EXPECT_NE(run.out.find("catalogue"), std::string::npos) << run.out;
  }
  // With one value after it, the dictionary is the word and no dictionary is left.
  EXPECT_EQ(Qlread({"--match", "suffix", path}).status, 2);
  EXPECT_EQ(Qlread({path, "--match", "suffix"}).status, 2);
}

// Each dictionary gets one line, in the order of the arguments.
TEST(QlreadArguments, VerifyTakesSeveralDictionaries) {
  const TempFile first(Sample(0));
  const TempFile second(Sample(FLAG_IGNORE_CASE));
  const ToolRun run = Qlread({"--verify", first.Path(), second.Path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> lines = Lines(run.out);
  // An assertion that ends the test, because the next checks index both lines.
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].rfind(first.Path() + ": ok, 4 entries", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(second.Path() + ": ok, 4 entries", 0), 0u) << lines[1];
  // The worst status wins: a missing file among them is trouble.
  EXPECT_EQ(Qlread({"--verify", first.Path(), "/nonexistent.dql"}).status, 2);
}

// The output is compared whole, so the order of the lines and of the flag names is fixed too. The
// size is that of the file, not of the texts in it.
TEST(QlreadInfo, DescribesTheFile) {
  const Bytes bytes = Sample(FLAG_IGNORE_CASE | FLAG_GBK);
  const TempFile file(bytes);
  const ToolRun run = Qlread({file.Path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.out,
            "title: Sample\ndescription: Three words\nentries: 4\n"
            "flags: ignore-case, gbk\nfile size: " +
                std::to_string(bytes.size()) + " bytes\n");
}

// The same damage makes a lookup of catalogue fail with status 2. Here the five lines for title,
// description, entries, flags and file size appear as usual.
TEST(QlreadInfo, ReadsTheHeaderOnlySoADamagedEntryDoesNotMatter) {
  Bytes bytes = Sample(0);
  bytes.back() ^= 0xFF;
  const TempFile file(bytes);
  const ToolRun run = Qlread({file.Path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(Lines(run.out).size(), 5u) << run.out;
}

TEST(QlreadPrefix, ListsHeadwordsInIndexOrderUpToTheLimit) {
  const TempFile file(Sample(FLAG_IGNORE_CASE));
  // With FLAG_IGNORE_CASE the prefix is compared without regard to case, so CA finds both Cat and
  // catalogue.
  ToolRun run = Qlread({"--prefix", "CA", file.Path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Cat\ncatalogue\n");
  EXPECT_EQ(run.errors, "");
  // A listing cut short by the limit is still a success. The note about the rest goes to standard
  // error, so standard output holds headwords only.
  run = Qlread({"--prefix", "", "--limit", "2", file.Path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "bank\nbank (copy 1)\n");
  EXPECT_NE(run.errors.find("listed 2 of 4"), std::string::npos) << run.errors;
  // A limit of 0 means no limit.
  EXPECT_EQ(Qlread({"--prefix", "", "--limit", "0", file.Path()}).out,
            "bank\nbank (copy 1)\nCat\ncatalogue\n");
  run = Qlread({"--prefix", "dog", file.Path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
}

// A source headword `zebra ` with no `zebra` is a headword of its own; only its repeat is a copy.
TEST(QlreadPrefix, LabelsCopiesOnlyWhereTheUnspacedHeadwordIsStored) {
  rt::DictionaryPlan plan;
  // A trailing space marks a copy only when the headword without it is stored as well. "bank " is
  // a copy since bank is there. "zebra " is not, as there is no zebra. The second "zebra " is
  // stored with two spaces and is copy 1 of the first.
  plan.entries = rt::CompilerOrder(
      {{"zebra ", "striped"}, {"bank", "river side"}, {"zebra ", "again"}, {"bank", "money"}},
      false);
  const TempFile file(rt::BuildDictionary(plan));
  const ToolRun run = Qlread({"--prefix", "", file.Path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  // In the last line one space belongs to the headword "zebra " and the other comes before the
  // label. The space added to make the copy is not shown.
  EXPECT_EQ(run.out, "bank\nbank (copy 1)\nzebra \nzebra  (copy 1)\n");
  const ToolRun json = Qlread({"--json", "--prefix", "zeb", file.Path()});
  EXPECT_EQ(json.status, 0) << json.errors;
  EXPECT_NE(json.out.find("\"headword\":\"zebra \",\"copy\":0"), std::string::npos) << json.out;
  // JSON keeps the headword as stored, both spaces included, and gives the copy number beside it.
  EXPECT_NE(json.out.find("\"headword\":\"zebra  \",\"copy\":1"), std::string::npos) << json.out;
}

TEST(QlreadVerify, ZeroForAGoodFileOneNamingTheFirstViolation) {
  const TempFile good(Sample(0));
  ToolRun run = Qlread({"--verify", good.Path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  // 4+10, 5+5 ("bank " is a copy), 3+4, 9+4 bytes of texts plus 2 per entry
  EXPECT_EQ(run.out.rfind(good.Path() + ": ok, 4 entries; ", 0), 0u) << run.out;
  // The texts come to 14 + 10 + 7 + 13 = 44 bytes, and 2 more for each of 4 entries makes 52. The
  // ratio that follows is not compared.
  EXPECT_NE(run.out.find("code 52 bytes of entries (compression ratio "), std::string::npos)
      << run.out;

  // These entries go in without CompilerOrder, so they stay out of order in the file. The error
  // names the later entry of the pair, entry 1, as the one that does not follow its predecessor.
  rt::DictionaryPlan unordered;
  unordered.entries = {{"b", "1"}, {"a", "2"}};
  const TempFile bad(rt::BuildDictionary(unordered));
  run = Qlread({"--verify", bad.Path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("entry 1: headword does not order after"), std::string::npos)
      << run.errors;

  EXPECT_EQ(Qlread({"--verify", "/nonexistent/x.dql"}).status, 2);
}

// status tells the two kinds of failure apart, and message is a part of the error that shows which
// check found it.
struct VerifyCase {
  const char* name;
  Bytes bytes;
  int status;
  const char* message;
};

// Keeps the first length bytes. length must not exceed the file's size, or the range would run
// past its end.
Bytes Cut(const Bytes& file, std::size_t length) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

// Builds the entries exactly as given, without CompilerOrder, so a case can hold repeated or
// unsorted headwords that sorting would have put right.
Bytes Planned(std::vector<Entry> entries) {
  rt::DictionaryPlan plan;
  plan.entries = std::move(entries);
  return rt::BuildDictionary(plan);
}

// Status 2: the structure every command checks fails, so the file is no dictionary (not one
// at all, or cut short before its last entry). Status 1: the structure holds and the full
// check finds a violation inside; a cut inside the last entry looks like a damaged entry.
TEST(QlreadVerify, NoDictionaryIsStatusTwoAViolationInsideIsStatusOne) {
  const Bytes good = Sample(0);
  Bytes damagedEntry = good;
  damagedEntry.back() ^= 0xFF;
  Bytes unknownFlag = good;
  // Sets a bit in the fourth byte of the flags field that belongs to no known flag. The file is
  // otherwise intact, so the flag check alone decides the case.
  unknownFlag[FLAGS_POSITION + 3] |= 0x80;
  // Forty letters make the last entry several bytes long, so the file can lose its final byte and
  // still hold the start of that entry.
  const Bytes longLast = Planned({{"a", "1"}, {"b", std::string(40, 'z')}});
  // The cuts are placed from the parsed layout rather than from fixed numbers, so they stay on the
  // intended boundary if the encoded sizes change.
  const auto layout = reader::ParseFile(longLast);
  ASSERT_TRUE(layout.Ok());
  const std::size_t entriesStart = layout.Value().EntryDataStart();
  const std::size_t lastEntryStart = layout.Value().Locate(1).Value().start;
  ASSERT_GT(longLast.size() - lastEntryStart, 2u) << "the last entry needs bytes to lose";
  // The two cuts at the last entry mark the border between the statuses. Cut at lastEntryStart,
  // its offset points at the end of the file and the structure fails: status 2. Cut one byte from
  // the end, the offset is still inside the file and only decoding finds the loss: status 1.
  // "repeated" shows that the order is strict: equal headwords fail as unsorted ones do.
  const VerifyCase cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, 2, "not a dictionary"},
      {"one byte", Bytes{'x'}, 2, "not a dictionary"},
      {"header cut", Cut(good, 10), 2, "truncated: the header"},
      {"title cut", Cut(good, HEADER_SIZE + 3), 2, "truncated: the file ends inside the title"},
      {"tree cut", Cut(longLast, HEADER_SIZE + 6), 2, "truncated: tree table"},
      {"offsets cut", Cut(longLast, entriesStart - 2), 2, "truncated: the offset table"},
      {"last entry gone", Cut(longLast, lastEntryStart), 2, "at or past the end of the file"},
      {"unknown flag", unknownFlag, 2, "unknown flag bits"},
      {"damaged entry", damagedEntry, 1, "entry 3: damaged entry"},
      {"last entry cut", Cut(longLast, longLast.size() - 1), 1, "entry 1: damaged entry: no 0xFF"},
      {"out of order", Planned({{"b", "1"}, {"a", "2"}}), 1, "entry 1: headword does not order"},
      {"repeated", Planned({{"a", "1"}, {"a", "2"}}), 1, "entry 1: headword does not order"},
      {"line feed", Planned({{"a", "1\n2"}}), 1, "entry 0: definition holds a line feed"},
  };
  for (const VerifyCase& c : cases) {
    const TempFile file(c.bytes);
    const ToolRun run = Qlread({"--verify", file.Path()});
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.errors;
    // A file that fails prints no result line, so the reason appears on standard error alone.
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.errors.rfind("qlread: " + file.Path() + ": ", 0), 0u)
        << c.name << ": " << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.name << ": " << run.errors;
  }
}

// The arguments are split in two because the dictionary's path, known only at run time, has to
// stand between options and words.
struct EmptyCase {
  std::vector<std::string> options;  // the path follows them
  std::vector<std::string> words;    // words come after the path
  int status;
  std::string out;
  std::string err;
};

TEST(QlreadEmptyDictionary, EveryCommandSeesADictionaryWithoutEntries) {
  // A file of zero bytes is a valid dictionary with no entries, whereas a file of one byte is
  // refused as no dictionary. Lookups and prefix listings then report a miss with status 1, while
  // the other commands succeed.
  const TempFile file(Bytes{});
  const EmptyCase cases[] = {
      {{}, {}, 0, "title: \ndescription: \nentries: 0\nflags: none\nfile size: 0 bytes\n", ""},
      {{}, {"bank"}, 1, "", "qlread: bank: not found\n"},
      {{}, {"a", "b"}, 1, "", "qlread: a: not found\nqlread: b: not found\n"},
      {{"--prefix", ""}, {}, 1, "", "qlread: no headword starts with ''\n"},
      {{"--prefix", "ba", "--limit", "0"}, {}, 1, "", "qlread: no headword starts with 'ba'\n"},
      {{"--verify"}, {}, 0, file.Path() + ": ok, 0 entries\n", ""},
      {{"--dump"}, {}, 0, "", ""},
      {{"--dump", "--format", "tab"}, {}, 0, "", ""},
      {{"--dump", "--format", "jsonl"}, {}, 0, "", ""},
  };
  for (const EmptyCase& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(file.Path());
    args.insert(args.end(), c.words.begin(), c.words.end());
    const ToolRun run = Qlread(args);
    const std::string name = c.options.empty() ? "words " + std::to_string(c.words.size())
                                               : c.options[0] + " " + std::to_string(args.size());
    EXPECT_EQ(run.status, c.status) << name;
    EXPECT_EQ(run.out, c.out) << name;
    EXPECT_EQ(run.errors, c.err) << name;
  }
}

// Each entry holds something a dump format has to treat with care: the tab that separates fields,
// the backslash of escapes, the quote and control byte of JSON, UTF-8 text, GBK bytes that are not
// valid UTF-8, and a repeated headword. None holds a line feed, so each text fits on one line of
// the source form.
std::vector<Entry> AwkwardEntries() {
  return rt::CompilerOrder({{"tab\there", "back\\slash"},
                            {"quote\"", "\x01 control"},
                            {"caf\xC3\xA9", "utf-8"},
                            {"\xC4\xE3\xBA\xC3", "gbk \xB0\xA1"},
                            {"same", "one"},
                            {"same", "two"}},
                           false);
}

TEST(QlreadDump, SourceFormIsTitleDescriptionThenEntryLines) {
  rt::DictionaryPlan plan;
  plan.title = "Awkward";
  plan.description = "Bytes of all kinds";
  plan.entries = AwkwardEntries();
  const TempFile file(rt::BuildDictionary(plan));
  const ToolRun run = Qlread({"--dump", file.Path()});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The expected lines come from the sorted plan, so the dump must follow index order and keep the
  // space in the repeat's headword. Texts are written as stored, without escapes.
  std::vector<std::string> expected{plan.title, plan.description};
  for (const Entry& entry : plan.entries) {
    expected.push_back(entry.headword);
    expected.push_back(entry.definition);
  }
  EXPECT_EQ(Lines(run.out), expected);
  // Lines gives the same result with or without a final line feed, so it is checked separately.
  EXPECT_EQ(run.out.back(), '\n');
}

TEST(QlreadDump, TabFormReadsBackToTheEntries) {
  rt::DictionaryPlan plan;
  plan.entries = AwkwardEntries();
  const TempFile file(rt::BuildDictionary(plan));
  const ToolRun run = Qlread({"--dump", "--format", "tab", file.Path()});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), plan.entries.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Tabs inside a text are escaped, so the first raw tab is the separator, even for the headword
    // that contains one.
    const std::size_t tab = lines[i].find('\t');
    ASSERT_NE(tab, std::string::npos);
    ASSERT_EQ(lines[i].find('\t', tab + 1), std::string::npos) << "only one raw tab per line";
    // The stored escapes pass through; only a tab or line feed in the text is escaped.
    EXPECT_EQ(lines[i].substr(0, tab), TabEntry({plan.entries[i].headword, "x"}).substr(0, tab));
    // TabEntry with headword "x" starts with 'x' and a tab; substr(2) skips both and leaves the
    // escaped definition with its line feed. Lines removed that line feed from the dump, so it is
    // added back on the left.
    EXPECT_EQ(lines[i].substr(tab + 1) + "\n",
              TabEntry({"x", plan.entries[i].definition}).substr(2));
  }
}

TEST(QlreadDump, JsonlLinesAreValidJsonCarryingTheExactBytes) {
  rt::DictionaryPlan plan;
  plan.entries = AwkwardEntries();
  const TempFile file(rt::BuildDictionary(plan));
  const ToolRun run = Qlread({"--dump", "--format", "jsonl", file.Path()});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), plan.entries.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto object = testing::ParseFlatJsonObject(lines[i]);
    ASSERT_TRUE(object) << lines[i];
    for (const auto& [name, bytes] :
         {std::pair{std::string("headword"), plan.entries[i].headword},
          std::pair{std::string("definition"), plan.entries[i].definition}}) {
      // JSON text cannot carry bytes that are not valid UTF-8 unchanged. For such a text the
      // _base64 field holds the exact bytes and is the one to compare; without it, the plain field
      // is exact.
      const auto exact = object->find(name + "_base64");
      const std::string got =
          exact == object->end() ? object->at(name) : *testing::DecodeBase64(exact->second);
      EXPECT_EQ(got, bytes) << lines[i];
    }
  }
}

using Object = std::map<std::string, std::string>;

// A line that does not parse fails the test and is left out of the result. Callers therefore
// assert the number of objects before they index them.
std::vector<Object> JsonLines(const std::string& text) {
  std::vector<Object> objects;
  for (const std::string& line : Lines(text)) {
    auto object = testing::ParseFlatJsonObject(line);
    EXPECT_TRUE(object) << line;
    if (object)
      objects.push_back(*object);
  }
  return objects;
}

// The exact bytes of a field: its base64 twin when there is one.
std::string Exact(const Object& object, const std::string& name) {
  const auto exact = object.find(name + "_base64");
  return exact == object.end() ? object.at(name) : *testing::DecodeBase64(exact->second);
}

TEST(QlreadJson, LookupsGiveOneObjectPerEntryWithTheCopyNumber) {
  rt::DictionaryPlan plan;
  plan.title = "Sample";
  // A long definition that is not UTF-8 is streamed twice: escaped, then as base64.
  const std::string latin1(70000, '\xE9');
  // The byte E9 opens a three-byte sequence in UTF-8 and no continuation follows, so the long
  // definition is not valid UTF-8. The index order is Cat, bank, "bank ", but the answers below
  // follow the order of the words asked.
  plan.entries = rt::CompilerOrder(
      {{"bank", "river side"}, {"bank", latin1}, {"Cat", "meow \"quoted\""}}, false);
  const TempFile file(rt::BuildDictionary(plan));
  const ToolRun run = Qlread({"--json", file.Path(), "bank", "cat"});
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto objects = JsonLines(run.out);
  ASSERT_EQ(objects.size(), 3u) << run.out;
  // word is what was typed and headword what is stored, so cat is paired with Cat. The copy number
  // is compared as text, because the parsed object holds its values as strings.
  const std::tuple<const char*, const char*, const char*, std::string> expected[] = {
      {"bank", "0", "bank", "river side"},
      {"bank", "1", "bank ", latin1},
      {"cat", "0", "Cat", "meow \"quoted\""}};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto& [word, copy, headword, definition] = expected[i];
    EXPECT_EQ(objects[i].at("dictionary"), "Sample");
    EXPECT_EQ(objects[i].at("word"), word);
    EXPECT_EQ(objects[i].at("copy"), copy);
    EXPECT_EQ(Exact(objects[i], "headword"), headword);
    EXPECT_EQ(Exact(objects[i], "definition"), definition) << i;
  }
  // The base64 field appears only where the plain one cannot be exact, so the ASCII definition has
  // none.
  EXPECT_EQ(objects[1].count("definition_base64"), 1u);
  EXPECT_EQ(objects[0].count("definition_base64"), 0u);
}

TEST(QlreadJson, PrefixListingsGiveOneObjectPerHeadword) {
  const TempFile file(Sample(0));
  const ToolRun run = Qlread({"--json", "--prefix", "ba", file.Path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto objects = JsonLines(run.out);
  ASSERT_EQ(objects.size(), 2u);
  // The whole object is compared, so a listing must not carry further fields such as the word or
  // the definition.
  EXPECT_EQ(
      objects[0],
      (Object{
          {"dictionary", "Sample"}, {"file", file.Path()}, {"headword", "bank"}, {"copy", "0"}}));
  EXPECT_EQ(
      objects[1],
      (Object{
          {"dictionary", "Sample"}, {"file", file.Path()}, {"headword", "bank "}, {"copy", "1"}}));
}

// A case-sensitive dictionary with a title of its own, by which the output of several dictionaries
// can be told apart.
Bytes Titled(const std::string& title, std::vector<Entry> entries) {
  rt::DictionaryPlan plan;
  plan.title = title;
  plan.entries = rt::CompilerOrder(entries, false);
  return rt::BuildDictionary(plan);
}

TEST(QlreadDictionaries, SeveralAreAskedAtOnceAndAnswerUnderTheirTitles) {
  const TempFile english(Titled("English", {{"bank", "money"}, {"cat", "meow"}}));
  const TempFile german(Titled("German", {{"Bank", "Geld"}, {"Katze", "miau"}}));
  // Answers are grouped by dictionary, not by word. Katze is missing from the English one, but a
  // word found in any dictionary is no miss, so there is no message and the status is 0. The note
  // for bank names the German file, as only that one fell back to another headword.
  ToolRun run = Qlread({"-d", english.Path(), "-d", german.Path(), "bank", "Katze"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.out, "== English (" + english.Path() + ") ==\nbank\n  money\n== German (" +
                         german.Path() + ") ==\nBank\n  Geld\nKatze\n  miau\n");
  EXPECT_EQ(run.errors, "qlread: no entry for 'bank'; showing 'Bank' in " + german.Path() + "\n");

  // Missing from all: one message, with suggestions from each.
  run = Qlread({"-d", english.Path(), "-d", german.Path(), "Katz", "dog"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.errors,
            "qlread: Katz: not found; did you mean Katze, cat?\nqlread: dog: not found\n");

  // The first form still works, and -d takes every argument as a word.
  EXPECT_EQ(Qlread({english.Path(), "cat"}).out, "cat\n  meow\n");
  // With -d the first plain argument is a word too, not a path. A single dictionary gets no title
  // line.
  EXPECT_EQ(Qlread({"-d", english.Path(), "cat", "bank"}).out, "cat\n  meow\nbank\n  money\n");
  // JSON has no title lines; the dictionary field of each object says where it came from, in the
  // order of the -d options.
  const auto json =
      JsonLines(Qlread({"--json", "-d", english.Path(), "-d", german.Path(), "bank"}).out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0].at("dictionary"), "English");
  EXPECT_EQ(json[1].at("dictionary"), "German");

  run = Qlread({"--verify", "-d", english.Path(), "-d", german.Path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(Lines(run.out).size(), 2u);
  // A dump takes a single dictionary, so two of them are misuse.
  EXPECT_EQ(Qlread({"--dump", "-d", english.Path(), "-d", german.Path()}).status, 2);
}

TEST(QlreadArguments, VersionNamesTheRelease) {
  const ToolRun run = Qlread({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("qlread (Quillory) ") + QUILLORY_VERSION + "\n");
}

// Runs the built program through the shell, to check that the statuses returned inside the process
// become the exit statuses a caller sees.
TEST(QlreadExecutable, RunsAsAProgramWithTheSameStatuses) {
  const std::string program = quillory::testing::BuiltProgram("qlread");
  QUILLORY_REQUIRE(!program.empty(), "QUILLORY_BIN_DIR is not set");
  const TempFile file(Sample(0));
  const std::string qlread = program + " ";
  // The order matters: standard error is sent to where standard output already points, so both end
  // in /dev/null.
  const std::string quiet = " >/dev/null 2>&1";
  // std::system returns a wait status, not the exit status itself, so WEXITSTATUS has to extract
  // it.
  EXPECT_EQ(WEXITSTATUS(std::system((qlread + file.Path() + " bank" + quiet).c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((qlread + file.Path() + " nothing" + quiet).c_str())), 1);
  EXPECT_EQ(WEXITSTATUS(std::system((qlread + "/nonexistent/x" + quiet).c_str())), 2);
}

}  // namespace
}  // namespace quillory::qlread
