#include "qlread/RunQlread.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "reader/Dictionary.h"
#include "reader/DictionarySearch.h"
#include "qlread/DumpFormats.h"
#include "reader/FileSource.h"
#include "reader/VerifyDictionary.h"

namespace quillory {
namespace {

using reader::Dictionary;

constexpr int EXIT_FOUND = 0;
constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_TROUBLE = 2;

struct Options {
  std::string path;
  std::vector<std::string> words;
  std::optional<std::string> prefix;
  std::size_t limit = 100;
  bool dump = false;
  std::string format = "source";
  bool verify = false;
};

class Session {
 public:
  Session(const Options& options, std::ostream& out, std::ostream& err)
      : options(options), out(out), err(err) {}

  int Run() {
    auto source = reader::FileSource::Open(options.path, FileAccess::Pread);
    if (!source.Ok()) {
      return Fail(reader::Describe(source.Error()));
    }
    auto parsed = reader::ParseDictionary(source.Value());
    if (options.verify) {
      return parsed.Ok() ? Verify(parsed.Value()) : Violation(parsed.Error());
    }
    if (!parsed.Ok()) {
      return Fail(reader::Describe(parsed.Error()));
    }
    const Dictionary& dictionary = parsed.Value();
    if (options.dump) {
      return Dump(dictionary);
    }
    if (options.prefix) {
      return ListPrefix(dictionary, *options.prefix);
    }
    if (!options.words.empty()) {
      return LookUp(dictionary);
    }
    return Describe(dictionary);
  }

 private:
  int Fail(const std::string& message) {
    err << "qlread: " << options.path << ": " << message << '\n';
    return EXIT_TROUBLE;
  }

  int Violation(const reader::FormatError& error) {
    err << "qlread: " << options.path << ": " << reader::Describe(error) << '\n';
    return EXIT_NOT_FOUND;
  }

  int Verify(const Dictionary& dictionary) {
    auto summary = reader::VerifyDictionary(dictionary);
    if (!summary.Ok()) {
      return Violation(summary.Error());
    }
    out << options.path << ": ok, " << summary.Value().entryCount << " entries\n";
    return EXIT_FOUND;
  }

  int Describe(const Dictionary& dictionary) {
    auto summary = reader::VerifyDictionary(dictionary);
    out << "title: " << dictionary.Title() << '\n';
    out << "description: " << dictionary.Description() << '\n';
    out << "entries: " << dictionary.EntryCount() << '\n';
    out << "flags: " << FlagWords(dictionary) << '\n';
    out << "file size: " << dictionary.FileSize() << " bytes\n";
    if (!summary.Ok()) {
      return Fail(reader::Describe(summary.Error()));
    }
    const auto& numbers = summary.Value();
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f",
                  static_cast<double>(numbers.decodedBytes) /
                      static_cast<double>(numbers.entryDataBytes));
    out << "entry data: " << numbers.entryDataBytes << " bytes coding " << numbers.decodedBytes
        << " bytes of entries (compression ratio " << ratio << ":1)\n";
    return EXIT_FOUND;
  }

  static std::string FlagWords(const Dictionary& dictionary) {
    std::string words;
    if (dictionary.IgnoreCase()) words = "ignore-case";
    if (dictionary.Gbk()) words += words.empty() ? "gbk" : ", gbk";
    return words.empty() ? "none" : words;
  }

  int LookUp(const Dictionary& dictionary) {
    int status = EXIT_FOUND;
    for (const std::string& word : options.words) {
      auto found = reader::FindHomographs(dictionary, word);
      if (!found.Ok()) {
        return Fail(reader::Describe(found.Error()));
      }
      if (found.Value().empty()) {
        err << "qlread: " << word << ": not found\n";
        status = EXIT_NOT_FOUND;
        continue;
      }
      for (const Match& match : found.Value()) {
        auto entry = dictionary.ReadEntry(match.index);
        if (!entry.Ok()) {
          return Fail(reader::Describe(entry.Error()));
        }
        out << entry.Value().headword << "\n  " << entry.Value().definition << '\n';
      }
    }
    return status;
  }

  int ListPrefix(const Dictionary& dictionary, const std::string& prefix) {
    auto range = reader::PrefixRange(dictionary, prefix);
    if (!range.Ok()) {
      return Fail(reader::Describe(range.Error()));
    }
    const std::uint32_t total = range.Value().end - range.Value().begin;
    const std::uint32_t shown =
        options.limit == 0 ? total : static_cast<std::uint32_t>(std::min<std::size_t>(total, options.limit));
    for (std::uint32_t i = 0; i < shown; ++i) {
      auto entry = dictionary.ReadEntry(range.Value().begin + i);
      if (!entry.Ok()) {
        return Fail(reader::Describe(entry.Error()));
      }
      out << entry.Value().headword << '\n';
    }
    if (shown < total) {
      err << "qlread: listed " << shown << " of " << total
          << " headwords; raise --limit (0 for all) to see the rest\n";
    }
    return total == 0 ? EXIT_NOT_FOUND : EXIT_FOUND;
  }

  int Dump(const Dictionary& dictionary) {
    if (options.format == "source") {
      out << reader::SourceHeader(dictionary.Title(), dictionary.Description());
    }
    for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
      auto entry = dictionary.ReadEntry(i);
      if (!entry.Ok()) {
        return Fail(reader::Describe(entry.Error()));
      }
      if (options.format == "tab") {
        out << reader::TabEntry(entry.Value());
      } else if (options.format == "jsonl") {
        out << reader::JsonlEntry(entry.Value());
      } else {
        out << reader::SourceEntry(entry.Value());
      }
    }
    return EXIT_FOUND;
  }

  const Options& options;
  std::ostream& out;
  std::ostream& err;
};

}  // namespace

int RunQlread(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  Options options;
  CLI::App app{"Reads, searches, dumps and verifies a compiled dictionary file.", "qlread"};
  app.add_option("DICT", options.path, "dictionary file")->required();
  app.add_option("WORD", options.words, "headwords to look up (all homographs are shown)");
  auto* prefix = app.add_option("--prefix", options.prefix, "list the headwords starting with P");
  app.add_option("--limit", options.limit, "most headwords --prefix lists; 0 for all")
      ->capture_default_str()
      ->needs(prefix);
  auto* dump = app.add_flag("--dump", options.dump, "write the whole dictionary as text");
  app.add_option("--format", options.format, "--dump form: source, tab or jsonl")
      ->capture_default_str()
      ->check(CLI::IsMember({"source", "tab", "jsonl"}))
      ->needs(dump);
  auto* verify = app.add_flag("--verify", options.verify, "check the whole file");
  prefix->excludes(dump)->excludes(verify);
  dump->excludes(verify);

  std::reverse(args.begin(), args.end());  // CLI11 takes its arguments last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help, out, err);
  } catch (const CLI::ParseError& error) {
    err << "qlread: " << error.what() << "\nRun with --help for more information.\n";
    return EXIT_TROUBLE;
  }
  if (!options.words.empty() && (options.prefix || options.dump || options.verify)) {
    err << "qlread: WORD arguments go with none of --prefix, --dump and --verify\n";
    return EXIT_TROUBLE;
  }
  return Session(options, out, err).Run();
}

}  // namespace quillory
