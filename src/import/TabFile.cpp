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

  // Each line read in pieces: the headword, up to the TAB, is held; the definition after it goes
  // on to the writer as it comes, so that a line of any length is read in the buffer's memory.
  void WriteEntries(SourceWriter& writer) override {
    LineReader reader(*stream);
    std::string headword;
    bool firstLine = true;
    while (!reader.AtEnd()) {
      const std::uint64_t number = reader.LinesEnded() + 1;
      const bool first = std::exchange(firstLine, false);
      headword.clear();
      bool begun = false;  // the TAB was found: the entry is with the writer
      const auto dropMark = [&] {
        if (first && HasUtf8Bom(headword)) {
          headword.erase(0, 3);  // a mark of the encoding, no part of the first headword
        }
      };
      reader.ReadLineInPieces([&](std::string_view piece) {
        if (begun) {
          writer.Append(piece);
          return;
        }
        const std::size_t tab = piece.find('\t');
        headword.append(piece.substr(0, tab));
        if (tab == std::string_view::npos) {
          return;
        }
        dropMark();
        writer.Begin(Unescaped(headword), false, number);
        begun = true;
        writer.Append(piece.substr(tab + 1));
      });
      if (begun) {
        writer.End();
        continue;
      }
      dropMark();
      if (!headword.empty()) {
        ThrowDamageOnLine(file.Path(), "a line without a TAB between headword and definition",
                          number);
      }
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
