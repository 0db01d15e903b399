#include "qlread/RunQlread.h"

#include <quillory/reader.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "qlread/CaseVariants.h"
#include "qlread/DumpFormats.h"
#include "qlread/EntryWriters.h"
#include "qlread/Suggestions.h"

namespace quillory {
namespace {

using reader::EntryForm;
using reader::LookupContext;

constexpr int EXIT_FOUND = 0;
constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_TROUBLE = 2;

constexpr std::size_t MOST_SUGGESTIONS = 5;

// A count written as plain decimal digits, at most what an entry index can reach; nothing for
// a sign, a blank, another base or a value out of range.
std::optional<std::size_t> PlainCount(std::string_view text) {
  if (text.empty() || text.size() > 10)
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX)
    return std::nullopt;
  return static_cast<std::size_t>(value);
}
// A --prefix listing longer than this maps the file instead of reading entry by entry.
constexpr std::size_t LONG_LISTING = 1000;

struct Options {
  std::vector<std::string> dictionaries;  // -d, in order
  std::vector<std::string> arguments;     // DICT WORD..., or WORD... after -d
  std::vector<std::string> words;
  std::optional<std::string> prefix;
  std::string limitText = "100";
  std::size_t limit = 100;
  bool dump = false;
  std::string format = "source";
  bool verify = false;
  bool json = false;
};

struct Opened {
  std::string path;
  Dictionary dictionary;
};

class Session {
 public:
  Session(const Options& options, std::ostream& out, std::ostream& err)
      : options(options), out(out), err(err) {}

  int Run() {
    if (options.verify) {
      int status = EXIT_FOUND;
      for (const std::string& path : options.dictionaries) {
        status = std::max(status, Verify(path));
      }
      return status;
    }
    // Questions that touch a few entries read them with pread: a mapping would count each
    // page-cache block it touches (up to 2 MB apiece) against the process. Work over many
    // entries maps the file, where reading them one call each would be slow.
    const bool wholeFile =
        options.dump || (options.prefix && (options.limit == 0 || options.limit > LONG_LISTING));
    std::vector<Opened> opened;
    for (const std::string& path : options.dictionaries) {
      auto dictionary =
          Dictionary::Open(path, wholeFile ? FileAccess::Automatic : FileAccess::Pread);
      if (!dictionary.Ok()) {
        return Fail(path, dictionary.Error());
      }
      opened.push_back({path, std::move(dictionary).Value()});
    }
    if (options.dump) {
      return Dump(opened.front());
    }
    if (options.prefix) {
      return ListPrefix(opened);
    }
    if (!options.words.empty()) {
      return LookUp(opened);
    }
    for (std::size_t i = 0; i < opened.size(); ++i) {
      if (i > 0)
        out << '\n';
      Describe(opened[i]);
    }
    return EXIT_FOUND;
  }

 private:
  int Fail(const std::string& path, const ReadError& error) {
    err << "qlread: " << path << ": " << error.Describe() << '\n';
    return EXIT_TROUBLE;
  }

  // A file that is no dictionary, or whose structure is broken, is an error (2) to --verify
  // as to every command; what only the full check finds inside the entries is a violation (1).
  int Verify(const std::string& path) {
    auto dictionary = Dictionary::Open(path);
    if (!dictionary.Ok()) {
      return Fail(path, dictionary.Error());
    }
    auto summary = dictionary.Value().Verify();
    if (!summary.Ok()) {
      Fail(path, summary.Error());
      return summary.Error().kind == ErrorKind::DamagedEntry ? EXIT_NOT_FOUND : EXIT_TROUBLE;
    }
    const VerifySummary& numbers = summary.Value();
    out << path << ": ok, " << numbers.entryCount << " entries";
    if (numbers.entryDataBytes != 0) {
      char ratio[32];
      std::snprintf(
          ratio, sizeof ratio, "%.2f",
          static_cast<double>(numbers.decodedBytes) / static_cast<double>(numbers.entryDataBytes));
      out << "; " << numbers.entryDataBytes << " bytes of entry data code " << numbers.decodedBytes
          << " bytes of entries (compression ratio " << ratio << ":1)";
    }
    out << '\n';
    return EXIT_FOUND;
  }

  // What the header says; nothing past the code tree is read.
  void Describe(const Opened& opened) {
    const DictionaryInfo& info = opened.dictionary.Info();
    out << "title: " << info.title << '\n';
    out << "description: " << info.description << '\n';
    out << "entries: " << info.entryCount << '\n';
    out << "flags: " << FlagWords(info) << '\n';
    out << "file size: " << info.fileSize << " bytes\n";
  }

  static std::string FlagWords(const DictionaryInfo& info) {
    std::string words;
    if (info.ignoreCase)
      words = "ignore-case";
    if (info.gbk)
      words += words.empty() ? "gbk" : ", gbk";
    return words.empty() ? "none" : words;
  }

  // With several dictionaries, each one's results stand under its title.
  void Heading(const std::vector<Opened>& opened, const Opened& one, bool& shown) {
    if (opened.size() > 1 && !options.json && !shown) {
      out << "== " << one.dictionary.Info().title << " ==\n";
    }
    shown = true;
  }

  int LookUp(const std::vector<Opened>& opened) {
    std::vector<bool> found(options.words.size(), false);
    for (const Opened& one : opened) {
      bool headingShown = false;
      for (std::size_t w = 0; w < options.words.size() && out; ++w) {
        const std::string& word = options.words[w];
        std::string shownAs = word;
        auto matches = one.dictionary.Find(word);
        // A miss tries the word's other cases; what they find counts as found.
        for (const std::string& variant : reader::CaseVariants(word, one.dictionary.Info().gbk)) {
          if (!matches.Ok() || !matches.Value().empty())
            break;
          matches = one.dictionary.Find(variant);
          shownAs = variant;
        }
        if (!matches.Ok()) {
          return Fail(one.path, matches.Error());
        }
        if (matches.Value().empty()) {
          continue;
        }
        found[w] = true;
        Heading(opened, one, headingShown);
        if (shownAs != word && !options.json) {
          out << word << ": not found; showing " << shownAs << '\n';
        }
        for (const Match& match : matches.Value()) {
          const LookupContext context{true, one.dictionary.Info().title, word, match.copy};
          if (auto error = reader::WriteEntry(one.dictionary, match.index,
                                              options.json ? EntryForm::Json : EntryForm::Lookup,
                                              context, out)) {
            return Fail(one.path, *error);
          }
        }
      }
    }
    int status = EXIT_FOUND;
    for (std::size_t w = 0; w < options.words.size(); ++w) {
      if (found[w])
        continue;
      status = EXIT_NOT_FOUND;
      auto suggestions = Suggest(opened, options.words[w]);
      if (!suggestions.Ok()) {
        return Fail(suggestions.Error().first, suggestions.Error().second);
      }
      err << "qlread: " << options.words[w] << ": not found";
      const auto& nearest = suggestions.Value();
      for (std::size_t i = 0; i < nearest.size(); ++i) {
        err << (i == 0 ? "; did you mean " : ", ") << nearest[i];
      }
      err << (nearest.empty() ? "\n" : "?\n");
    }
    return status;
  }

  // The nearest headwords over all the dictionaries, at most MOST_SUGGESTIONS.
  struct SuggestOutcome {
    std::vector<std::string> headwords;
    std::optional<std::pair<std::string, ReadError>> error;
    bool Ok() const { return !error; }
    const std::vector<std::string>& Value() const { return headwords; }
    const std::pair<std::string, ReadError>& Error() const { return *error; }
  };

  SuggestOutcome Suggest(const std::vector<Opened>& opened, const std::string& word) {
    std::vector<reader::Suggestion> all;
    for (const Opened& one : opened) {
      auto nearest = reader::NearestHeadwords(one.dictionary, word, MOST_SUGGESTIONS);
      if (!nearest.Ok()) {
        return {{}, std::pair{one.path, nearest.Error()}};
      }
      for (reader::Suggestion& suggestion : nearest.Value()) {
        const bool known = std::any_of(all.begin(), all.end(), [&](const auto& other) {
          return other.headword == suggestion.headword;
        });
        if (!known)
          all.push_back(std::move(suggestion));
      }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.distance < b.distance; });
    SuggestOutcome outcome;
    for (std::size_t i = 0; i < all.size() && i < MOST_SUGGESTIONS; ++i) {
      outcome.headwords.push_back(std::move(all[i].headword));
    }
    return outcome;
  }

  int ListPrefix(const std::vector<Opened>& opened) {
    bool any = false;
    for (const Opened& one : opened) {
      auto range = one.dictionary.FindPrefix(*options.prefix);
      if (!range.Ok()) {
        return Fail(one.path, range.Error());
      }
      const std::uint32_t total = range.Value().Size();
      const std::uint32_t shown =
          options.limit == 0
              ? total
              : static_cast<std::uint32_t>(std::min<std::size_t>(total, options.limit));
      bool headingShown = false;
      if (total != 0) {
        any = true;
        Heading(opened, one, headingShown);
      }
      for (std::uint32_t i = 0; i < shown && out; ++i) {
        if (auto error = reader::WriteListedHeadword(one.dictionary, range.Value().begin + i,
                                                     options.json, out)) {
          return Fail(one.path, *error);
        }
      }
      if (shown < total) {
        err << "qlread: " << one.path << ": listed " << shown << " of " << total
            << " headwords; raise --limit (0 for all) to see the rest\n";
      }
    }
    return any ? EXIT_FOUND : EXIT_NOT_FOUND;
  }

  int Dump(const Opened& opened) {
    const Dictionary& dictionary = opened.dictionary;
    const EntryForm form = options.format == "tab"     ? EntryForm::Tab
                           : options.format == "jsonl" ? EntryForm::Json
                                                       : EntryForm::Source;
    // A 0-byte file has no header lines to dump, and the empty dump compiles back to it.
    if (form == EntryForm::Source && dictionary.Info().fileSize != 0) {
      out << reader::SourceHeader(dictionary.Info().title, dictionary.Info().description);
    }
    // Once the output has failed, decoding the rest would only feed a full disk.
    for (std::uint32_t i = 0; i < dictionary.EntryCount() && out; ++i) {
      if (auto error = reader::WriteEntry(dictionary, i, form, LookupContext{}, out)) {
        return Fail(opened.path, *error);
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
  CLI::App app{"Reads, searches, dumps and verifies compiled dictionary files.", "qlread"};
  app.set_version_flag("--version", std::string("qlread (Quillory) ") + QUILLORY_VERSION);
  app.add_option("-d,--dictionary", options.dictionaries,
                 "a dictionary to read; repeat for several (then every argument is a WORD)")
      ->allow_extra_args(false);
  app.add_option("DICT WORD", options.arguments,
                 "the dictionary (unless -d is given), then the headwords to look up");
  auto* prefix = app.add_option("--prefix", options.prefix, "list the headwords starting with P");
  app.add_option("--limit", options.limitText, "most headwords --prefix lists; 0 for all")
      ->capture_default_str()
      ->needs(prefix);
  auto* dump = app.add_flag("--dump", options.dump, "write the whole dictionary as text");
  app.add_option("--format", options.format, "--dump form: source, tab or jsonl")
      ->capture_default_str()
      ->check(CLI::IsMember({"source", "tab", "jsonl"}))
      ->needs(dump);
  auto* verify = app.add_flag("--verify", options.verify, "check the whole file");
  auto* json =
      app.add_flag("--json", options.json, "lookups and --prefix as one JSON object per line");
  prefix->excludes(dump)->excludes(verify);
  dump->excludes(verify);
  json->excludes(dump)->excludes(verify);

  // CLI11 would read "--prefix=" as --prefix waiting for the next argument: the empty prefix
  // is meant, which lists every headword.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--prefix=") {
      args[i] = "--prefix";
      args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, "");
    }
  }
  std::reverse(args.begin(), args.end());  // CLI11 takes its arguments last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help, out, err);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version, out, err);
  } catch (const CLI::ParseError& error) {
    err << "qlread: " << error.what() << "\nRun with --help for more information.\n";
    return EXIT_TROUBLE;
  }
  if (auto limit = PlainCount(options.limitText)) {
    options.limit = *limit;
  } else {
    err << "qlread: --limit: '" << options.limitText
        << "' is not a count (digits 0-9 only, at most 4294967295)\n"
           "Run with --help for more information.\n";
    return EXIT_TROUBLE;
  }
  options.words = options.arguments;
  if (options.verify && options.dictionaries.empty()) {
    // --verify DICT...: every argument is a dictionary.
    options.dictionaries = std::move(options.words);
    options.words.clear();
  }
  if (options.dictionaries.empty()) {
    if (options.words.empty()) {
      err << "qlread: no dictionary given: name it first, or with -d\n"
             "Run with --help for more information.\n";
      return EXIT_TROUBLE;
    }
    options.dictionaries.push_back(options.words.front());
    options.words.erase(options.words.begin());
  }
  if (!options.words.empty() && (options.prefix || options.dump || options.verify)) {
    err << "qlread: WORD arguments go with none of --prefix, --dump and --verify\n";
    return EXIT_TROUBLE;
  }
  if (options.dump && options.dictionaries.size() > 1) {
    err << "qlread: --dump takes one dictionary\n";
    return EXIT_TROUBLE;
  }
  return Session(options, out, err).Run();
}

}  // namespace quillory
