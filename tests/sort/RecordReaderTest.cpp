/*
 * Checks RecordReader against a plain model and against hand-written expectations. ModelReadOf
 * takes lines from LineReader two at a time and applies the dropping rules, while ReadPairs runs
 * the reader over the same bytes, checks how its records lie in memory and turns them back into
 * pairs. ReadPairsBothWays runs ReadPairs twice, with long definitions held and then left on the
 * file, and compares the outcomes. The tests feed these helpers short bodies, bodies built around
 * read edges, random sources and small limits. Where cases carry their own expected pairs or
 * drops, the model is first held to them, so that agreement with it means something.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sort/RecordReader.h"
#include "support/ScratchBytes.h"

namespace quillory {
namespace {

using namespace std::string_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The edge tests subtract a few bytes from this to place line ends and marks beside a read's edge.
// If the reader's read size changed, they would still pass but no longer reach the places they are
// meant for.
constexpr std::size_t MEGABYTE = std::size_t{1} << 20;

// The model keeps each drop with its line, while the reader keeps lines for the first few and
// counts the rest. Compare the two through ExpectSameDropped, which allows for that.
struct ModelRead {
  Pairs pairs;
  std::vector<DroppedPair> dropped;  // all of them
};

// The pairs as the line reader gives them, a line at a time, with the dropping rules.
ModelRead ModelReadOf(std::string_view body) {
  StdioFile file = testing::ScratchWith(body);
  LineReader lines(file);
  ModelRead model;
  std::string headword;
  std::string definition;
  // Lines count from 1, and this is the line of the current pair's headword, also when the
  // definition is what gets the pair dropped.
  std::uint64_t line = 1;
  while (!lines.AtEnd()) {
    lines.ReadLine(headword);
    if (headword.empty() && lines.AtEnd()) {
      break;  // nothing after the last line end: no pair there
    }
    lines.ReadLine(definition);
    // The order of these tests decides which reason a pair with several faults gets: an empty
    // headword first, then an empty definition, then a separator byte. "\0\n\n" is therefore an
    // EmptyDefinition, although its headword holds 0x00.
    if (headword.empty()) {
      model.dropped.push_back({DropReason::EmptyHeadword, line});
    } else if (definition.empty()) {
      model.dropped.push_back({DropReason::EmptyDefinition, line});
    } else if ((headword + definition).find_first_of("\x00\xFF"s) != std::string::npos) {
      // The s suffix on the set of bytes matters: as a plain literal it would end at its leading
      // 0x00, leaving an empty set that matches nothing.
      model.dropped.push_back({DropReason::SeparatorByte, line});
    } else {
      model.pairs.emplace_back(headword, definition);
    }
    // Kept or dropped, a pair uses up two lines, so an empty line shifts the pairing of what
    // follows instead of being skipped.
    line += 2;
  }
  return model;
}

Pairs ModelPairs(std::string_view body) {
  return ModelReadOf(body).pairs;
}

// Where the first 0x1A of `body` stands, by the line rules.
std::optional<EndOfTextMark> ModelEndMark(std::string_view body) {
  const std::size_t at = body.find('\x1A');
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const auto lineEnds =
      static_cast<std::uint64_t>(std::count(body.begin(), body.begin() + at, '\n'));
  return EndOfTextMark{at, lineEnds + 1};
}

struct ReadResult {
  Pairs pairs;
  RecordReader::Outcome last;
  // Copied whatever the outcome was, but the limit test judges its contents only after
  // LongPairReachesLimit.
  RecordReader::LongPair longPair;
  DroppedPairs dropped;
  std::optional<EndOfTextMark> endMark;
  std::size_t onFile = 0;  // definitions left on the file
};

// The records the reader makes of `body`, checked to lie one after another from the start.
// With `definitionsOnFile`, a definition left on the file is taken from where it says it stands.
ReadResult ReadPairs(std::string_view body, std::size_t lineBufferBytes = 4096,
                     std::uint64_t limit = std::uint64_t{1} << 31, bool definitionsOnFile = false) {
  StdioFile file = testing::ScratchWith(body);
  LineReader lines(file, lineBufferBytes);
  LargeBlock records;
  RecordReader reader(lines, records, limit, NoProgress(), definitionsOnFile);
  ReadResult result;
  RecordReader::Record record;
  // Where the next record has to start. It counts bytes in the block, so a definition left on the
  // file adds nothing to it.
  std::uint64_t end = 0;
  // What the records come to with each definition in full. It equals end until a definition is
  // left on the file: for headword "big", end then grows by 5 and this by 5 plus the definition's
  // length.
  std::uint64_t streamBytes = 0;
  for (;;) {
    result.last = reader.Next(record);
    // RecordReachesLimit still delivers a record, so it goes through the checks below and the loop
    // stops after them. The other outcomes deliver none, and record must not be looked at.
    if (result.last != RecordReader::Outcome::Record &&
        result.last != RecordReader::Outcome::RecordReachesLimit) {
      break;
    }
    EXPECT_EQ(record.offset, end) << "records must follow each other";
    // The block's address is asked for again on each turn, so nothing here depends on the block
    // staying in place between calls to Next.
    const char* bytes = reinterpret_cast<const char*>(records.Data()) + record.offset;
    const std::string_view key(bytes, record.keyLength);
    EXPECT_EQ(bytes[record.keyLength], '\0');
    const std::string_view rest(bytes + record.keyLength + 1);
    // A kept definition cannot contain 0xFF, so the first one ends the record, and its index is
    // also the number of definition bytes held in memory.
    const std::size_t terminator = rest.find('\xFF');
    std::string_view definition = rest.substr(0, terminator);
    // Pairs with an empty definition are dropped, so an empty one in a record can only stand for a
    // definition left on the file. Those are listed in record order, and result.onFile is the
    // index of the next one to match.
    if (definition.empty()) {
      const std::vector<DefinitionOnFile>& onFile = reader.DefinitionsOnFile();
      EXPECT_TRUE(definitionsOnFile && result.onFile < onFile.size() &&
                  onFile[result.onFile].recordOffset == record.offset)
          << "an empty definition must be one left on the file, in order";
      // The expectation above does not stop the test when it fails, so the index is checked again
      // before use.
      if (result.onFile < onFile.size()) {
        const DefinitionOnFile& on = onFile[result.onFile++];
        definition = body.substr(on.position, on.length);
        // substr cuts silently at the end of the body, so a length that runs past it shows up here
        // as a shorter piece.
        EXPECT_EQ(definition.size(), on.length);
      }
    }
    // The views point into the block or the body; Pairs stores strings, so the bytes are copied
    // before Next runs again.
    result.pairs.emplace_back(key, definition);
    // The 2 stands for the 0x00 after the headword and the 0xFF after the definition. "dog" and
    // "barks" take 3 + 5 + 2 = 10 bytes, so a record after them at the start must have offset 10.
    end += key.size() + terminator + 2;
    streamBytes += key.size() + definition.size() + 2;
    if (result.last == RecordReader::Outcome::RecordReachesLimit) {
      break;
    }
  }
  EXPECT_EQ(reader.RecordsEnd(), end);
  EXPECT_EQ(reader.StreamBytes(), streamBytes);
  // Each entry in the list must have been claimed by a record with an empty definition, with none
  // left over.
  EXPECT_EQ(reader.DefinitionsOnFile().size(), result.onFile);
  result.longPair = reader.LastLongPair();
  result.dropped = reader.Dropped();
  result.endMark = lines.EndMark();
  return result;
}

// The same read with long definitions held and left on the file: both must give the same.
ReadResult ReadPairsBothWays(std::string_view body, std::size_t lineBufferBytes,
                             std::uint64_t limit, const std::string& name) {
  const ReadResult held = ReadPairs(body, lineBufferBytes, limit, false);
  const ReadResult onFile = ReadPairs(body, lineBufferBytes, limit, true);
  // Compared inside EXPECT_TRUE so that a mismatch prints the case's name and not megabytes of
  // definitions.
  EXPECT_TRUE(onFile.pairs == held.pairs) << name;
  EXPECT_EQ(onFile.last, held.last) << name;
  EXPECT_EQ(onFile.longPair.recordBytes, held.longPair.recordBytes) << name;
  EXPECT_EQ(onFile.longPair.headwordKept, held.longPair.headwordKept) << name;
  EXPECT_EQ(onFile.longPair.headword, held.longPair.headword) << name;
  // With both ends given for both ranges, lists of different lengths compare as unequal instead of
  // being read past the shorter one.
  EXPECT_TRUE(std::equal(onFile.dropped.First().begin(), onFile.dropped.First().end(),
                         held.dropped.First().begin(), held.dropped.First().end()))
      << name;
  EXPECT_EQ(onFile.dropped.Total(), held.dropped.Total()) << name;
  EXPECT_EQ(onFile.dropped.LongHeadwords(), held.dropped.LongHeadwords()) << name;
  EXPECT_EQ(onFile.endMark.has_value(), held.endMark.has_value()) << name;
  // A failed EXPECT_EQ lets the test go on, so both marks must be known to exist before they are
  // dereferenced.
  if (onFile.endMark && held.endMark) {
    EXPECT_EQ(onFile.endMark->position, held.endMark->position) << name;
    EXPECT_EQ(onFile.endMark->line, held.endMark->line) << name;
  }
  // The on-file result is the one returned because its onFile count is what callers still have to
  // check; a held read has none.
  return onFile;
}

struct BodyCase {
  std::string name;
  std::string body;
  Pairs pairs;
};

TEST(RecordReader, TurnsPairsIntoRecordsByTheLineRules) {
  // One CR directly before an LF belongs to the line end, and any other CR is text. In
  // "\r\nx\ny\nz\n" the first line is therefore empty and takes "x" with it as its definition,
  // which leaves "y" and "z" as the one pair.
  const std::vector<BodyCase> cases = {
      {"empty", "", {}},
      {"one pair", "dog\nbarks\n", {{"dog", "barks"}}},
      {"last definition without LF", "dog\nbarks", {{"dog", "barks"}}},
      {"headword without definition", "dog\nbarks\ncat", {{"dog", "barks"}}},
      {"CR LF pairs", "dog\r\nbarks\r\ncat\r\nmews\r\n", {{"dog", "barks"}, {"cat", "mews"}}},
      {"mixed line ends", "a\r\nb\nc\nd\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a lone CR is a byte", "a\rb\nc\rd\n", {{"a\rb", "c\rd"}}},
      {"a CR at the input's end stays", "a\nb\r", {{"a", "b\r"}}},
      {"a CR before 0x1A stays",
       "a\nb\r\x1A"
       "c\nd\n",
       {{"a", "b\r"}}},
      {"0x1A ends the input mid-pair", "a\nb\nc\x1A\nd\n", {{"a", "b"}}},
      {"a line of a lone CR before LF is empty", "\r\nx\ny\nz\n", {{"y", "z"}}},
      {"empty lines drop their pairs", "\n\ncat\n\ndog\nbarks\n", {{"dog", "barks"}}},
      {"0x00 or 0xFF drops the pair", "a\0b\nx\nc\nd\xFF\ne\nf\tg\n"s, {{"e", "f\tg"}}},
      {"CR CR LF keeps one CR", "a\r\r\nb\r\r\n", {{"a\r", "b\r"}}},
  };
  for (const BodyCase& c : cases) {
    ASSERT_EQ(ModelPairs(c.body), c.pairs) << c.name << ": the model disagrees";
    // Buffers of 1 and 3 bytes make the line reader refill inside lines and between CR and LF; the
    // outcome must not depend on the size.
    for (const std::size_t lineBuffer : {1, 3, 4096}) {
      const ReadResult result = ReadPairs(c.body, lineBuffer);
      EXPECT_EQ(result.pairs, c.pairs) << c.name << ", line buffer " << lineBuffer;
      EXPECT_EQ(result.last, RecordReader::Outcome::End) << c.name;
    }
  }
}

// Pairs of "a" and a run of 'x', filling exactly `bytes` bytes (at least 5), so that what
// follows starts at a chosen place of the input.
std::string Filler(std::size_t bytes) {
  std::string filler;
  // Each round adds 2 + 997 + 1 = 1000 bytes and runs only if at least 5 bytes remain for the last
  // pair. Filler(1005) takes one round and ends with "a\nxx\n"; Filler(1004) takes none.
  while (bytes - filler.size() >= 1000 + 5) {
    filler += "a\n" + std::string(997, 'x') + "\n";
  }
  // The 3 is "a", its LF and the last LF. If just 3 bytes were left the definition would be empty
  // and its pair dropped, and with fewer the unsigned subtraction would wrap.
  filler += "a\n" + std::string(bytes - filler.size() - 3, 'x') + "\n";
  return filler;
}

TEST(RecordReader, CompletesPairsThatSpanReads) {
  // Reads take a megabyte at a time, so these put each awkward place on a read's edge.
  const std::vector<std::pair<std::string, std::string>> edges = {
      {"CR LF split by the edge", Filler(MEGABYTE - 4) + "ab\r\ncd\r\n"},
      {"LF first after the edge", Filler(MEGABYTE - 3) + "ab\ncd\n"},
      {"the pair's LF last before the edge", Filler(MEGABYTE - 6) + "ab\ncd\nef\ngh\n"},
      {"0x1A first after the edge", Filler(MEGABYTE - 3) + "ab\n\x1A"
                                                           "cd\nef\ngh\n"},
      {"0x00 after the edge", Filler(MEGABYTE - 3) + "ab\nc\0d\nef\ngh\n"s},
      {"a definition over three reads",
       Filler(MEGABYTE / 2) + "big\n" + std::string(2 * MEGABYTE + 77, 'y') + "\r\nlast\none"},
      {"a headword over three reads", Filler(100) + std::string(3 * MEGABYTE, 'h') + "\nd\nx\ny\n"},
  };
  for (const auto& [name, body] : edges) {
    const Pairs model = ModelPairs(body);
    for (const std::size_t lineBuffer : {1, 4096}) {
      EXPECT_TRUE(ReadPairsBothWays(body, lineBuffer, std::uint64_t{1} << 31, name).pairs == model)
          << name;
    }
  }
}

// The dropped pairs as the reader counts them, beside the line-at-a-time model's.
void ExpectSameDropped(const DroppedPairs& dropped, const std::vector<DroppedPair>& model,
                       const std::string& name) {
  for (const DropReason reason :
       {DropReason::EmptyHeadword, DropReason::EmptyDefinition, DropReason::SeparatorByte}) {
    EXPECT_EQ(dropped.Count(reason),
              static_cast<std::uint64_t>(
                  std::count_if(model.begin(), model.end(),
                                [&](const DroppedPair& pair) { return pair.reason == reason; })))
        << name << ", reason " << static_cast<int>(reason);
  }
  // Counts cover all drops, but lines can be compared only as far as the reader keeps them. With
  // seven drops and a LINES_KEPT of 5, the first five must match and First() must hold exactly
  // five.
  const std::size_t shown = std::min(model.size(), DroppedPairs::LINES_KEPT);
  EXPECT_TRUE(std::equal(dropped.First().begin(), dropped.First().end(), model.begin(),
                         model.begin() + static_cast<std::ptrdiff_t>(shown)) &&
              dropped.First().size() == shown)
      << name;
}

// Long definitions left on the file wherever their ends fall beside a read's edge (reads take
// DEFINITION_ON_FILE_BYTES at a time): each is found where the file holds it, and the pairs,
// drops and end marks are the model's and those of a read that holds every definition.
TEST(RecordReader, LeavesLongDefinitionsOnTheFileWhereverTheyEnd) {
  constexpr std::size_t READ = RecordReader::DEFINITION_ON_FILE_BYTES;
  const std::string lead = Filler(READ / 2) + "big\n";  // the definition starts mid-read
  // Gives a definition that ends just before file position end, so the byte that follows it in the
  // body stands at that position. The position must not lie before the end of lead, or the
  // subtraction wraps.
  const auto upTo = [&](std::size_t end) { return std::string(end - lead.size(), 'y'); };
  std::string withFF(2 * READ, 'y');
  withFF[READ + 3] = '\xFF';
  std::string with1A(2 * READ, 'y');
  // With lead in front, this byte falls a few bytes past 2 * READ. The definition has reached the
  // third read by then, so it is left on the file although 0x1A cuts it short.
  with1A[READ + READ / 2] = '\x1A';
  // The expected counts turn on where the definition ends. Starting halfway through the first
  // read, it is held if its LF is at 2 * READ - 1, the last byte of the second read, and left on
  // the file if the LF is at 2 * READ. A dropped pair leaves no entry, however long it is.
  const struct {
    std::string name;
    std::string body;
    std::size_t onFile;
  } cases[] = {
      {"its LF in the second read: held", lead + upTo(READ + 10) + "\nlast\none\n", 0},
      {"its LF last of the second read: held", lead + upTo(2 * READ - 1) + "\nlast\none\n", 0},
      {"its LF first of the third read", lead + upTo(2 * READ) + "\nlast\none\n", 1},
      {"over three reads", lead + std::string(2 * READ + 77, 'y') + "\nlast\none", 1},
      {"LF first of a read", lead + upTo(3 * READ) + "\nlast\none\n", 1},
      {"LF last of a read", lead + upTo(3 * READ - 1) + "\nlast\none\n", 1},
      {"CR last of a read, LF first of the next", lead + upTo(3 * READ - 1) + "\r\nlast\none\n", 1},
      {"CR LF first of a read", lead + upTo(3 * READ) + "\r\nlast\none\n", 1},
      {"a CR headword", Filler(READ / 2) + "big\r\n" + std::string(3 * READ, 'y') + "\r\nx\ny\n",
       1},
      {"the input ends in it, after a CR", lead + std::string(3 * READ, 'y') + "\r", 1},
      {"the input ends in it at a read's edge", lead + upTo(3 * READ), 1},
      {"0x1A in it ends it", lead + with1A + "\nlast\none\n", 1},
      {"0x1A first of a read", lead + upTo(3 * READ) + "\x1A\nlast\none\n", 1},
      {"0xFF in it drops it", lead + withFF + "\nlast\none\n", 0},
      {"0x00 in its headword drops it",
       Filler(READ / 2) + "b\0g\n"s + std::string(3 * READ, 'y') + "\nlast\none\n", 0},
      {"an empty headword drops it",
       Filler(READ / 2) + "\n" + std::string(3 * READ, 'y') + "\nl\no\n", 0},
      {"two, one after the other",
       lead + std::string(2 * READ, 'y') + "\nbig\n" + std::string(2 * READ, 'z') + "\nl\no\n", 2},
      {"a headword longer than its definition",
       Filler(READ / 2) + std::string(3 * READ, 'h') + "\n" + std::string(2 * READ, 'y') +
           "\nl\no\n",
       1},
  };
  for (const auto& c : cases) {
    const ModelRead model = ModelReadOf(c.body);
    for (const std::size_t lineBuffer : {1, 4096}) {
      const ReadResult result =
          ReadPairsBothWays(c.body, lineBuffer, std::uint64_t{1} << 31, c.name);
      EXPECT_TRUE(result.pairs == model.pairs) << c.name;
      ExpectSameDropped(result.dropped, model.dropped, c.name);
      EXPECT_EQ(result.onFile, c.onFile) << c.name;
      const std::optional<EndOfTextMark> mark = ModelEndMark(c.body);
      // This one is an ASSERT because the block below dereferences the reader's mark after testing
      // just the model's.
      ASSERT_EQ(result.endMark.has_value(), mark.has_value()) << c.name;
      if (mark) {
        EXPECT_EQ(result.endMark->position, mark->position) << c.name;
        EXPECT_EQ(result.endMark->line, mark->line) << c.name;
      }
    }
  }
}

TEST(RecordReader, AgreesWithTheLineReaderOnGeneratedSources) {
  std::mt19937 random(404);
  // Repeated entries act as weights: LF is three in seven and CR LF two in seven. The lone CR ends
  // no line, so it joins its text to the next piece.
  const std::vector<std::string> lineEnds = {"\n", "\n", "\n", "\r\n", "\r\n", "\r", "\r\r\n"};
  for (int round = 0; round < 3; ++round) {
    std::string body;
    while (body.size() < 5 * MEGABYTE / 2) {
      std::string line(random() % 300, 'm');
      for (char& c : line) {
        const unsigned roll = random() % 1000;
        // One byte in a thousand becomes 0x00 and one 0xFF. Two lines of about 150 bytes hold 0.6
        // such bytes on average, so both kept and dropped pairs are plentiful. No 0x1A is
        // generated, so the whole body gets read.
        c = roll == 0 ? '\0' : roll == 1 ? '\xFF' : static_cast<char>('a' + roll % 26);
      }
      if (random() % 40 == 0) {
        line.clear();
      }
      body += line + lineEnds[random() % lineEnds.size()];
    }
    const ModelRead model = ModelReadOf(body);
    // Without these two floors, a change to the generator could leave little to compare and the
    // test would still pass.
    ASSERT_GT(model.pairs.size(), 2000U);
    ASSERT_GT(model.dropped.size(), 100U);
    for (const std::size_t lineBuffer : {7, 4096}) {
      const ReadResult result = ReadPairs(body, lineBuffer);
      ASSERT_TRUE(result.pairs == model.pairs) << "round " << round;
      ExpectSameDropped(result.dropped, model.dropped, "round " + std::to_string(round));
    }
  }
}

TEST(RecordReader, CountsDroppedPairsWithTheLineOfTheirHeadword) {
  struct DropCase {
    std::string name;
    std::string body;
    std::vector<DroppedPair> dropped;
  };
  using enum DropReason;
  const std::vector<DropCase> cases = {
      {"nothing dropped", "a\nb\nc\nd\n", {}},
      {"an empty headword", "a\nb\n\nd\ne\nf\n", {{EmptyHeadword, 3}}},
      {"an empty definition", "a\n\nc\nd\n", {{EmptyDefinition, 1}}},
      {"both empty: the headword counts", "x\ny\n\n\nc\nd\n", {{EmptyHeadword, 3}}},
      {"0x00 in the headword", "a\0b\nc\n"s, {{SeparatorByte, 1}}},
      {"0xFF in the definition, after CR LF", "a\r\nb\r\nc\r\nd\xFF\r\n", {{SeparatorByte, 3}}},
      {"an empty line wins over 0x00", "\0\n\n"s, {{EmptyDefinition, 1}}},
      {"a headword at the input's end", "a\nb\nc", {{EmptyDefinition, 3}}},
      {"a headword and LF at the input's end", "a\nb\nc\n", {{EmptyDefinition, 3}}},
      {"an empty line at the input's end", "a\nb\n\n", {{EmptyHeadword, 3}}},
      {"a headword before 0x1A", "a\nb\nc\x1A\nd\n", {{EmptyDefinition, 3}}},
      {"nothing after the last LF", "a\nb\n", {}},
      {"seven dropped, five kept with their line",
       "\nx\n\nx\n\nx\nk\nv\n\nx\n\nx\n\nx\n\nx\n",
       {{EmptyHeadword, 1},
        {EmptyHeadword, 3},
        {EmptyHeadword, 5},
        {EmptyHeadword, 9},
        {EmptyHeadword, 11},
        {EmptyHeadword, 13},
        {EmptyHeadword, 15}}},
  };
  for (const DropCase& c : cases) {
    ASSERT_EQ(ModelReadOf(c.body).dropped, c.dropped) << c.name << ": the model disagrees";
    for (const std::size_t lineBuffer : {1, 3, 4096}) {
      ExpectSameDropped(ReadPairs(c.body, lineBuffer).dropped, c.dropped,
                        c.name + ", line buffer " + std::to_string(lineBuffer));
    }
  }
}

// A byte 0x1A put at each place around a read's edge and in a long pair read through without
// being kept: the reader tells the line reader where it stood, and drops what the model drops.
TEST(RecordReader, TellsWhereAByte0x1AEndedTheInput) {
  const std::string tail = "ab\r\ncd\n\nef\ngh\nij\n";
  std::vector<std::pair<std::string, std::string>> bodies;
  // The upper bound is included so that the mark is also tried after the tail's last byte.
  for (std::size_t at = 0; at <= tail.size(); ++at) {
    std::string marked(tail, 0, at);  // built by appending: g++ 12 warns falsely on insert
    marked += '\x1A';
    marked.append(tail, at);
    // The tail starts 5 bytes before the edge, so at = 5 makes the mark the first byte of the
    // second megabyte. The lines appended after it must not appear in any result.
    bodies.emplace_back("0x1A at " + std::to_string(at) + " after the edge",
                        Filler(MEGABYTE - 5) + marked + "zz\nyy\n");
    bodies.emplace_back("0x1A at " + std::to_string(at), marked + "zz\n");
  }
  std::string longLine(3 * MEGABYTE, 'L');
  longLine[longLine.size() - 5] = '\x1A';  // read after the pair is known to be too long
  std::string droppedLine = longLine;      // a pair holding it is dropped, so it is read through
  droppedLine[10] = '\xFF';
  // A first pair leaves less room than the long line takes, which is still below the limit.
  const std::string firstPair = "ab\n" + std::string(MEGABYTE + MEGABYTE / 2, 'P') + "\n";
  bodies.emplace_back("0x1A in a long pair read through",
                      firstPair + "x\n" + droppedLine + "\ne\nf\n");
  bodies.emplace_back("0x1A in a long headword read through", firstPair + longLine + "\ne\nf\n");
  bodies.emplace_back("no 0x1A", tail);
  for (const auto& [name, body] : bodies) {
    const ModelRead model = ModelReadOf(body);
    for (const std::size_t lineBuffer : {1, 4096}) {
      const ReadResult result = ReadPairsBothWays(body, lineBuffer, 4 * MEGABYTE, name);
      const std::optional<EndOfTextMark> mark = ModelEndMark(body);
      ASSERT_EQ(result.endMark.has_value(), mark.has_value()) << name;
      if (mark) {
        EXPECT_EQ(result.endMark->position, mark->position) << name;
        EXPECT_EQ(result.endMark->line, mark->line) << name;
      }
      EXPECT_TRUE(result.pairs == model.pairs) << name;
      ExpectSameDropped(result.dropped, model.dropped, name);
    }
  }
}

TEST(RecordReader, StopsAtTheLimitAndSkipsLongPairsThatAreDropped) {
  using Outcome = RecordReader::Outcome;
  struct LimitCase {
    std::string name;
    std::string body;
    // Reached when the records' bytes equal or pass it. "ab" and "cd" make 6 bytes: a limit of 7
    // lets the read go to its end, while 6 stops it with that record still delivered.
    std::uint64_t limit;
    Pairs pairs;
    Outcome last;
    std::uint64_t longPairBytes;  // when a long pair reaches the limit
    // Empty means the headword is expected not to be kept, which is how the check on headwordKept
    // reads it.
    std::string longPairHeadword;
  };
  const std::string longLine(3 * MEGABYTE, 'L');
  // Lines shorter than the limit but longer than the room a first pair leaves: read through,
  // and kept or dropped by their pair.
  const std::string halfLine(MEGABYTE / 2 + 100, 'H');
  // In the halfLine cases the first record takes 2 + 524388 + 2 = 524392 bytes and leaves 524184
  // of the megabyte, less than another halfLine. The second pair is dropped all the same, and "e"
  // and "f" still fit. A longLine passes the limit by itself, so it is refused before its pair can
  // be judged.
  const std::vector<LimitCase> cases = {
      {"below the limit", "ab\ncd\n", 7, {{"ab", "cd"}}, Outcome::End, 0, ""},
      {"reaching it", "ab\ncd\n", 6, {{"ab", "cd"}}, Outcome::RecordReachesLimit, 0, ""},
      {"reaching it with the second",
       "ab\ncd\ne\nf\ng\nh\n",
       9,
       {{"ab", "cd"}, {"e", "f"}},
       Outcome::RecordReachesLimit,
       0,
       ""},
      {"a long headword without definition is dropped",
       "ab\n" + halfLine + "\n" + halfLine + "\n\ne\nf\n",
       MEGABYTE,
       {{"ab", halfLine}, {"e", "f"}},
       Outcome::End,
       0,
       ""},
      {"a long definition with 0xFF at its end is dropped",
       "ab\n" + halfLine + "\nx\n" + halfLine + "\xFF\ne\nf",
       MEGABYTE,
       {{"ab", halfLine}, {"e", "f"}},
       Outcome::End,
       0,
       ""},
      {"a line longer than the limit is refused though its pair would be dropped",
       "ab\ncd\n" + longLine + "\n\ne\nf\n",
       MEGABYTE,
       {{"ab", "cd"}},
       Outcome::LongPairReachesLimit,
       MEGABYTE,
       ""},
      {"a long definition with 0xFF at its end is refused once past the limit",
       "ab\ncd\nx\n" + longLine + "\xFF\ne\nf",
       MEGABYTE,
       {{"ab", "cd"}},
       Outcome::LongPairReachesLimit,
       MEGABYTE,
       "x"},
      {"a long definition of a CR LF pair is kept",
       "ab\ncd\nx\r\n" + longLine + "\r\ne\nf\n",
       MEGABYTE,
       {{"ab", "cd"}},
       Outcome::LongPairReachesLimit,
       MEGABYTE,
       "x"},
      {"a long last line is kept",
       "x\n" + longLine,
       MEGABYTE,
       {},
       Outcome::LongPairReachesLimit,
       MEGABYTE,
       "x"},
      {"a long headword is not kept aside",
       longLine + "\nd\n",
       MEGABYTE,
       {},
       Outcome::LongPairReachesLimit,
       MEGABYTE,
       ""},
      {"a long line fits a larger limit",
       "x\n" + longLine,
       4 * MEGABYTE,
       {{"x", longLine}},
       Outcome::End,
       0,
       ""},
  };
  for (const LimitCase& c : cases) {
    const ReadResult result = ReadPairsBothWays(c.body, 4096, c.limit, c.name);
    EXPECT_TRUE(result.pairs == c.pairs) << c.name;
    EXPECT_EQ(result.last, c.last) << c.name;
    // For the other outcomes the expected long pair fields are just placeholders, so they are not
    // compared.
    if (c.last == Outcome::LongPairReachesLimit) {
      // Refused as soon as a line passes the limit: what is known of the pair by then, at
      // least the limit and at most a read past it.
      EXPECT_GE(result.longPair.recordBytes, c.longPairBytes) << c.name;
      EXPECT_LE(result.longPair.recordBytes, c.longPairBytes + 2 * MEGABYTE) << c.name;
      EXPECT_EQ(result.longPair.headwordKept, !c.longPairHeadword.empty()) << c.name;
      EXPECT_EQ(result.longPair.headword, c.longPairHeadword) << c.name;
    }
  }
}

}  // namespace
}  // namespace quillory
