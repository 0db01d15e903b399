// Random access into .dict and .dict.dz text, the latter made by Debian's dictzip.
#include <gtest/gtest.h>

#include <random>

#include "import/DictData.h"
#include "import/ImportSupport.h"
#include "io/RunFailure.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using testing::Quoted;
using testing::ReadFileBytes;
using testing::Shell;
using testing::TemporaryFolder;

// Text of `bytes` bytes that compresses as a dictionary does: words, lines, some repetition.
std::string DictionaryText(std::size_t bytes, unsigned seed) {
  // The seed alone decides the text, so a failure can be repeated.
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) {
    const int length = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < length; ++i) {
      text += static_cast<char>('a' + random() % 26);
    }
    text += random() % 12 == 0 ? '\n' : ' ';
  }
  // The last word can overshoot by up to nine bytes; cutting it gives the exact size that the
  // tests compute with.
  text.resize(bytes);
  return text;
}

// The plain file and its dictzip'd copy, side by side.
struct Pair {
  std::string plain;
  std::string packed;
};

Pair MakeFiles(const TemporaryFolder& folder, const std::string& text) {
  const std::string plain = folder.WriteFile("words.dict", text);
  const std::string copy = folder.WriteFile("packed.dict", text);
  // dictzip replaces the file it packs, as gzip does, so it gets a copy of its own and the plain
  // file stays for comparison. This is EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(Shell("dictzip " + Quoted(copy)));
  return {plain, copy + ".dz"};
}

// An empty result means that nothing was thrown, so comparing with a message also fails when the
// call succeeds. Exceptions other than RunFailure pass through and fail the test.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunFailure& error) {
    return error.what();
  }
  return "";
}

TEST(DictData, AnyStretchOfAPackedFileReadsAsThePlainOne) {
  const TemporaryFolder folder;
  // Several of dictzip's chunks (some 58 kB each), the last one short.
  const std::string text = DictionaryText(400'000 + 123, 1);
  const Pair files = MakeFiles(folder, text);
  DictData plain = DictData::Open(files.plain);
  DictData packed = DictData::Open(files.packed);
  EXPECT_FALSE(plain.Compressed());
  EXPECT_TRUE(packed.Compressed());
  EXPECT_EQ(plain.Size(), text.size());
  EXPECT_EQ(packed.Size(), text.size());
  std::mt19937 random(2);
  std::string fromPlain;
  std::string fromPacked;
  // Random stretches, stretches across chunk edges and the very ends.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches = {
      {0, 0}, {0, 1}, {text.size() - 1, 1}, {text.size(), 0}, {0, text.size()}};
  for (int i = 0; i < 200; ++i) {
    // The offset is always below the size, so the divisor below is at least 1. Lengths of up to
    // 150,000 bytes can run over several chunks.
    const std::uint64_t offset = random() % text.size();
    stretches.emplace_back(offset,
                           random() % std::min<std::uint64_t>(text.size() - offset, 150'000));
  }
  for (const auto& [offset, length] : stretches) {
    // Both strings are used again for each stretch, so Read has to replace what they hold, not
    // append to it.
    plain.Read(offset, length, fromPlain, "test");
    packed.Read(offset, length, fromPacked, "test");
    ASSERT_EQ(fromPlain, text.substr(offset, length)) << offset << "+" << length;
    ASSERT_EQ(fromPacked, fromPlain) << offset << "+" << length;
  }
}

TEST(DictData, AStretchPastTheEndIsRefusedWithTheEntryThatAskedForIt) {
  const TemporaryFolder folder;
  const std::string text = DictionaryText(1000, 3);
  const Pair files = MakeFiles(folder, text);
  for (const std::string& path : {files.plain, files.packed}) {
    DictData data = DictData::Open(path);
    std::string out;
    // Length 0 is refused at 1001 although it is allowed at the very end. The last two pairs
    // overflow 64 bits when added, 1 + UINT64_MAX to 0 and UINT64_MAX + 2 to 1, so a check of the
    // plain sum against the size would let them through.
    for (const auto& [offset, length] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {1000, 1}, {999, 2}, {1001, 0}, {1, UINT64_MAX}, {UINT64_MAX, 2}}) {
      // The init captures are there because C++17 does not let a lambda capture structured
      // bindings directly.
      EXPECT_EQ(ErrorOf([&, offset = offset, length = length] {
                  data.Read(offset, length, out, "words.idx: entry 7");
                }),
                "words.idx: entry 7: the text at " + std::to_string(offset) + " of length " +
                    std::to_string(length) + " runs past the end of " + path + " (1000 bytes)");
    }
  }
}

TEST(DictData, DamagedPackedFilesAreRefusedWithTheirBytePosition) {
  const std::string text = DictionaryText(200'000, 4);
  const struct {
    const char* name;
    // Takes the bytes of a sound packed file and returns the damaged ones.
    std::function<std::string(const std::string&)> damage;
    std::string message;  // the part after "PATH: "
  } cases[] = {
      {"cut short", [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 100); },
       "the file ends inside its compressed chunks (at byte "},
      {"not gzip", [](const std::string& bytes) { return "PK" + bytes.substr(2); },
       "not a gzip file (at byte 0)"},
      {"length in the trailer changed",
       [](const std::string& bytes) {
         std::string changed = bytes;
         // The gzip trailer ends with the length in four bytes, lowest first, so this flips a bit
         // worth 65,536: 200,000 becomes 134,464.
         changed[changed.size() - 2] ^= 1;
         return changed;
       },
       "the chunks inflate to 200000 bytes, which the length in the gzip trailer does not match "
       "(at byte "},
      {"header only", [](const std::string& bytes) { return bytes.substr(0, 8); },
       "the file ends inside its gzip header (at byte 8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryFolder folder;
    const Pair files = MakeFiles(folder, text);
    const std::string damaged =
        folder.WriteFile("damaged.dict.dz", c.damage(ReadFileBytes(files.packed)));
    // rfind from position 0 tests for a prefix. Most messages stop at "(at byte " because the
    // position depends on how well the text was packed.
    EXPECT_EQ(ErrorOf([&] { DictData::Open(damaged); }).rfind(damaged + ": " + c.message, 0), 0u)
        << ErrorOf([&] { DictData::Open(damaged); });
  }
}

TEST(DictData, ACorruptChunkIsRefusedWhenReadAndNamedWithItsStart) {
  const TemporaryFolder folder;
  const std::string text = DictionaryText(200'000, 5);
  const Pair files = MakeFiles(folder, text);
  std::string bytes = ReadFileBytes(files.packed);
  // The middle of the file lies inside one of the first chunks, never the last.
  for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) {
    bytes[i] = static_cast<char>(0xFF);
  }
  const std::string damaged = folder.WriteFile("damaged.dict.dz", bytes);
  // Opening stands outside ErrorOf on purpose: it must succeed, so that the damage first shows in
  // Read.
  DictData data = DictData::Open(damaged);  // the last chunk is sound
  std::string out;
  const std::string error = ErrorOf([&] { data.Read(0, text.size(), out, "test"); });
  EXPECT_EQ(error.rfind(damaged + ": dictzip chunk ", 0), 0u) << error;
  EXPECT_NE(error.find(" does not inflate ("), std::string::npos) << error;
  const std::size_t at = error.find("(at byte ");
  ASSERT_NE(at, std::string::npos);
  // "(at byte " has nine characters, and stoull stops at the bracket after the digits.
  const std::uint64_t byte = std::stoull(error.substr(at + 9));
  // The position is that of the chunk's start, so it cannot lie after the first damaged byte, and
  // it is above 0 because the gzip header comes before the chunks.
  EXPECT_LE(byte, bytes.size() / 3);
  EXPECT_GT(byte, 0u);
}

TEST(DictData, APlainGzipFileIsRefusedForItsMissingChunkTable) {
  const TemporaryFolder folder;
  const std::string plain = folder.WriteFile("words.dict", DictionaryText(5000, 6));
  // With -n gzip stores no name, and it never writes the extra field in which dictzip keeps its
  // table. The flags that would announce that field are byte 3 of the header, the position in the
  // message.
  ASSERT_TRUE(Shell("gzip -n -S .dz " + Quoted(plain)));
  EXPECT_EQ(ErrorOf([&] { DictData::Open(plain + ".dz"); }),
            plain +
                ".dz: a gzip file without the dictzip chunk table, which random access needs "
                "(unpack it with gzip -d, or pack it with dictzip) (at byte 3)");
}

}  // namespace
}  // namespace quillory
