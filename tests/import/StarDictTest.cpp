// StarDict dictionaries made by Debian's stardict-tools (tabfile) from tab files written here,
// imported and read back entry by entry.
#include <gtest/gtest.h>
#include <quillory/reader.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "import/ImportSupport.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using namespace testing;

struct TabEntry {
  std::string headword;    // as the tab file has it: no escapes in these
  std::string definition;  // escaped, as the tab file has it
};

// Entries with the escapes, UTF-8, repeated headwords and long definitions a real file has.
std::vector<TabEntry> Generate(std::size_t count, unsigned seed) {
  // The escapes here are two characters each, as a tab file spells them, so no piece brings a real
  // tab or line break that would split a line of the file.
  static const char* const PIECES[] = {
      "fruit", "red", "\\n", "\\t", "\\\\", "caf\xC3\xA9", "\xE6\xBC\xA2\xE5\xAD\x97",
      "a&b",   "<i>", "x"};
  std::mt19937 random(seed);
  std::vector<TabEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    TabEntry entry;
    // Numbers are drawn from fewer values than there are entries, so some must repeat: 3000
    // entries share 2251 numbers. The + 1 keeps the divisor above zero for a count of 1.
    entry.headword = "w" + std::to_string(random() % (count * 3 / 4 + 1));
    if (random() % 5 == 0) {
      entry.headword += " caf\xC3\xA9";
    }
    // About one entry in 40 may have up to 2000 pieces; the others have 1 to 12.
    const int pieces = 1 + static_cast<int>(random() % (random() % 40 == 0 ? 2000 : 12));
    // The leading "d" and the closing "end" keep blanks and escapes away from both ends of a
    // definition, so trimming there could not change it.
    entry.definition = "d";
    for (int p = 0; p < pieces; ++p) {
      entry.definition += PIECES[random() % std::size(PIECES)];
      entry.definition += ' ';
    }
    entry.definition += "end";
    entries.push_back(entry);
  }
  return entries;
}

// One line for each entry, split at its tab. This holds only while headwords and definitions
// contain no raw tab or line break, as those from Generate do.
std::string TabText(const std::vector<TabEntry>& entries) {
  std::string text;
  for (const TabEntry& entry : entries) {
    text += entry.headword + "\t" + entry.definition + "\n";
  }
  return text;
}

// The dictionary tabfile makes of `entries` in `folder`: NAME.ifo, NAME.idx, NAME.dict.dz.
std::string MakeStarDict(const TemporaryFolder& folder, const std::string& name,
                         const std::vector<TabEntry>& entries) {
  const std::string tab = folder.WriteFile(name + ".txt", TabText(entries));
  // Running inside the folder lets tabfile be given a bare file name. A failure is recorded
  // without stopping, since this function returns a value.
  EXPECT_TRUE(Shell("cd " + Quoted(folder.Path("").string()) + " && " + TABFILE + " " +
                    Quoted(name + ".txt")));
  // With the tab file gone, a later import can draw only on the files tabfile made. The path
  // returned has no extension; callers add .ifo, .idx or .dict.dz.
  std::filesystem::remove(tab);
  return folder.Path(name).string();
}

struct IdxEntry {
  std::string headword;
  std::uint32_t offset;
  std::uint32_t size;
};

// Walks records of a headword, a zero byte, a 4-byte offset and a 4-byte size. For the headword
// "big" at 0 the zero is at 3, the offset at 4, the size at 8 and the next record at 12. It
// expects whole records with 32-bit offsets, so tests call it before they cut or rewrite the
// index.
std::vector<IdxEntry> ReadIdx(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<IdxEntry> entries;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t zero = bytes.find('\0', at);
    const auto word = [&](std::size_t from) {
      std::uint32_t value = 0;
      for (int i = 0; i < 4; ++i) {
        // Without the cast a byte of 0x80 or more could be sign-extended where char is signed, and
        // would overwrite the higher bytes already gathered.
        value = value << 8 | static_cast<std::uint8_t>(bytes[from + i]);
      }
      return value;
    };
    entries.push_back({bytes.substr(at, zero - at), word(zero + 1), word(zero + 5)});
    at = zero + 9;
  }
  return entries;
}

// Writes the lowest `bytes` bytes of the value, highest first: 400 in 4 bytes is 00 00 01 90.
// Anything above that width is dropped.
std::string BigEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) {
    out += static_cast<char>(value >> (8 * i));
  }
  return out;
}

// Changes the first match only. A text that is not found fails the test, so a case cannot pass by
// leaving its file undamaged. Both strings may hold zero bytes, which the index edits rely on.
void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadFileBytes(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  Overwrite(path, text);
}

// Pairs with the spaces the compile appends to copies taken off, sorted, for comparing
// collections.
std::vector<std::pair<std::string, std::string>> Comparable(
    std::vector<std::pair<std::string, std::string>> entries) {
  // Both sides of a comparison must pass through here. Sorting by headword and then definition
  // makes repeated headwords line up and keeps duplicates counted, but leaves the order of entries
  // unchecked.
  for (auto& [headword, definition] : entries) {
    while (!headword.empty() && headword.back() == ' ') {
      headword.pop_back();
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Checks the result twice against separate sources: the escaped definitions against the tab
// entries, and the rendered ones against the bytes that the index points to in the unpacked text.
TEST(StarDictImport, EveryEntryOfATabfileDictionaryComesThroughWithItsText) {
  const TemporaryFolder folder;
  const std::vector<TabEntry> entries = Generate(3000, 1);
  const std::string stem = MakeStarDict(folder, "words", entries);
  // The index must hold as many records as were generated; otherwise tabfile itself lost entries
  // and the comparisons below would blame the import.
  ASSERT_EQ(ReadIdx(stem + ".idx").size(), entries.size());

  // The second run adds -i and replaces the first run's .dql, as neither names an output. The
  // flags expected are 0 without the option and 1 with it.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-i"}}) {
    std::vector<std::string> arguments = options;
    arguments.push_back(stem + ".ifo");
    const ToolRun run = Qlimport(arguments);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const ReadBack back = ReadDictionary(stem + ".dql");  // verified: order as the flags say
    EXPECT_EQ(back.title, "words");
    EXPECT_EQ(back.flags, options.empty() ? 0u : 1u);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const TabEntry& entry : entries) {
      expected.emplace_back(entry.headword, entry.definition);
    }
    EXPECT_EQ(Comparable(back.entries), Comparable(expected));
    // Rendered, each definition is the text the StarDict file holds.
    const std::vector<IdxEntry> idx = ReadIdx(stem + ".idx");
    // A dictzip file is also a valid gzip file, so gzip unpacks the text independently of the
    // importer. With -c the packed file stays in place for the next run.
    ASSERT_TRUE(Shell("gzip -dc " + Quoted(stem + ".dict.dz") + " > " + Quoted(stem + ".raw")));
    const std::string raw = ReadFileBytes(stem + ".raw");
    std::vector<std::pair<std::string, std::string>> stored;
    // Offsets and sizes in the index count bytes of the unpacked text, so they can be applied
    // directly to `raw`.
    for (const IdxEntry& entry : idx) {
      stored.emplace_back(entry.headword, raw.substr(entry.offset, entry.size));
    }
    std::vector<std::pair<std::string, std::string>> rendered;
    for (const auto& [headword, definition] : back.entries) {
      rendered.emplace_back(headword, Rendered(definition));
    }
    EXPECT_EQ(Comparable(rendered), Comparable(stored));
  }
}

// The first import, from packed text and 32-bit offsets, sets the bytes that the other two must
// match exactly. Each run names its own output with -o and enters through a different file of the
// dictionary: .ifo, .dict, then .idx.
TEST(StarDictImport, PlainAndPackedTextAnd64BitOffsetsGiveTheSameDictionary) {
  const TemporaryFolder folder;
  const std::string stem = MakeStarDict(folder, "words", Generate(500, 2));
  ASSERT_EQ(Qlimport({stem + ".ifo", "-o", folder.Path("packed.dql").string()}).status, 0);
  const std::string packed = ReadFileBytes(folder.Path("packed.dql"));

  // The same dictionary with the text unpacked, named by its .dict.
  ASSERT_TRUE(Shell("dictzip -dk " + Quoted(stem + ".dict.dz")));
  // The -k option made dictzip keep the packed file, so it is removed here to leave the importer
  // only the plain text.
  std::filesystem::remove(stem + ".dict.dz");
  ASSERT_EQ(Qlimport({stem + ".dict", "-o", folder.Path("plain.dql").string()}).status, 0);
  EXPECT_EQ(ReadFileBytes(folder.Path("plain.dql")), packed);

  // An index with 64-bit offsets, as version 3.0.0 allows.
  std::string idx64;
  for (const IdxEntry& entry : ReadIdx(stem + ".idx")) {
    // Only the offset widens to 8 bytes; the size stays at 4. Each record therefore grows by 4
    // bytes, and idxfilesize has to be rewritten below to agree.
    idx64 += entry.headword + '\0' + BigEndian(entry.offset, 8) + BigEndian(entry.size, 4);
  }
  std::string ifo = ReadFileBytes(stem + ".ifo");
  // 13 is the length of "version=2.4.2". This replacement adds a line and shifts what follows, so
  // the position of idxfilesize is looked up only afterwards.
  ifo.replace(ifo.find("version=2.4.2"), 13, "version=3.0.0\nidxoffsetbits=64");
  const std::size_t sizeAt = ifo.find("idxfilesize=");
  // Replaces up to the line break but not the break itself, so the next field stays on its own
  // line.
  ifo.replace(sizeAt, ifo.find('\n', sizeAt) - sizeAt,
              "idxfilesize=" + std::to_string(idx64.size()));
  Overwrite(stem + ".ifo", ifo);
  Overwrite(stem + ".idx", idx64);
  ASSERT_EQ(Qlimport({stem + ".idx", "-o", folder.Path("wide.dql").string()}).status, 0);
  EXPECT_EQ(ReadFileBytes(folder.Path("wide.dql")), packed);
}

TEST(StarDictImport, SynonymsBecomeEntriesHoldingTheirEntrysDefinition) {
  const TemporaryFolder folder;
  const std::vector<TabEntry> entries = Generate(200, 3);
  const std::string stem = MakeStarDict(folder, "words", entries);
  const std::vector<IdxEntry> idx = ReadIdx(stem + ".idx");
  std::string syn;
  // Targets are positions in the .idx counted from 0, not positions in `entries`. They cover the
  // first, the last and a middle record; the fourth synonym repeats the headword of record 5 but
  // takes the text of record 9, so both entries must survive under one headword.
  std::vector<std::pair<std::string, std::uint32_t>> synonyms = {
      {"alias one", 0},
      {"alias last", static_cast<std::uint32_t>(idx.size() - 1)},
      {"alias mid", 77},
      {idx[5].headword, 9}};
  for (const auto& [word, target] : synonyms) {
    syn += word + '\0' + BigEndian(target, 4);
  }
  folder.WriteFile("words.syn", syn);
  std::string ifo = ReadFileBytes(stem + ".ifo");
  // The count must equal the number of synonyms listed above.
  Overwrite(stem + ".ifo", ifo + "synwordcount=4\n");

  ASSERT_TRUE(Shell("gzip -dc " + Quoted(stem + ".dict.dz") + " > " + Quoted(stem + ".raw")));
  const std::string raw = ReadFileBytes(stem + ".raw");
  const ToolRun withSynonyms = Qlimport({stem + ".ifo"});
  ASSERT_EQ(withSynonyms.status, 0) << withSynonyms.errors;
  const ReadBack back = ReadDictionary(stem + ".dql");
  EXPECT_EQ(back.entries.size(), idx.size() + synonyms.size());
  std::vector<std::pair<std::string, std::string>> rendered;
  for (const auto& [headword, definition] : back.entries) {
    rendered.emplace_back(headword, Rendered(definition));
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (const IdxEntry& entry : idx) {
    expected.emplace_back(entry.headword, raw.substr(entry.offset, entry.size));
  }
  // A synonym is expected as an entry of its own, with its target's full text under the synonym's
  // word.
  for (const auto& [word, target] : synonyms) {
    expected.emplace_back(word, raw.substr(idx[target].offset, idx[target].size));
  }
  EXPECT_EQ(Comparable(rendered), Comparable(expected));

  // Importing again over the same .dql, with the .syn file still there, shows that the option
  // alone brings the count back to the index's.
  ASSERT_EQ(Qlimport({stem + ".ifo", "--no-synonyms"}).status, 0);
  EXPECT_EQ(ReadDictionary(stem + ".dql").entries.size(), idx.size());
}

// A dictionary written here by the format's rules, for what tabfile does not make: fields of
// several types in each entry, markup, resources.
TEST(StarDictImport, FieldsOfEachTypeAreTextMarkupMadeTextOrLeftOut) {
  const TemporaryFolder folder;
  struct Hand {
    std::string headword;
    std::string data;      // the entry's fields, each with its type
    std::string expected;  // the definition in the .dql; empty: left out
    std::string kept;      // with --keep-markup
  };
  // A type in capitals is followed by a 4-byte length and that many bytes, here 3, instead of text
  // ended by a zero byte.
  const std::string picture = std::string("P") + BigEndian(3, 4) + "\x89PN";
  // Text fields start with a lower-case type letter and end with a zero byte. In "both", the t
  // field gives foU and the x field ab; they are joined by an escaped line break. "sound" has a
  // resource of length 0, which must be stepped over to reach the text after it.
  const Hand hands[] = {
      {"plain", std::string("mtwo\nlines") + '\0', "two\\nlines", "two\\nlines"},
      {"html", std::string("h<b>bold</b><br>&amp; more") + '\0', "bold\\n& more",
       "<b>bold</b><br>&amp; more"},
      {"both", std::string("tfoU") + '\0' + "xa<k>b</k>" + '\0', "foU\\nab", "foU\\na<k>b</k>"},
      {"picture", picture + "mseen" + '\0', "seen", "seen"},
      {"only a picture", picture, "", ""},
      {"sound", std::string("W") + BigEndian(0, 4) + "gpango <i>it</i>" + '\0', "pango it",
       "pango <i>it</i>"},
  };
  std::string dict;
  std::string idx;
  for (const Hand& hand : hands) {
    // The offset is the length of the text gathered so far, so the index record has to be built
    // before the entry's data is appended.
    idx += hand.headword + '\0' + BigEndian(dict.size(), 4) + BigEndian(hand.data.size(), 4);
    dict += hand.data;
  }
  folder.WriteFile("hand.dict", dict);
  folder.WriteFile("hand.idx", idx);
  // There is no sametypesequence line, which is why each field in the data carries its own type
  // letter.
  folder.WriteFile("hand.ifo", "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" +
                                   std::to_string(std::size(hands)) +
                                   "\nidxfilesize=" + std::to_string(idx.size()) +
                                   "\nbookname=Hand made\ndescription=first<br>second\n");
  for (const bool keep : {false, true}) {
    std::vector<std::string> arguments = {folder.Path("hand.ifo").string()};
    if (keep) {
      arguments.push_back("--keep-markup");
    }
    const ToolRun terminal = Qlimport(arguments, true);
    ASSERT_EQ(terminal.status, 0) << terminal.errors;
    // The three resources are those of "picture", "only a picture" and "sound"; the empty sound
    // counts too. Only "only a picture" has no text besides, so one entry is left out. The numbers
    // are the same with and without --keep-markup.
    EXPECT_NE(terminal.errors.find("qlimport: 3 resources (sound, pictures, other data) left out; "
                                   "1 entry held nothing else and were left out\n"),
              std::string::npos)
        << terminal.errors;
    const ReadBack back = ReadDictionary(folder.Path("hand.dql").string());
    EXPECT_EQ(back.title, "Hand made");
    // The <br> of the description becomes an escaped line break in both runs: --keep-markup
    // changes definitions, not this header field.
    EXPECT_EQ(back.description, "first\\nsecond");
    std::vector<std::pair<std::string, std::string>> expected;
    for (const Hand& hand : hands) {
      // An empty `expected` marks an entry that must be missing from the dictionary, whichever
      // markup setting is used.
      if (!hand.expected.empty()) {
        expected.emplace_back(hand.headword, keep ? hand.kept : hand.expected);
      }
    }
    EXPECT_EQ(Comparable(back.entries), Comparable(expected));
  }
}

// A description longer than the header holds: the header keeps its start, cut between
// characters and escapes, and the information entry (entry 0, headword 0x01) all of it.
TEST(StarDictImport, ALongDescriptionIsKeptWholeAsTheInformationEntry) {
  const TemporaryFolder folder;
  std::string description;
  std::string escaped;
  // Each round adds 4 bytes to the escaped text: two for the character and two for the escape. All
  // 600 make 2400 bytes, well past the header's room. 255 rounds fill 1020 bytes and the next
  // character ends at 1022, which is where the header is expected to stop.
  for (int i = 0; i < 600; ++i) {
    description += "\xC3\xA9<br>";
    escaped += "\xC3\xA9\\n";
  }
  const std::string data = "A definition.";
  const std::string idx = std::string("word") + '\0' + BigEndian(0, 4) + BigEndian(data.size(), 4);
  folder.WriteFile("long.dict", data);
  folder.WriteFile("long.idx", idx);
  folder.WriteFile("long.ifo",
                   "StarDict's dict ifo file\nversion=2.4.2\nwordcount=1\nidxfilesize=" +
                       std::to_string(idx.size()) +
                       "\nsametypesequence=m\nbookname=Long\ndescription=" + description + "\n");
  const ToolRun run = Qlimport({folder.Path("long.ifo").string()});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The shortened header is reported, yet the import still exits with 0.
  EXPECT_NE(run.errors.find("the whole text is kept as the dictionary's information"),
            std::string::npos)
      << run.errors;
  auto opened = Dictionary::Open(folder.Path("long.dql").string());
  ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
  const Dictionary& dictionary = opened.Value();
  // 1,023 bytes would end between the two bytes of an escape: the cut falls before it.
  EXPECT_EQ(dictionary.Info().description, escaped.substr(0, 1022));
  // The information entry takes number 0 but is not part of All(), whose size below is 1 for the
  // single real headword.
  ASSERT_EQ(dictionary.InformationEntry(), std::optional<std::uint32_t>(0));
  EXPECT_EQ(dictionary.ReadEntry(0).Value().definition, escaped);
  EXPECT_EQ(dictionary.All().Size(), 1u);
}

// Each case builds an intact dictionary, measures it, damages one thing and compares the message.
// The 400 entries generated here are what the literal 400 and 401 in the cases refer to, so those
// numbers must change together.
TEST(StarDictImport, DamagedFilesAreRefusedNamingTheFileAndByte) {
  const std::vector<TabEntry> entries = Generate(400, 4);
  struct Damage {
    const char* name;
    std::function<void(const std::string& stem)> damage;
    std::string message;  // after "qlimport: ", {stem} for the files' stem
  };
  // Five bytes are fewer than the 8 bytes of offset and size that end a record, so the cut falls
  // inside the last record and leaves its headword whole.
  const auto cutIdx = [](const std::string& stem, std::size_t bytes) {
    const std::string idx = ReadFileBytes(stem + ".idx");
    Overwrite(stem + ".idx", idx.substr(0, idx.size() - bytes));
  };
  const Damage cases[] = {
      {"index cut short", [&](const std::string& stem) { cutIdx(stem, 5); },
       "{stem}.idx: the index holds {idx-5} bytes where {stem}.ifo says idxfilesize={idx} (at byte "
       "{idx-5})"},
      {"index cut short, its size in the .ifo too",
       [&](const std::string& stem) {
         cutIdx(stem, 5);
         // The index is already 5 bytes shorter at this point; adding them back gives the size the
         // .ifo still states, which is the text to look for. With both sizes agreeing, the import
         // gets past that check and meets the incomplete record 400, reported at the byte where it
         // starts.
         const std::string size = std::to_string(std::filesystem::file_size(stem + ".idx") + 5);
         ReplaceInFile(stem + ".ifo", "idxfilesize=" + size,
                       "idxfilesize=" + std::to_string(std::stoull(size) - 5));
       },
       "{stem}.idx: entry 400 is cut short by the end of the index (at byte {last})"},
      {"offset past the end",
       [&](const std::string& stem) {
         const std::vector<IdxEntry> idx = ReadIdx(stem + ".idx");
         // The old offset is part of the search because headwords can repeat. 0x7FFFFFF0 is the
         // 2147483632 of the message, and idx[10] is its entry 11, since messages count from 1.
         ReplaceInFile(stem + ".idx", idx[10].headword + '\0' + BigEndian(idx[10].offset, 4),
                       idx[10].headword + '\0' + BigEndian(0x7FFFFFF0, 4));
       },
       "{stem}.idx: entry 11 points past the end of {stem}.dict.dz: offset 2147483632, size "
       "{size10}, "
       "of {dict} bytes (at byte {at10})"},
      {"corrupt chunk",
       [&](const std::string& stem) {
         const std::string dz = stem + ".dict.dz";
         // The length stays the same and only packed bytes change. The expected message stops
         // before the chunk's number, which depends on how the text was packed.
         DamageBytes(dz, static_cast<std::size_t>(std::filesystem::file_size(dz)) / 3, 64);
       },
       "{stem}.dict.dz: dictzip chunk "},
      {"not an .ifo",
       [&](const std::string& stem) { ReplaceInFile(stem + ".ifo", "StarDict's", "Stardict's"); },
       "{stem}.ifo: not a StarDict .ifo file: the first line must read \"StarDict's dict ifo "
       "file\" "
       "(line 1)"},
      {"word count wrong",
       [&](const std::string& stem) {
         ReplaceInFile(stem + ".ifo", "wordcount=400", "wordcount=401");
       },
       "{stem}.idx: holds 400 entries where {stem}.ifo says wordcount=401"},
      {"synonym of no entry",
       [&](const std::string& stem) {
         // Entries are numbered from 0 here, so 400 is one past the last, 399. Byte 6 is where the
         // number starts, after the five letters of "alias" and the zero byte.
         Overwrite(stem + ".syn", std::string("alias") + '\0' + BigEndian(400, 4));
       },
       "{stem}.syn: synonym 1 names entry 400 of an index of 400 (at byte 6)"},
      {"missing text", [&](const std::string& stem) { std::filesystem::remove(stem + ".dict.dz"); },
       "cannot open {stem}.dict: No such file or directory"},
  };
  // The corrupt chunk needs several: long definitions.
  std::vector<TabEntry> big = entries;
  // Adds at least 160,000 bytes of text over the 400 entries.
  for (TabEntry& entry : big) {
    entry.definition += std::string(400, 'q');
  }
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryFolder folder;
    const std::string stem = MakeStarDict(folder, "words", big);
    const std::vector<IdxEntry> idx = ReadIdx(stem + ".idx");
    // The sizes and positions for the messages are taken before the damage, since afterwards the
    // files may be shorter, unreadable or gone.
    const std::uint64_t idxSize = std::filesystem::file_size(stem + ".idx");
    ASSERT_TRUE(Shell("gzip -dc " + Quoted(stem + ".dict.dz") + " > " + Quoted(stem + ".raw")));
    const std::uint64_t dictSize = std::filesystem::file_size(stem + ".raw");
    std::size_t at10 = 0;
    // Each record takes its headword plus 9 bytes: the zero, the offset and the size. Ten records,
    // then the headword and zero of the eleventh, lead to its offset field, the byte the message
    // names.
    for (int i = 0; i < 10; ++i) {
      at10 += idx[i].headword.size() + 9;
    }
    at10 += idx[10].headword.size() + 1;
    c.damage(stem);
    std::string message = c.message;
    const std::map<std::string, std::string> values = {
        {"{stem}", stem},
        {"{idx}", std::to_string(idxSize)},
        {"{idx-5}", std::to_string(idxSize - 5)},
        {"{last}", std::to_string(idxSize - 9 - idx.back().headword.size())},
        {"{size10}", std::to_string(idx[10].size)},
        {"{dict}", std::to_string(dictSize)},
        {"{at10}", std::to_string(at10)}};
    for (const auto& [name, value] : values) {
      // Replaces every occurrence, as a message may name {stem} twice. The braces belong to the
      // names, so {idx} does not match within {idx-5} and the order of the map does not matter.
      for (std::size_t at; (at = message.find(name)) != std::string::npos;) {
        message.replace(at, name.size(), value);
      }
    }
    const ToolRun run = Qlimport({stem + ".ifo"});
    EXPECT_EQ(run.status, 1);
    // Searching backwards from position 0 can match only at the start, so this accepts any text
    // after the expected message.
    EXPECT_EQ(run.errors.rfind("qlimport: " + message, 0), 0u) << run.errors << message;
    // A refused import must not leave a dictionary behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(stem + ".dql"));
  }
}

}  // namespace
}  // namespace quillory
