#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "io/RunFailure.h"
#include "sort/RecordReader.h"
#include "sort/SortEntries.h"
#include "support/PlainEntrySorter.h"
#include "support/ScratchBytes.h"

namespace quillory {
namespace {

using namespace std::string_literals;

struct SortResult {
  std::string stream;
  std::uint32_t entryCount;
};

// Sorts the entry lines that follow the two header lines.
SortResult SortBody(std::string_view body, bool ignoreCase) {
  StdioFile source = testing::ScratchWith(body);
  StdioFile sorted = StdioFile::CreateScratch();
  LineReader lines(source, 3);  // a tiny buffer also splits lines and CR LF pairs
  const SortSummary summary = SortEntries(lines, sorted, ignoreCase);
  return {testing::ReadAll(sorted), summary.entryCount};
}

std::string Join(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) {
    body += line + "\n";
  }
  return body;
}

// One record of the sorted entry stream.
std::string Record(const std::string& headword, const std::string& definition) {
  return headword + '\0' + definition + '\xFF';
}

struct BodyCase {
  std::string name;
  std::string body;
  std::string caseSensitive;  // expected stream without -i
  std::string ignoreCase;     // expected stream with -i
};

TEST(SortEntries, PairsDropsAndMakesHeadwordsUnique) {
  const std::vector<BodyCase> cases = {
      {"nothing after the header", "", "", ""},
      {"only empty lines", "\n\n\n\n", "", ""},
      {"headword without definition", "dog\nbarks\ncat\n", Record("dog", "barks"),
       Record("dog", "barks")},
      {"headword without definition and LF", "dog\nbarks\ncat", Record("dog", "barks"),
       Record("dog", "barks")},
      {"last definition without LF", "dog\nbarks", Record("dog", "barks"), Record("dog", "barks")},
      {"empty definition drops the pair", "cat\n\ndog\nan animal\n", Record("dog", "an animal"),
       Record("dog", "an animal")},
      {"empty headword shifts the pairing", "cat\nan animal\n\ndog\nbarks\nloudly\n",
       Record("barks", "loudly") + Record("cat", "an animal"),
       Record("barks", "loudly") + Record("cat", "an animal")},
      {"0x00 or 0xFF anywhere drops the pair", "a\0b\nx\nc\nd\xFF\ne\nf\tg\n"s, Record("e", "f\tg"),
       Record("e", "f\tg")},
      {"three banks", "bank\n1\nbank\n2\nbank\n3\n",
       Record("bank", "1") + Record("bank ", "2") + Record("bank  ", "3"),
       Record("bank", "1") + Record("bank ", "2") + Record("bank  ", "3")},
      {"a, a blank, a", "a\n1\na \n2\na\n3\n",
       Record("a", "1") + Record("a ", "2") + Record("a  ", "3"),
       Record("a", "1") + Record("a ", "2") + Record("a  ", "3")},
      {"Bank then bank", "Bank\n1\nbank\n2\n", Record("Bank", "1") + Record("bank", "2"),
       Record("Bank", "1") + Record("bank ", "2")},
      {"copies need not be neighbours", "bank\n1\nbank\n2\nbank\tx\n3\n",
       Record("bank", "1") + Record("bank\tx", "3") + Record("bank ", "2"),
       Record("bank", "1") + Record("bank\tx", "3") + Record("bank ", "2")},
      {"capitals first only without -i", "apple\n1\nZebra\n2\n_x\n3\n",
       Record("Zebra", "2") + Record("_x", "3") + Record("apple", "1"),
       Record("_x", "3") + Record("apple", "1") + Record("Zebra", "2")},
      {"CR LF pairs", "dog\r\nbarks\r\n", Record("dog", "barks"), Record("dog", "barks")},
  };
  for (const BodyCase& c : cases) {
    EXPECT_EQ(SortBody(c.body, false).stream, c.caseSensitive) << c.name;
    EXPECT_EQ(SortBody(c.body, true).stream, c.ignoreCase) << c.name << " (-i)";
  }
}

TEST(SortEntries, WritesRecordsInOrderAndCountsThem) {
  const SortResult result = SortBody("b\nx\na\nyz\n", false);
  EXPECT_EQ(result.stream, "\x61\x00\x79\x7A\xFF\x62\x00\x78\xFF"s);
  EXPECT_EQ(result.entryCount, 2U);
}

TEST(SortEntries, AgreesWithThePlainMapOnGeneratedSources) {
  std::mt19937 random(2026);
  // Few distinct words, so that duplicates, case variants and spaced copies abound.
  const std::vector<std::string> pieces = {"a",    "A",  "b",  "B", " ",    "\t",   "\xC3",
                                           "\x81", "ab", "Ab", "",  "\xFF", "\x00"s};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines(random() % 40);
    for (std::string& line : lines) {
      const std::size_t parts = random() % 4;
      for (std::size_t p = 0; p < parts; ++p) {
        line += pieces[random() % pieces.size()];
      }
    }
    for (const bool ignoreCase : {false, true}) {
      const SortResult result = SortBody(Join(lines), ignoreCase);
      ASSERT_EQ(result.stream, testing::PlainSortedStream(lines, ignoreCase))
          << "round " << round << (ignoreCase ? " (-i)" : "");
      ASSERT_EQ(result.entryCount, static_cast<std::uint32_t>(std::count(
                                       result.stream.begin(), result.stream.end(), '\xFF')));
    }
  }
}

TEST(SortEntries, AgreesWithThePlainMapOnLargerSourcesFullOfCopies) {
  std::mt19937 random(77);
  // Headwords built from a long shared stem (so cached key prefixes tie), case variants,
  // pre-spaced copies such as 'w ' and 'W  ', tabs and bytes from 0x80 up; enough entries
  // for the tables to grow many times and for one headword to have hundreds of copies.
  const std::vector<std::string> stems = {"w",          "W",          "w ",       "W  ",
                                          "abcdefghij", "ABCDEFGHIJ", "abcdefgh", "abcdefghi",
                                          "t\tx",       "\xC3\xA9",   "\x80"};
  const std::vector<std::string> tails = {"", "", "", " ", "  ", "\t", "a", "B", "\xFE"};
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> lines;
    for (int entry = 0; entry < 1500; ++entry) {
      lines.push_back(stems[random() % stems.size()] + tails[random() % tails.size()]);
      lines.push_back(random() % 50 == 0 ? "" : std::to_string(entry));
    }
    for (const bool ignoreCase : {false, true}) {
      const SortResult result = SortBody(Join(lines), ignoreCase);
      ASSERT_EQ(result.stream, testing::PlainSortedStream(lines, ignoreCase))
          << "round " << round << (ignoreCase ? " (-i)" : "");
    }
  }
}

TEST(SortEntries, ManyCopiesOfOneHeadwordStayInOrder) {
  std::string body;
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) {
    lines.push_back(i % 3 == 0 ? "Word" : (i % 3 == 1 ? "word" : "word "));
    lines.push_back(std::to_string(i));
  }
  for (const bool ignoreCase : {false, true}) {
    EXPECT_EQ(SortBody(Join(lines), ignoreCase).stream,
              testing::PlainSortedStream(lines, ignoreCase));
  }
}

TEST(SortEntries, RefusesAStreamThatReachesItsLimit) {
  // "ab", 0x00, "cd", 0xFF: six bytes.
  for (const auto& [limit, fits] :
       std::vector<std::pair<std::uint64_t, bool>>{{7, true}, {6, false}, {3, false}}) {
    StdioFile source = testing::ScratchWith("ab\ncd\n");
    StdioFile sorted = StdioFile::CreateScratch();
    LineReader lines(source);
    if (fits) {
      EXPECT_EQ(SortEntries(lines, sorted, false, limit).entryCount, 1U);
    } else {
      EXPECT_THROW(SortEntries(lines, sorted, false, limit), RunFailure) << limit;
    }
  }
}

TEST(SortEntries, StopsReadingOnceTheLimitIsPassed) {
  std::string body;
  for (int i = 0; i < 1000; ++i) {
    body += "word" + std::to_string(i) + "\ndefinition\n";
  }
  StdioFile source = testing::ScratchWith(body);
  StdioFile sorted = StdioFile::CreateScratch();
  LineReader lines(source, 16);
  EXPECT_THROW(SortEntries(lines, sorted, false, 100), RunFailure);
  EXPECT_FALSE(lines.AtEnd());
  EXPECT_EQ(testing::ReadAll(sorted), "");
}

TEST(SortEntries, OverlongLineCountsOnlyInAPairThatIsKept) {
  const std::string longLine(50, 'x');
  StdioFile dropped = testing::ScratchWith(longLine + "\n\nab\ncd\n");
  StdioFile sorted = StdioFile::CreateScratch();
  LineReader droppedLines(dropped);
  EXPECT_EQ(testing::ReadAll(sorted), "");
  EXPECT_EQ(SortEntries(droppedLines, sorted, false, 20).entryCount, 1U);

  StdioFile kept = testing::ScratchWith("ab\n" + longLine + "\n");
  LineReader keptLines(kept);
  EXPECT_THROW(SortEntries(keptLines, sorted, false, 20), RunFailure);
}

// The message of a sort that reaches `limit`, or "" when it does not.
std::string LimitMessage(std::string_view body, bool ignoreCase, std::uint64_t limit) {
  StdioFile source = testing::ScratchWith(body);
  StdioFile sorted = StdioFile::CreateScratch();
  LineReader lines(source);
  try {
    SortEntries(lines, sorted, ignoreCase, limit);
  } catch (const RunFailure& failure) {
    return failure.what();
  }
  return "";
}

std::string Repeated(const std::vector<std::string>& pairLines, int times) {
  std::string body;
  for (int i = 0; i < times; ++i) {
    body += pairLines[static_cast<std::size_t>(i) % pairLines.size()] + "\n";
  }
  return body;
}

std::string PlainLimitMessage(std::uint64_t limit) {
  return "the entries reach the dictionary format's limit of " + std::to_string(limit) +
         " bytes (headwords and definitions with two bytes each)";
}

std::string CopiesLimitMessage(std::uint64_t limit, int copies, const std::string& quoted,
                               int mostSpaces) {
  return "the entries reach the dictionary format's limit of " + std::to_string(limit) +
         " bytes, most of them spaces appended to repeated headwords: the " +
         std::to_string(copies) + " copies of the headword " + quoted +
         " read so far carry up to " + std::to_string(mostSpaces) + " appended spaces";
}

TEST(SortEntries, LimitMessageNamesTheHeadwordWhoseCopiesFillTheStream) {
  std::string distinctWords;
  for (int i = 0; i < 1000; ++i) {
    // Appended piece by piece: `"w" + std::to_string(i)` trips g++ 12's false -Wrestrict.
    distinctWords.append("w").append(std::to_string(i)).append("\nd\n");
  }
  struct Case {
    std::string name;
    std::string body;
    bool ignoreCase;
    std::uint64_t limit;
    std::string message;
  };
  const std::vector<Case> cases = {
      // Copy n (from 0) is a record of 7 + n bytes; 2890 copies make 7 * 2890 + 2890 * 2889 / 2
      // = 4194835 bytes, the first count to reach 4 MiB.
      {"70,000 copies of one word", Repeated({"bank", "d"}, 140000), false, 1 << 22,
       CopiesLimitMessage(1 << 22, 2890, "\"bank\"", 2889)},
      {"distinct words", distinctWords, false, 1000, PlainLimitMessage(1000)},
      // 100 copies: 700 + 4950 bytes, then distinct words of 5 to 7 bytes pass 12000.
      {"a few copies among many words", Repeated({"bank", "d"}, 200) + distinctWords, false, 12000,
       PlainLimitMessage(12000)},
      // 200 copies: 1400 + 19900 bytes; the word that reaches 22000 is no copy, yet the
      // spaces are most of the stream.
      {"copies first, a plain word reaches the limit", Repeated({"bank", "d"}, 400) + distinctWords,
       false, 22000, CopiesLimitMessage(22000, 200, "\"bank\"", 199)},
      // Under -i all are copies of one word: 356 copies make 7 * 356 + 356 * 355 / 2 = 65682.
      {"copies differing in case, -i", Repeated({"Bank", "d", "bank", "d"}, 4000), true, 1 << 16,
       CopiesLimitMessage(1 << 16, 356, "\"bank\"", 355)},
      // Without -i they are two words: 250 pairs pass 65536 at the second word, whose run ties
      // with the first word's, which was there first.
      {"copies differing in case", Repeated({"Bank", "d", "bank", "d"}, 4000), false, 1 << 16,
       CopiesLimitMessage(1 << 16, 250, "\"Bank\"", 249)},
      // Copy n is a record of 103 + n bytes; 311 copies make 80238 bytes, 48205 of them spaces.
      {"a long headword with a control byte is escaped and cut",
       Repeated({"\x1B" + std::string(99, 'x'), "d"}, 1000), false, 80000,
       CopiesLimitMessage(80000, 311, "\"\\x1B" + std::string(59, 'x') + "\"... (100 bytes)", 310)},
      // 123 such copies reach 20000 bytes, only 7503 of them spaces.
      {"copies of a long headword that are mostly its text",
       Repeated({"\x1B" + std::string(99, 'x'), "d"}, 1000), false, 20000,
       PlainLimitMessage(20000)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LimitMessage(c.body, c.ignoreCase, c.limit), c.message) << c.name;
  }
}

struct SortRun {
  std::string stream;
  std::string message;  // of the RunFailure, if one
  std::uint32_t entryCount = 0;
  std::uint32_t madeUnique = 0;
};

// Sorts `body`, its long definitions held or, with `onFile`, read again from the source.
// `sink` hears the sort's progress.
SortRun SortKeeping(std::string_view body, bool ignoreCase, bool onFile,
                    std::uint64_t limit = SORTED_STREAM_LIMIT, ProgressSink& sink = NoProgress()) {
  StdioFile source = testing::ScratchWith(body);
  StdioFile sorted = StdioFile::CreateScratch();
  LineReader lines(source);
  SortRun run;
  try {
    const SortSummary summary =
        SortEntries(lines, sorted, ignoreCase, limit, sink, onFile ? &source : nullptr);
    run.entryCount = summary.entryCount;
    run.madeUnique = summary.headwordsMadeUnique;
  } catch (const RunFailure& failure) {
    run.message = failure.what();
  }
  run.stream = testing::ReadAll(sorted);
  return run;
}

// Long definitions read again from the source give the stream, counts and limit messages of a
// sort that holds them: among copies of their headword (given spaces), beside short entries, in
// the order -i gives.
TEST(SortEntries, DefinitionsLeftOnTheFileGiveTheSameStream) {
  constexpr std::size_t LONG = 2 * RecordReader::DEFINITION_ON_FILE_BYTES + 5;
  const std::string a(LONG, 'a');
  const std::string b(LONG + 1, 'b');
  const struct {
    std::string name;
    std::string body;
    std::uint64_t limit;
  } cases[] = {
      {"one", "big\n" + a + "\n", SORTED_STREAM_LIMIT},
      {"copies of a headword, long and short",
       "Big\n" + a + "\nbig\nshort\nbig\n" + b + "\r\nbig \n" + a + "\nzz\ny\n",
       SORTED_STREAM_LIMIT},
      {"between short ones", "m\nx\nbig\n" + a + "\na\ny\nbig2\n" + b + "\nb\nz\n",
       SORTED_STREAM_LIMIT},
      {"reaching the limit", "m\nx\nbig\n" + a + "\na\ny\nbig2\n" + b + "\nb\nz\n", 2 * LONG},
      {"a long pair past the limit", "m\nx\nbig\n" + a + "\nbig2\n" + b + b + "\nb\nz\n", 2 * LONG},
      // The copies' spaces are most of the stream, and where the limit is reached, so how many
      // copies the message names, counts the definition on the file.
      {"copies after it reaching the limit", "w\n" + a + "\n" + Repeated({"bank", "d"}, 20000),
       3 * LONG},
  };
  for (const auto& c : cases) {
    for (const bool ignoreCase : {false, true}) {
      const SortRun held = SortKeeping(c.body, ignoreCase, false, c.limit);
      const SortRun onFile = SortKeeping(c.body, ignoreCase, true, c.limit);
      EXPECT_TRUE(onFile.stream == held.stream) << c.name;
      EXPECT_EQ(onFile.message, held.message) << c.name;
      EXPECT_EQ(onFile.message.empty(), c.limit == SORTED_STREAM_LIMIT) << c.name;
      EXPECT_EQ(onFile.entryCount, held.entryCount) << c.name;
      EXPECT_EQ(onFile.madeUnique, held.madeUnique) << c.name;
    }
  }
  EXPECT_NE(SortKeeping(std::end(cases)[-1].body, false, true, std::end(cases)[-1].limit)
                .message.find("copies of the headword \"bank\""),
            std::string::npos);
  // The held sort against the model, so that sameness means rightness.
  const std::vector<std::string> lines = {"Big", a, "big", "short", "big", b, "zz", "y"};
  EXPECT_TRUE(SortKeeping(Join(lines), true, true).stream ==
              testing::PlainSortedStream(lines, true));
}

// Changes the source file when the sort starts ordering, after it was read.
class ChangeWhenOrdering : public ProgressSink {
 public:
  ChangeWhenOrdering(std::function<void()> change) : change(std::move(change)) {}
  void Report(ProgressStep step, std::uint64_t, std::uint64_t) override {
    if (step == ProgressStep::OrderingEntries) {
      change();
    }
  }

 private:
  std::function<void()> change;
};

// A definition left on the source that no longer reads as it did is refused, not copied.
TEST(SortEntries, ADefinitionLeftOnAChangedSourceIsRefused) {
  const std::string definition(3 * RecordReader::DEFINITION_ON_FILE_BYTES, 'd');
  const std::string body = "a\nb\nbig\n" + definition + "\nz\ny\n";
  const std::uint64_t at = body.find('d') + definition.size() / 2;
  const struct {
    std::string name;
    std::function<void(int descriptor)> change;
  } cases[] = {
      {"cut short", [&](int descriptor) { ASSERT_EQ(ftruncate(descriptor, at), 0); }},
      {"a line end written into it",
       [&](int descriptor) { ASSERT_EQ(pwrite(descriptor, "\n", 1, at), 1); }},
      {"0xFF written into it",
       [&](int descriptor) { ASSERT_EQ(pwrite(descriptor, "\xFF", 1, at), 1); }},
  };
  for (const auto& c : cases) {
    StdioFile source = testing::ScratchWith(body);
    StdioFile sorted = StdioFile::CreateScratch();
    LineReader lines(source);
    ChangeWhenOrdering sink([&] { c.change(source.Descriptor()); });
    try {
      SortEntries(lines, sorted, false, SORTED_STREAM_LIMIT, sink, &source);
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "a scratch file changed while it was read: a long definition no longer reads as "
                "it did")
          << c.name;
    }
  }
}

// A source that never ends, fed through a pipe by a child process: the sort must refuse it
// while reading, and the child's count of bytes written shows how far it was read.
struct EndlessResult {
  std::string message;
  std::uint64_t written = 0;
};

EndlessResult SortEndless(const std::string& start, const std::string& repeated,
                          std::uint64_t limit) {
  int data[2];
  int report[2];
  EndlessResult result;
  if (pipe(data) != 0 || pipe(report) != 0)
    return result;
  const pid_t writer = fork();
  if (writer == 0) {
    signal(SIGPIPE, SIG_IGN);
    close(data[0]);
    close(report[0]);
    std::string block;
    while (block.size() < 65536)
      block += repeated;
    std::uint64_t written = 0;
    ssize_t now = start.empty() ? 0 : write(data[1], start.data(), start.size());
    while (now >= 0 && written < (std::uint64_t{1} << 34)) {
      written += static_cast<std::uint64_t>(now);
      now = write(data[1], block.data(), block.size());
      if (now == 0)
        break;
    }
    [[maybe_unused]] const ssize_t told = write(report[1], &written, sizeof written);
    _exit(0);
  }
  close(data[1]);
  close(report[1]);
  {
    StdioFile source = StdioFile::Adopt(fdopen(data[0], "rb"), "a pipe");
    StdioFile sorted = StdioFile::CreateScratch();
    LineReader lines(source);
    try {
      SortEntries(lines, sorted, false, limit);
    } catch (const RunFailure& failure) {
      result.message = failure.what();
    }
  }  // closes the pipe: the writer's next write fails
  [[maybe_unused]] const ssize_t got = read(report[0], &result.written, sizeof result.written);
  close(report[0]);
  waitpid(writer, nullptr, 0);
  return result;
}

// One headword repeated without end carries n*n/2 spaces after n copies: counted while
// reading, it is refused within a few hundred kilobytes, not when the input ends.
TEST(SortEntries, EndlessCopiesOfAHeadwordAreRefusedWhileReading) {
  const std::pair<const char*, const char*> cases[] = {
      {"y\n", "one line repeated"},
      {"bank\nd\ncow\nd\n", "two words taking turns"},
  };
  for (const auto& [repeated, name] : cases) {
    const EndlessResult result = SortEndless("", repeated, std::uint64_t{1} << 31);
    EXPECT_NE(result.message.find("spaces appended to repeated headwords"), std::string::npos)
        << name << ": " << result.message;
    EXPECT_LT(result.written, std::uint64_t{4} << 20) << name;
  }
}

// A line that never ends is refused once it passes the limit, whether its pair would be kept
// or dropped (a line of 0x00 bytes).
TEST(SortEntries, AnEndlessLineIsRefusedOncePastTheLimit) {
  const std::uint64_t limit = std::uint64_t{8} << 20;
  for (const auto& [start, repeated] : {std::pair<std::string, std::string>{"hw\n", "a"},
                                        {"hw\n", std::string(1, '\0')},
                                        {"", "a"}}) {
    const EndlessResult result = SortEndless(start, repeated, limit);
    EXPECT_NE(result.message.find("limit of " + std::to_string(limit)), std::string::npos)
        << result.message;
    EXPECT_LT(result.written, 4 * limit);
  }
}

}  // namespace
}  // namespace quillory
