// An entry far larger than its packed file, and a database field far larger than what the
// header keeps, cost an import no more memory than a piece of them: each import runs in a
// child whose address space may grow by a fraction of the entry.
#include <gtest/gtest.h>

#include "import/ImportSupport.h"
#include "import/Importer.h"
#include "io/RunFailure.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using namespace testing;

constexpr std::size_t ENTRY_BYTES = std::size_t{64} << 20;
constexpr std::size_t HEADROOM = std::size_t{24} << 20;

std::string BigEndian32(std::uint64_t value) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += static_cast<char>(value >> (8 * i));
  }
  return out;
}

// NAME.dict.dz: ENTRY_BYTES of marked-up text packed by dictzip, and its first line.
void MakePackedText(const TemporaryFolder& folder, const std::string& name) {
  const std::string path = folder.Path(name + ".dict").string();
  ASSERT_TRUE(Shell("yes '<b>word</b> &amp; text' | head -c " + std::to_string(ENTRY_BYTES) +
                    " > " + Quoted(path) + " && dictzip " + Quoted(path)));
}

TEST(LargeEntryImport, AnEntryOrAFieldOfAnySizeCostsAPieceOfItsMemory) {
  if (!ADDRESS_SPACE_CAN_BE_LIMITED) {
    GTEST_SKIP() << "a sanitizer reserves the address space a bound would need";
  }
  const TemporaryFolder folder;
  for (const std::string type : {"m", "h"}) {
    MakePackedText(folder, "sd" + type);
    folder.WriteFile("sd" + type + ".idx",
                     std::string("big") + '\0' + BigEndian32(0) + BigEndian32(ENTRY_BYTES));
    folder.WriteFile("sd" + type + ".ifo",
                     "StarDict's dict ifo file\nversion=2.4.2\nwordcount=1\nidxfilesize=12\n"
                     "sametypesequence=" +
                         type + "\n");
  }
  MakePackedText(folder, "db");
  folder.WriteFile("db.index", "00-database-info\tA\t" + DictdNumber(ENTRY_BYTES) + "\nbig\tA\t" +
                                   DictdNumber(ENTRY_BYTES) + "\n");
  const struct {
    std::string stem;
    InputFormat format;
    std::string begins;  // the definition's first bytes
  } cases[] = {
      {"sdm", InputFormat::STARDICT, "<b>word</b> &amp; text\\n<b>word"},
      {"sdh", InputFormat::STARDICT, "word & text word & text"},
      {"db", InputFormat::DICTD, "<b>word</b> &amp; text\\n<b>word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    const std::string stem = folder.Path(c.stem).string();
    const ToolRun run = RunWithLimitedMemory(HEADROOM, [&](std::ostream& errors) {
      try {
        const std::unique_ptr<Importer> importer =
            c.format == InputFormat::STARDICT ? OpenStarDict(stem, {}) : OpenDictd(stem, {});
        StdioFile scratch = StdioFile::CreateScratch();
        SourceWriter writer(scratch, importer->Header().title, importer->Header().description);
        importer->WriteEntries(writer);
        if (c.format == InputFormat::DICTD)
          importer->WriteInformation(writer);  // the info field whole, streamed as the entries
        writer.Finish();
        scratch.Flush();
        scratch.Rewind();
        std::string start(256 * 1024, '\0');
        start.resize(scratch.Read({reinterpret_cast<std::uint8_t*>(start.data()), start.size()}));
        errors << writer.Counts().entries << ' ' << scratch.RegularFileSize().value_or(0) << '\n'
               << start;
        return 0;
      } catch (const RunFailure& failure) {
        errors << failure.what();
      } catch (const std::bad_alloc&) {
        errors << "out of memory";
      }
      return 1;
    });
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::size_t firstEnd = run.errors.find('\n');
    const std::uint64_t size = std::stoull(run.errors.substr(run.errors.find(' ') + 1));
    const bool dictd = c.format == InputFormat::DICTD;
    EXPECT_EQ(run.errors.substr(0, run.errors.find(' ')), dictd ? "2" : "1");
    EXPECT_GT(size, dictd ? 2 * ENTRY_BYTES : ENTRY_BYTES / 2);  // the entries came through whole
    const std::string source = run.errors.substr(firstEnd + 1);
    const std::size_t headword = source.find("\nbig\n");
    ASSERT_NE(headword, std::string::npos) << source.substr(0, 300);
    EXPECT_EQ(source.substr(headword + 5, c.begins.size()), c.begins);
    if (c.format == InputFormat::DICTD) {
      // The description is what the field begins with, no more than was read of it.
      const std::size_t titleEnd = source.find('\n');
      const std::string description = source.substr(titleEnd + 1, headword - titleEnd - 1);
      EXPECT_EQ(description.rfind("<b>word</b> &amp; text\\n", 0), 0u);
      EXPECT_LE(description.size(), 1023u);  // cut to what the header holds
    }
  }
}

}  // namespace
}  // namespace quillory
