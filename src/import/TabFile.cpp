// Tab files: one entry a line, the headword, a TAB, the definition. Definitions keep their
// escapes `\n`, `\t`, `\\`, which mean what they mean in a dictionary; headwords are looked up
// as stored, so theirs are resolved. Lines end as in a source: LF, CR LF, and a byte 0x1A ends
// the file, so that a tab file and the source with the same entries compile alike.
#include <string>
#include <utility>

#include "import/Importer.h"
#include "io/LineReader.h"
#include "io/RunFailure.h"
#include "job/HeaderText.h"

namespace quillory {
namespace {

// `\\`, `\t` and `\n` resolved; any other backslash stays as it is.
std::string Unescaped(std::string_view headword) {
  std::string out;
  out.reserve(headword.size());
  for (std::size_t i = 0; i < headword.size(); ++i) {
    if (headword[i] == '\\' && i + 1 < headword.size()) {
      const char next = headword[i + 1];
      if (next == '\\' || next == 't' || next == 'n') {
        out += next == '\\' ? '\\' : next == 't' ? '\t' : '\n';
        ++i;
        continue;
      }
    }
    out += headword[i];
  }
  return out;
}

class TabImporter final : public Importer {
 public:
  TabImporter(const std::string& path, const std::string& title) : file(path) {
    header.title = title;
    std::optional<StdioFile> opened = StdioFile::OpenForReading(path);
    if (!opened) {
      throw RunFailure("cannot open " + path);  // InputFile opened it a moment ago
    }
    stream.emplace(std::move(*opened));
  }

  const ImportHeader& Header() const override { return header; }
  std::vector<int> InputDescriptors() const override { return {file.Descriptor()}; }

  void WriteEntries(SourceWriter& writer) override {
    LineReader reader(*stream);
    std::string line;
    bool firstLine = true;
    while (!reader.AtEnd()) {
      reader.ReadLine(line);
      const std::uint64_t number = reader.LinesEnded() + (reader.AtEnd() ? 1 : 0);
      if (std::exchange(firstLine, false) && HasUtf8Bom(line)) {
        line.erase(0, 3);  // a mark of the encoding, no part of the first headword
      }
      if (line.empty()) {
        continue;
      }
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) {
        ThrowDamageOnLine(file.Path(), "a line without a TAB between headword and definition",
                          number);
      }
      writer.Add(Unescaped(std::string_view(line).substr(0, tab)),
                 std::string_view(line).substr(tab + 1), false, number);
    }
  }

 private:
  InputFile file;
  ImportHeader header;
  std::optional<StdioFile> stream;
};

}  // namespace

std::unique_ptr<Importer> OpenTabFile(const std::string& path, const std::string& title) {
  return std::make_unique<TabImporter>(path, title);
}

}  // namespace quillory
