// The public reader as a program embedding it sees it: what stays valid for how long, entries
// streamed in bounded pieces, what a lookup does not decode, files that are not dictionaries
// refused after their first bytes, and every file operation failed in turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "reader/support/EveryAccess.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TestDictionary.h"
#include "support/TemporaryFolder.h"
#include "sysfile/FaultSeam.h"

namespace quillory {
namespace {

using reader::testing::Access;
using reader::testing::Bytes;
using reader::testing::EveryAccess;

Bytes Words(std::vector<Entry> entries, std::string title = "Words") {
  reader::testing::DictionaryPlan plan;
  plan.title = std::move(title);
  plan.description = "For the reader's own tests";
  plan.entries = reader::testing::CompilerOrder(entries, false);
  return reader::testing::BuildDictionary(plan);
}

TEST(ReaderLifetimes, InfoAndViewsStayValidWhileTheDictionaryLivesEvenMoved) {
  const EveryAccess file(Words({{"bank", "river"}, {"cat", "meow"}}, "Lifetimes"));
  for (const Access access : reader::testing::EVERY_ACCESS) {
    auto opened = file.Open(access);
    ASSERT_TRUE(opened.Ok());
    const std::string_view title = opened.Value().Info().title;
    const DictionaryInfo* info = &opened.Value().Info();
    std::vector<Dictionary> owners;
    owners.push_back(std::move(opened).Value());
    for (int i = 0; i < 20; ++i) {  // the vector reallocates: the Dictionary moves each time
      owners.push_back(Dictionary::FromBytes({}).Value());
    }
    const Dictionary& moved = owners.front();
    EXPECT_EQ(&moved.Info(), info);
    EXPECT_EQ(title, "Lifetimes");  // read through the view taken before the moves

    std::string buffer;
    auto view = moved.ReadEntry(1, buffer);
    ASSERT_TRUE(view.Ok());
    const Entry copy = moved.ReadEntry(0).Value();
    EXPECT_EQ(view.Value().headword, "cat");
    EXPECT_EQ(view.Value().definition, "meow");
    EXPECT_EQ(view.Value().headword.data(), buffer.data()) << "the view lies in the buffer";
    owners.clear();  // the copy outlives the dictionary; the view lives in the caller's buffer
    EXPECT_EQ(copy.headword, "bank");
    EXPECT_EQ(copy.definition, "river");
    EXPECT_EQ(view.Value().definition, "meow");
  }
}

TEST(ReaderLifetimes, BytesInPlaceAreReadNotCopied) {
  const Bytes bytes = Words({{"a", "b"}});
  auto dictionary = Dictionary::FromBytes(bytes);
  ASSERT_TRUE(dictionary.Ok());
  EXPECT_TRUE(dictionary.Value().InMemory());
  EXPECT_EQ(dictionary.Value().Info().fileSize, bytes.size());
  EXPECT_EQ(dictionary.Value().ReadEntry(0).Value().definition, "b");
}

// Records the pieces a stream hands over.
class Pieces : public EntrySink {
 public:
  explicit Pieces(std::size_t stopAfter = SIZE_MAX) : stopAfter(stopAfter) {}
  bool Write(EntryPart part, std::string_view piece) override {
    EXPECT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), STREAM_PIECE_BYTES);
    EXPECT_FALSE(part == EntryPart::Headword && !definition.empty()) << "headword first";
    (part == EntryPart::Headword ? headword : definition).append(piece);
    return ++count < stopAfter;
  }
  std::string headword;
  std::string definition;
  std::size_t count = 0;
  std::size_t stopAfter;
};

TEST(ReaderStreaming, LongEntriesComeInBoundedPiecesHeadwordFirst) {
  std::string longDefinition;
  for (int i = 0; longDefinition.size() < 5 * STREAM_PIECE_BYTES + 123; ++i) {
    longDefinition += "word" + std::to_string(i) + ' ';
  }
  const std::string longHeadword(3 * STREAM_PIECE_BYTES, 'h');
  const EveryAccess file(Words({{"a", longDefinition}, {longHeadword, "short"}, {"z", "z"}}));
  for (const Access access : reader::testing::EVERY_ACCESS) {
    auto opened = file.Open(access);
    ASSERT_TRUE(opened.Ok());
    const Dictionary& dictionary = opened.Value();
    for (std::uint32_t index = 0; index < 3; ++index) {
      Pieces pieces;
      auto streamed = dictionary.StreamEntry(index, pieces);
      ASSERT_TRUE(streamed.Ok()) << streamed.Error().Describe();
      const Entry whole = dictionary.ReadEntry(index).Value();
      EXPECT_EQ(pieces.headword, whole.headword);
      EXPECT_EQ(pieces.definition, whole.definition);
      EXPECT_EQ(streamed.Value().headwordBytes, whole.headword.size());
      EXPECT_EQ(streamed.Value().definitionBytes, whole.definition.size());
      EXPECT_FALSE(streamed.Value().stopped);
      // Through a cursor, in steps that cross pieces of the coded bytes read with pread.
      auto cursor = dictionary.Cursor(index);
      ASSERT_TRUE(cursor.Ok());
      std::string parts[2];
      std::string piece;
      Result<std::size_t> next = std::size_t{0};
      while ((next = cursor.Value().Next(piece, 5000)).Ok() && next.Value() > 0) {
        parts[cursor.Value().Part() == EntryPart::Headword ? 0 : 1] += piece;
        piece.clear();
      }
      ASSERT_TRUE(next.Ok()) << next.Error().Describe();
      EXPECT_EQ(parts[0], whole.headword);
      EXPECT_TRUE(parts[1] == whole.definition) << "entry " << index;
    }
    EXPECT_FALSE(dictionary.Cursor(3).Ok()) << "no entry 3";
    EXPECT_EQ(dictionary.ReadEntry(0).Value().definition, longDefinition);
    EXPECT_EQ(dictionary.ReadHeadword(1).Value(), longHeadword);
    EXPECT_EQ(dictionary.Find(longHeadword).Value().size(), 1u);

    Pieces stopping(2);
    auto stopped = dictionary.StreamEntry(0, stopping);
    ASSERT_TRUE(stopped.Ok());
    EXPECT_TRUE(stopped.Value().stopped);
    EXPECT_EQ(stopping.count, 2u);
    EXPECT_LT(stopping.definition.size(), longDefinition.size());
  }
}

TEST(ReaderIteration, ForEachVisitsInOrderAndStopsWhenAsked) {
  const Bytes bytes = Words({{"c", "3"}, {"a", "1"}, {"b", "2"}});
  auto dictionary = Dictionary::FromBytes(bytes);
  ASSERT_TRUE(dictionary.Ok());
  std::string seen;
  auto all = dictionary.Value().ForEach(dictionary.Value().All(), [&](std::uint32_t, EntryView e) {
    seen += std::string(e.headword) + "=" + std::string(e.definition) + ";";
    return true;
  });
  ASSERT_TRUE(all.Ok());
  EXPECT_EQ(all.Value(), 3u);
  EXPECT_EQ(seen, "a=1;b=2;c=3;");
  auto first = dictionary.Value().ForEach({1, 3}, [](std::uint32_t, EntryView) { return false; });
  EXPECT_EQ(first.Value(), 1u);
  EXPECT_EQ(dictionary.Value().ReadEntry(3).Error().kind, ErrorKind::OutOfRange);
  EXPECT_EQ(dictionary.Value().ReadHeadword(7).Error().kind, ErrorKind::OutOfRange);
}

// A lookup decodes the headwords it probes and nothing after them: every other entry's
// definition is damaged here (nonzero fill after its end), and the lookups still answer.
TEST(ReaderLookups, DecodeOnlyTheHeadwordsTheyProbe) {
  std::vector<Entry> entries;
  for (char c = 'a'; c <= 'z'; ++c)
    entries.push_back({std::string(3, c), "definition of " + std::string(1, c)});
  const auto book = reader::testing::MakeCodeBook(
      [&] {
        std::vector<std::string> streams;
        for (const Entry& e : entries)
          streams.push_back(reader::testing::EntryStream(e));
        return streams;
      }(),
      reader::testing::TreeShape::Huffman);
  std::vector<Bytes> blobs;
  for (const Entry& entry : entries) {
    Bytes blob = reader::testing::EncodeStream(book, reader::testing::EntryStream(entry));
    if (entry.headword != "mmm")
      blob.push_back(0x01);  // a byte after the end: damaged
    blobs.push_back(blob);
  }
  const Bytes file = reader::testing::AssembleFile("T", "D", 0, book, blobs);
  auto dictionary = Dictionary::FromBytes(file);
  ASSERT_TRUE(dictionary.Ok());
  auto found = dictionary.Value().Find("mmm");
  ASSERT_TRUE(found.Ok()) << found.Error().Describe();
  ASSERT_EQ(found.Value().size(), 1u);
  EXPECT_EQ(dictionary.Value().ReadEntry(found.Value()[0].index).Value().definition,
            "definition of m");
  EXPECT_TRUE(dictionary.Value().Find("abc").Value().empty());
  EXPECT_EQ(dictionary.Value().FindPrefix("q").Value().Size(), 1u);
  // Reading a damaged one whole says so.
  EXPECT_EQ(dictionary.Value().ReadEntry(0).Error().kind, ErrorKind::DamagedEntry);
  EXPECT_EQ(dictionary.Value().Verify().Error().kind, ErrorKind::DamagedEntry);
}

TEST(ReaderOpen, RefusesWhatIsNotADictionaryAfterItsFirstBytes) {
  // An endless device: the header is all that is read.
  auto zero = Dictionary::Open("/dev/zero");
  ASSERT_FALSE(zero.Ok());
  EXPECT_EQ(zero.Error().kind, ErrorKind::NotADictionary);
  EXPECT_EQ(zero.Error().position, 1u);

  // A large file, sparse so it costs no disk: refused from its first bytes, whatever the access.
  const testing::TemporaryFolder folder;
  const std::string large = folder.Path("large.dql").string();
  const int descriptor = open(large.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(ftruncate(descriptor, off_t{1} << 30), 0);
  close(descriptor);
  for (const FileAccess access : {FileAccess::Automatic, FileAccess::Map, FileAccess::Pread}) {
    auto opened = Dictionary::Open(large, access);
    ASSERT_FALSE(opened.Ok());
    EXPECT_EQ(opened.Error().kind, ErrorKind::NotADictionary);
  }
  auto missing = Dictionary::Open(folder.Path("missing.dql").string());
  ASSERT_FALSE(missing.Ok());
  EXPECT_EQ(missing.Error().kind, ErrorKind::System);
  EXPECT_EQ(missing.Error().Describe(), "cannot open: No such file or directory");
}

// A pipe has no size to map: its bytes are read once into memory, after its header passed.
TEST(ReaderOpen, ReadsADictionaryFromAPipe) {
  const Bytes bytes = Words({{"bank", "river"}, {"cat", "meow"}});
  const testing::TemporaryFolder folder;
  const std::string pipe = folder.Path("pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const bool dictionary : {true, false}) {
    std::thread writer([&] {
      const int out = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
      if (dictionary) {
        EXPECT_EQ(write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      } else {
        const std::string text = "This is a text file, not a dictionary at all.";
        (void)!write(out, text.data(), text.size());
      }
      close(out);
    });
    auto opened = Dictionary::Open(pipe);
    writer.join();
    if (dictionary) {
      ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
      EXPECT_TRUE(opened.Value().InMemory());
      EXPECT_EQ(opened.Value().Find("cat").Value().size(), 1u);
    } else {
      ASSERT_FALSE(opened.Ok());
      EXPECT_EQ(opened.Error().kind, ErrorKind::NotADictionary);
    }
  }
}

// Each read of a pipe's bytes failed in turn is an error naming the reason.
TEST(ReaderOpen, AFailedReadOfAPipeIsAnError) {
  const Bytes bytes = Words({{"bank", "river"}});
  const testing::TemporaryFolder folder;
  const std::string pipe = folder.Path("pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The writer may find the reader gone: that must end its write, not the test.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (const std::uint64_t call : {3u, 4u}) {  // open and fstat come first, then the reads
    std::thread writer([&] {
      const int out = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
      (void)!write(out, bytes.data(), bytes.size());
      close(out);
    });
    faults::ReaderFileCalls().FailCall(call, EIO);
    auto opened = Dictionary::Open(pipe);
    const bool fired = faults::ReaderFileCalls().Fired();
    faults::ReaderFileCalls().Disarm();
    writer.join();
    EXPECT_TRUE(fired) << "call " << call;
    ASSERT_FALSE(opened.Ok()) << "call " << call;
    EXPECT_EQ(opened.Error().kind, ErrorKind::System);
    EXPECT_EQ(opened.Error().message, "cannot read: Input/output error");
  }
  std::signal(SIGPIPE, previous);
}

// Everything a program asks of one opened file, as text, to compare runs.
std::string Answers(const Dictionary& dictionary) {
  std::string answers = dictionary.Info().title + ";";
  for (const char* word : {"bank", "cat", "dog"}) {
    auto found = dictionary.Find(word);
    if (!found.Ok())
      return "error: " + found.Error().Describe();
    for (const Match& match : found.Value()) {
      auto entry = dictionary.ReadEntry(match.index);
      if (!entry.Ok())
        return "error: " + entry.Error().Describe();
      answers += entry.Value().headword + "=" + entry.Value().definition + ";";
    }
  }
  auto verified = dictionary.Verify();
  if (!verified.Ok())
    return "error: " + verified.Error().Describe();
  return answers + std::to_string(verified.Value().entryCount);
}

std::string Session(const std::string& path, FileAccess access) {
  auto opened = Dictionary::Open(path, access);
  if (!opened.Ok())
    return "error: " + opened.Error().Describe();
  return Answers(opened.Value());
}

TEST(ReaderOpen, EveryFileOperationFailedInTurnIsAnErrorOrChangesNothing) {
  const EveryAccess file(Words({{"bank", "river"}, {"bank", "money"}, {"cat", "meow"}}));
  for (const FileAccess access : {FileAccess::Automatic, FileAccess::Map, FileAccess::Pread}) {
    const std::string expected = Session(file.Path(), access);
    ASSERT_EQ(expected, "Words;bank=river;bank =money;cat=meow;3");
    std::uint64_t call = 1;
    for (;; ++call) {
      faults::ReaderFileCalls().FailCall(call, EIO);
      const std::string got = Session(file.Path(), access);
      const bool fired = faults::ReaderFileCalls().Fired();
      faults::ReaderFileCalls().Disarm();
      if (!fired) {
        EXPECT_EQ(got, expected);
        break;
      }
      // Advice the system may ignore changes nothing when it fails; every other call is an
      // error saying what could not be done, or (mapping) a fall back to pread.
      if (got != expected) {
        EXPECT_EQ(got.rfind("error: ", 0), 0u) << "call " << call << ": " << got;
        EXPECT_NE(got.find("cannot "), std::string::npos) << "call " << call << ": " << got;
        EXPECT_NE(got.find("Input/output error"), std::string::npos) << got;
      }
    }
    EXPECT_GT(call, access == FileAccess::Pread ? 6u : 3u) << "the run makes file operations";
  }
}

// Mapped() maps the file the dictionary holds open, so it answers once the path is gone; each
// of its file operations failed in turn is an error (or, advice, changes nothing) and leaves
// the dictionary read with pread answering as before.
TEST(ReaderMapped, MapsTheOpenFileAndAFailureLeavesTheDictionaryAsItWas) {
  const Bytes bytes = Words({{"bank", "river"}, {"bank", "money"}, {"cat", "meow"}});
  const testing::TemporaryFolder folder;
  const std::string path =
      folder.WriteFile("words.dql", {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  auto read = Dictionary::Open(path, FileAccess::Pread);
  ASSERT_TRUE(read.Ok()) << read.Error().Describe();
  ASSERT_FALSE(read.Value().InMemory());
  ASSERT_EQ(std::remove(path.c_str()), 0);
  const std::string expected = "Words;bank=river;bank =money;cat=meow;3";
  ASSERT_EQ(Answers(read.Value()), expected);
  std::uint64_t call = 1;
  for (;; ++call) {
    faults::ReaderFileCalls().FailCall(call, EIO);
    auto mapped = read.Value().Mapped();
    const bool fired = faults::ReaderFileCalls().Fired();
    faults::ReaderFileCalls().Disarm();
    if (mapped.Ok()) {
      EXPECT_TRUE(mapped.Value().InMemory());
      EXPECT_EQ(Answers(mapped.Value()), expected) << "call " << call;
    } else {
      EXPECT_TRUE(fired);
      EXPECT_EQ(mapped.Error().Describe(), "cannot map: Input/output error") << "call " << call;
    }
    EXPECT_EQ(Answers(read.Value()), expected) << "call " << call;
    if (!fired)
      break;
  }
  EXPECT_GT(call, 1u) << "mapping makes a file operation";

  // The empty dictionary has no bytes to map: it is in memory already.
  const std::string empty = folder.WriteFile("empty.dql", "");
  auto none = Dictionary::Open(empty, FileAccess::Pread);
  ASSERT_TRUE(none.Ok());
  auto noneMapped = none.Value().Mapped();
  ASSERT_TRUE(noneMapped.Ok()) << noneMapped.Error().Describe();
  EXPECT_EQ(noneMapped.Value().EntryCount(), 0u);
}

}  // namespace
}  // namespace quillory
