// libFuzzer target: arbitrary bytes as a tab file. An import that succeeds must give, byte for
// byte, the dictionary of the source a plain model writes for the same lines (split a byte at a
// time: LF ends a line, CR LF reads as LF, 0x1A ends the input, blank lines are skipped, the
// headword's escapes resolved); one that is refused must have a line without a TAB.
#include <cstdint>

#include "ImportFuzzSupport.h"

namespace {

// The source for `tab`, or nothing when a line has no TAB.
std::optional<std::string> PlainSource(std::string_view tab) {
  std::string source = "T\nD\n";
  std::string line;
  bool ended = false;
  const auto take = [&]() -> bool {
    if (!line.empty() && line.back() == '\r' && !ended) {
      line.pop_back();
    }
    if (line.empty()) {
      return true;
    }
    const std::size_t at = line.find('\t');
    if (at == std::string::npos) {
      return false;
    }
    std::string headword;
    for (std::size_t i = 0; i < at; ++i) {
      const char next = i + 1 < at ? line[i + 1] : '\0';
      if (line[i] == '\\' && (next == '\\' || next == 't' || next == 'n')) {
        headword += next == '\\' ? '\\' : next == 't' ? '\t' : ' ';  // a line break: a blank
        ++i;
      } else {
        headword += line[i] == '\r' ? ' ' : line[i];
      }
    }
    source += headword + "\n" + line.substr(at + 1) + "\n";
    return true;
  };
  for (const char byte : tab) {
    if (byte == '\x1A') {
      break;
    }
    if (byte == '\n') {
      if (!take()) {
        return std::nullopt;
      }
      line.clear();
    } else {
      line += byte;
    }
  }
  ended = true;  // a CR at the very end is an ordinary byte
  if (!take()) {
    return std::nullopt;
  }
  return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillory;
  const std::string_view tab(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzing::Folder() + "words.tab";
  fuzzing::WriteFile(path, tab);
  const std::optional<std::string> model = PlainSource(tab);
  std::vector<std::uint8_t> imported;
  bool refused = false;
  try {
    const std::unique_ptr<Importer> importer = OpenTabFile(path, "T");
    StdioFile scratch = StdioFile::CreateScratch();
    {
      SourceWriter writer(scratch, "T", "D");
      importer->WriteEntries(writer);
    }
    scratch.Rewind();
    std::string source;
    std::uint8_t buffer[4096];
    for (std::size_t got; (got = scratch.Read(buffer)) != 0;) {
      source.append(reinterpret_cast<const char*>(buffer), got);
    }
    imported = CompileSource(source, 0);
  } catch (const RunFailure&) {
    refused = true;
  }
  if (refused != !model.has_value()) {
    std::fprintf(stderr, "the import %s a file the model %s\n", refused ? "refused" : "took",
                 refused ? "takes" : "refuses");
    std::abort();
  }
  if (model && imported != CompileSource(*model, 0)) {
    std::fprintf(stderr, "the import and the model's source give different dictionaries\n");
    std::abort();
  }
  return 0;
}
