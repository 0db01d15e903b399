#include "qlread/RunQlread.h"

#include <quillory/reader.h>
#include <quillory/search.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "qlread/Colour.h"
#include "qlread/DictionaryNames.h"
#include "qlread/DumpFormats.h"
#include "qlread/EntryWriters.h"
#include "qlread/JsonText.h"
#include "qlread/Prompt.h"
#include "qlread/ShownText.h"

namespace quillory::qlread {
namespace {

using search::HeadwordHit;
using search::MatchKind;
using search::Searcher;
using search::Strategy;

constexpr int EXIT_FOUND = 0;
constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_TROUBLE = 2;

// As many as every front end offers.
constexpr std::size_t MOST_SUGGESTIONS = search::DEFAULT_SUGGESTIONS;
// The most headwords Tab or the shell is offered from each dictionary.
constexpr std::size_t MOST_COMPLETIONS = 200;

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
// The most threads --search and --match decode with.
constexpr unsigned MOST_SEARCH_THREADS = 4;

struct Options {
  std::vector<std::string> dictionaries;  // -d, in order
  std::vector<std::string> names;         // -u, in order: dictionaries of the path by name
  bool list = false;                      // --list: the dictionaries of the path
  std::vector<std::string> arguments;     // DICT WORD..., or WORD... after -d
  std::vector<std::string> words;
  std::optional<std::string> prefix;
  std::vector<std::string> match;  // STRATEGY WORD
  std::optional<std::string> search;
  bool ignoreCase = false;  // --search compares case folded
  bool raw = false;
  std::string limitText = "100";
  std::size_t limit = 100;
  bool dump = false;
  std::string format = "source";
  bool verify = false;
  bool json = false;
  bool exact = false;  // a word stored as typed: that headword alone, not its other case forms
  std::optional<std::string> languagesText;           // --languages, else $QLREAD_LANGUAGES
  std::optional<std::vector<std::string>> languages;  // none: the search library's default
  std::string colourName = "auto";                    // --color
  ColourChoice colour = ColourChoice::Auto;
  bool noPager = false;
  std::optional<std::string> completeHeadword;  // for the shells' completion
};

struct Opened {
  std::string path;
  Dictionary dictionary;
};

// A header text for people: UTF-8 from the dictionary's encoding (as stored where it is not
// valid there, or with --raw).
std::string HeaderText(const Dictionary& dictionary, const std::string& stored, bool raw) {
  if (raw)
    return stored;
  auto text = search::ToUtf8(search::EncodingOf(dictionary.Info()), stored);
  return text.Ok() ? text.Value() : stored;
}

// The text of a headword for people: UTF-8 already, escapes rendered.
std::string ShownHeadwordText(const std::string& utf8) {
  return search::RenderEscapes(utf8);
}

// One run of qlread over the dictionaries given: opens them, then answers the one command the
// options name, each command a function of its own. Lives no longer than the options and
// streams it is given; not copied or moved, as each searcher refers to its opened dictionary.
class Session {
 public:
  Session(const Options& options, const Surroundings& surroundings, std::ostream& out,
          std::ostream& err)
      : options(options),
        surroundings(surroundings),
        out(out),
        err(err),
        colours(
            PaletteFor(!options.json && ColourWanted(options.colour, surroundings.outputIsTerminal,
                                                     surroundings.environment))),
        errorColours(PaletteFor(ColourWanted(options.colour, surroundings.errorsIsTerminal,
                                             surroundings.environment))) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int Run() {
    if (options.verify) {
      return VerifyAll();
    }
    if (const std::optional<int> failed = OpenAll()) {
      return *failed;
    }
    if (options.completeHeadword) {
      return CompleteHeadword(*options.completeHeadword);
    }
    if (!OpensThePrompt())
      Page();
    if (options.dump) {
      return Dump(opened.front());
    }
    if (options.prefix) {
      return ListPrefix(*options.prefix);
    }
    if (!options.match.empty()) {
      return MatchCommand(options.match[0], options.match[1]);
    }
    if (options.search) {
      return SearchDefinitions(*options.search);
    }
    if (!options.words.empty()) {
      return LookUp(options.words);
    }
    if (surroundings.words != nullptr) {
      return LookUpLines(*surroundings.words);
    }
    if (surroundings.interactive) {
      return Prompt();
    }
    return DescribeAll();
  }

  // --complete-headword: what Tab at the prompt offers, one a line, for the shells; quiet.
  int CompleteHeadword(const std::string& typed) {
    for (const std::string& headword : Completions(typed))
      out << headword << '\n';
    return EXIT_FOUND;
  }

  bool OpensThePrompt() const {
    return !options.dump && !options.prefix && options.match.empty() && !options.search &&
           options.words.empty() && surroundings.words == nullptr && surroundings.interactive;
  }

  // Output to a terminal goes through the pager, as git's does ($PAGER, default less -FRX,
  // which leaves an answer that fits the screen on it); --no-pager, or a pager that cannot
  // start, leaves it on the terminal.
  void Page() {
    if (surroundings.outputIsTerminal && !options.noPager && surroundings.startPager)
      surroundings.startPager();
  }

  // The headwords of every dictionary that start with `typed` (as --match prefix finds them),
  // shown as lookups show them, sorted, each once: what Tab and shell completion offer.
  std::vector<std::string> Completions(const std::string& typed) {
    std::vector<std::string> shown;
    for (Searcher& searcher : searchers) {
      auto hits = searcher.Match(Strategy::Prefix, typed, MOST_COMPLETIONS);
      if (!hits.Ok())
        continue;  // text this dictionary cannot take completes to nothing in it
      for (const HeadwordHit& hit : hits.Value())
        shown.push_back(ShownHeadwordText(hit.headword));
    }
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    return shown;
  }

 private:
  // Questions that touch a few entries read them with pread: a mapping would count each
  // page-cache block it touches (up to 2 MB apiece) against the process. Work over many
  // entries maps the file, where reading them one call each would be slow.
  bool WholeFile() const {
    const bool longListing = (options.prefix || !options.match.empty()) &&
                             (options.limit == 0 || options.limit > LONG_LISTING);
    const bool scans = !options.match.empty() && options.match[0] != "exact" &&
                       options.match[0] != "prefix" && options.match[0] != "lev";
    return options.dump || longListing || scans || options.search.has_value();
  }

  // Opens every dictionary and makes its searcher; the exit status if one cannot be opened.
  std::optional<int> OpenAll() {
    const FileAccess access = WholeFile() ? FileAccess::Automatic : FileAccess::Pread;
    opened.reserve(options.dictionaries.size());
    for (const std::string& path : options.dictionaries) {
      auto dictionary = Dictionary::Open(path, access);
      if (!dictionary.Ok()) {
        return Fail(path, dictionary.Error());
      }
      opened.push_back({path, std::move(dictionary).Value()});
    }
    // Made once the dictionaries stand still: a searcher refers to its dictionary.
    for (const Opened& one : opened) {
      // Decoding every headword or entry is the scans' cost: shared by up to four cores.
      searchers.emplace_back(
          one.dictionary, std::clamp(std::thread::hardware_concurrency(), 1U, MOST_SEARCH_THREADS));
      if (options.languages)
        (void)searchers.back().SetLanguages(*options.languages);  // checked when parsed
      titles.push_back(Title(one));
    }
    return std::nullopt;
  }

  int Fail(const std::string& path, const ReadError& error) {
    err << "qlread: " << path << ": " << error.Describe() << '\n';
    return EXIT_TROUBLE;
  }

  // A word or text from the command line that the search cannot take (not UTF-8 where a GBK
  // dictionary needs it converted; a pattern refused).
  int FailText(const std::string& path, const std::string& what, const ReadError& error) {
    err << "qlread: " << path << ": " << what << ": " << error.message << '\n';
    return EXIT_TROUBLE;
  }

  // A failure of the search on text from the command line, said as FailText or Fail.
  int FailSearch(const std::string& path, const std::string& what, const ReadError& error) {
    if (error.kind == ErrorKind::InvalidText)
      return FailText(path, what, error);
    return Fail(path, error);
  }

  // --verify: each file in turn; the worst status of them all.
  int VerifyAll() {
    int status = EXIT_FOUND;
    for (const std::string& path : options.dictionaries) {
      status = std::max(status, Verify(path));
    }
    return status;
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

  // No command: what each header says, a blank line between them.
  int DescribeAll() {
    for (std::size_t i = 0; i < opened.size(); ++i) {
      if (i > 0)
        out << '\n';
      Describe(opened[i]);
    }
    return EXIT_FOUND;
  }

  // What the header says; nothing past the code tree is read.
  void Describe(const Opened& one) {
    const DictionaryInfo& info = one.dictionary.Info();
    out << "title: " << HeaderText(one.dictionary, info.title, options.raw) << '\n';
    out << "description: " << HeaderText(one.dictionary, info.description, options.raw) << '\n';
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

  // With several dictionaries, each one's results stand under its title and file name.
  void Heading(const Opened& one, bool& shown) {
    if (opened.size() > 1 && !options.json && !shown) {
      out << colours.headingOn << "== " << Title(one) << " (" << one.path
          << ") ==" << colours.headingOff << '\n';
    }
    shown = true;
  }

  // A suggestion with the dictionary it came from.
  struct Offered {
    std::size_t dictionary = 0;
    search::Suggestion suggestion;
  };

  // Standard input that is not a terminal: one word a line (blank lines passed over), each
  // answered before the next is read; the worst status of them all.
  int LookUpLines(std::istream& in) {
    int status = EXIT_FOUND;
    for (std::string line; out && std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos)
        continue;
      status = std::max(status, LookUp({line}));
      out.flush();
    }
    return status;
  }

  // A person at a terminal and no word: the dictionaries named, then a prompt whose lines are
  // looked up as words are.
  int Prompt() {
    for (const Opened& one : opened) {
      out << Title(one) << " (" << one.dictionary.Info().entryCount << " entries, " << one.path
          << ")\n";
    }
    out << "Type a word to look it up; Tab completes it, Ctrl-D leaves.\n" << std::flush;
    PromptHooks hooks;
    hooks.answer = [this](const std::string& word) {
      LookUp({word});
      out.flush();
    };
    hooks.complete = [this](const std::string& typed) { return Completions(typed); };
    return RunPrompt(hooks, surroundings.environment, err);
  }

  // WORD...: each word's entries from every dictionary that has them, then what was missed.
  int LookUp(const std::vector<std::string>& words) {
    std::vector<bool> found(words.size(), false);
    std::vector<std::vector<Offered>> suggestions(words.size());
    for (std::size_t d = 0; d < opened.size(); ++d) {
      bool headingShown = false;
      for (std::size_t w = 0; w < words.size() && out; ++w) {
        const std::string& word = words[w];
        auto answer = Lookup(d, word);
        if (!answer.Ok()) {
          return FailSearch(opened[d].path, "'" + word + "'", answer.Error());
        }
        const search::LookupAnswer& result = answer.Value();
        if (result.hits.empty()) {
          for (const search::Suggestion& suggestion : result.suggestions)
            suggestions[w].push_back({d, suggestion});
          continue;
        }
        found[w] = true;
        Heading(opened[d], headingShown);
        if (result.kind != MatchKind::Exact) {
          SayShownInstead(opened[d], word, result);
        }
        if (const Status written = WriteLookup(d, word, result); !written.Ok()) {
          return Fail(opened[d].path, written.Error());
        }
      }
    }
    int status = EXIT_FOUND;
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (!found[w]) {
        status = EXIT_NOT_FOUND;
        SayNotFound(words[w], suggestions[w]);
      }
    }
    return status;
  }

  // The lookup of one word in dictionary d.
  Result<search::LookupAnswer> Lookup(std::size_t d, const std::string& word) {
    const Dictionary& dictionary = opened[d].dictionary;
    // A word that is not a headword as given is looked for by walks and suggestions that
    // probe the index thousands of times: through a mapping, not a pread each (a miss
    // took 25 ms that way, ten hits' time). The file is mapped for such a word alone, over
    // the descriptor already open and sharing what opening it built (the decode table).
    search::LookupOptions how;
    how.most = MOST_SUGGESTIONS;
    how.exactOnly = options.exact;
    if (!dictionary.InMemory()) {
      auto stored = search::FromUtf8(searchers[d].TextEncoding(), word);
      auto exact = dictionary.Find(stored.Ok() ? stored.Value() : word);
      if (exact.Ok() && exact.Value().empty()) {
        if (auto mapped = dictionary.Mapped(); mapped.Ok()) {
          search::Searcher searcher(mapped.Value());
          (void)searcher.SetLanguages(searchers[d].Languages());  // installed: set already
          return searcher.Lookup(word, how);
        }
      }
    }
    return searchers[d].Lookup(word, how);
  }

  // Said on standard error, so the output holds the entries alone.
  void SayShownInstead(const Opened& one, const std::string& word,
                       const search::LookupAnswer& result) {
    err << errorColours.noteOn << "qlread: no entry for '" << word << "'";
    for (std::size_t h = 0; h < result.hits.size(); ++h) {
      err << (h == 0 ? "; showing '" : ", '") << ShownHeadwordText(result.hits[h].headword) << "'";
    }
    if (opened.size() > 1)
      err << " in " << one.path;
    err << errorColours.noteOff << '\n';
  }

  // Every entry of every headword the lookup of word in dictionary d found.
  Status WriteLookup(std::size_t d, const std::string& word, const search::LookupAnswer& result) {
    const Opened& one = opened[d];
    for (const HeadwordHit& hit : result.hits) {
      for (const Match& match : hit.entries) {
        LookupContext context;
        context.lookup = true;
        context.dictionary = titles[d];
        context.file = one.path;
        context.word = word;
        context.match = search::MatchKindName(hit.kind);
        context.copy = match.copy;
        context.encoding = searchers[d].TextEncoding();
        context.raw = options.raw;
        context.colour = &colours;
        if (Status entry =
                WriteEntry(one.dictionary, match.index,
                           options.json ? EntryForm::Json : EntryForm::Lookup, context, out);
            !entry) {
          return entry;
        }
      }
    }
    return {};
  }

  // A word no dictionary has, with the nearest headwords over all of them: by distance, then
  // as each dictionary ranked, each headword once; with --json also as one object on the
  // output, {"word":..., "found":false, "suggestions":[{"dictionary", "file", "headword",
  // "distance"}...]}.
  void SayNotFound(const std::string& word, std::vector<Offered>& all) {
    std::stable_sort(all.begin(), all.end(), [](const Offered& a, const Offered& b) {
      return a.suggestion.distance < b.suggestion.distance;
    });
    std::vector<std::string> nearest;
    std::string json;
    for (const Offered& offered : all) {
      const std::string shown = ShownHeadwordText(offered.suggestion.headword);
      if (nearest.size() < MOST_SUGGESTIONS &&
          std::find(nearest.begin(), nearest.end(), shown) == nearest.end()) {
        nearest.push_back(shown);
        json += std::string(json.empty() ? "" : ",") + "{" +
                JsonField("dictionary", titles[offered.dictionary]) + ',' +
                JsonField("file", opened[offered.dictionary].path) + ',' +
                JsonField("headword", shown) +
                ",\"distance\":" + std::to_string(offered.suggestion.distance) + "}";
      }
    }
    if (options.json) {
      out << "{" << JsonField("word", word) << ",\"found\":false,\"suggestions\":[" << json
          << "]}\n";
    }
    err << errorColours.noteOn << "qlread: " << word << ": not found";
    for (std::size_t i = 0; i < nearest.size(); ++i) {
      err << (i == 0 ? "; did you mean " : ", ") << nearest[i];
    }
    err << (nearest.empty() ? "" : "?") << errorColours.noteOff << '\n';
  }

  // --prefix: every entry whose headword starts with the prefix, ignoring case and accents,
  // copies shown as lookups show them; each headword streamed, never held.
  int ListPrefix(const std::string& prefix) {
    bool any = false;
    for (std::size_t d = 0; d < opened.size() && out; ++d) {
      const Opened& one = opened[d];
      auto ranges = searchers[d].PrefixRanges(prefix);
      if (!ranges.Ok()) {
        return Fail(one.path, ranges.Error());
      }
      std::uint64_t total = 0;
      for (const IndexRange& range : ranges.Value())
        total += range.Size();
      const std::uint64_t shown =
          options.limit == 0 ? total : std::min<std::uint64_t>(total, options.limit);
      bool headingShown = false;
      if (total != 0) {
        any = true;
        Heading(one, headingShown);
      }
      if (const Status written = WritePrefixListing(d, ranges.Value(), shown); !written.Ok()) {
        return Fail(one.path, written.Error());
      }
      if (shown < total) {
        err << "qlread: " << one.path << ": listed " << shown << " of " << total
            << " headwords; raise --limit (0 for all) to see the rest\n";
      }
    }
    if (!any) {
      err << "qlread: no headword starts with '" << prefix << "'\n";
      return EXIT_NOT_FOUND;
    }
    return EXIT_FOUND;
  }

  // The first `shown` headwords of dictionary d's ranges, as --prefix lists them.
  Status WritePrefixListing(std::size_t d, const std::vector<IndexRange>& ranges,
                            std::uint64_t shown) {
    const Opened& one = opened[d];
    LookupContext context;
    context.dictionary = titles[d];
    context.file = one.path;
    context.encoding = searchers[d].TextEncoding();
    context.raw = options.raw;
    std::uint64_t written = 0;
    for (const IndexRange& range : ranges) {
      for (std::uint32_t i = range.begin; i < range.end && written < shown && out; ++i, ++written) {
        if (Status listed = WriteListedHeadword(one.dictionary, i, options.json, context, out);
            !listed) {
          return listed;
        }
      }
    }
    return {};
  }

  // --match STRATEGY WORD: the strategy named, then its listing.
  int MatchCommand(const std::string& name, const std::string& pattern) {
    const std::optional<Strategy> strategy = search::StrategyNamed(name);
    if (!strategy) {
      err << "qlread: --match: no strategy '" << name << "'; one of " << search::StrategyNames()
          << "\n";
      return EXIT_TROUBLE;
    }
    return List(*strategy, pattern);
  }

  // --match: the headwords found, one per line (or one JSON object each), each
  // once with its copies counted.
  int List(Strategy strategy, const std::string& pattern) {
    bool any = false;
    for (std::size_t d = 0; d < opened.size() && out; ++d) {
      const Opened& one = opened[d];
      // One more than the limit, to know whether the listing was cut.
      const std::size_t asked = options.limit == 0 ? 0 : options.limit + 1;
      auto hits = searchers[d].Match(strategy, pattern, asked);
      if (!hits.Ok()) {
        return FailSearch(one.path,
                          std::string(search::StrategyName(strategy)) + " '" + pattern + "'",
                          hits.Error());
      }
      std::vector<HeadwordHit>& found = hits.Value();
      const bool cut = options.limit != 0 && found.size() > options.limit;
      if (cut)
        found.resize(options.limit);
      bool headingShown = false;
      if (!found.empty()) {
        any = true;
        Heading(one, headingShown);
      }
      WriteMatchListing(d, found);
      if (cut) {
        err << "qlread: " << one.path << ": listed the first " << options.limit
            << " headwords; raise --limit (0 for all) to see the rest\n";
      }
    }
    if (!any) {
      if (strategy == Strategy::Prefix)
        err << "qlread: no headword starts with '" << pattern << "'\n";
      else
        err << "qlread: no headword matches '" << pattern << "' (" << search::StrategyName(strategy)
            << ")\n";
      return EXIT_NOT_FOUND;
    }
    return EXIT_FOUND;
  }

  // The headwords --match found in dictionary d, until the output fails.
  void WriteMatchListing(std::size_t d, const std::vector<HeadwordHit>& found) {
    for (const HeadwordHit& hit : found) {
      if (!out)
        break;
      const std::string shown = options.raw ? hit.headword : ShownHeadwordText(hit.headword);
      if (options.json) {
        out << "{" << JsonField("dictionary", titles[d]) << ',' << JsonField("file", opened[d].path)
            << ',' << JsonField("headword", shown) << ",\"entries\":" << hit.entries.size()
            << "}\n";
      } else {
        out << shown << '\n';
      }
    }
  }

  // --search: the entries whose definitions hold text, with the line that holds it.
  int SearchDefinitions(const std::string& text) {
    bool any = false;
    for (std::size_t d = 0; d < opened.size() && out; ++d) {
      const Opened& one = opened[d];
      bool headingShown = false;
      std::size_t shown = 0;
      bool cut = false;
      search::TextSearch how;
      how.foldCase = options.ignoreCase;
      auto count = searchers[d].SearchDefinitions(text, how, [&](const search::DefinitionHit& hit) {
        if (options.limit != 0 && shown == options.limit) {
          cut = true;
          return false;
        }
        ++shown;
        any = true;
        Heading(one, headingShown);
        WriteDefinitionHit(d, hit);
        return static_cast<bool>(out);
      });
      if (!count.Ok()) {
        return FailSearch(one.path, "--search '" + text + "'", count.Error());
      }
      if (cut) {
        err << "qlread: " << one.path << ": listed the first " << options.limit
            << " entries; raise --limit (0 for all) to see the rest\n";
      }
    }
    if (!any) {
      err << "qlread: no definition holds '" << text << "'\n";
      return EXIT_NOT_FOUND;
    }
    return EXIT_FOUND;
  }

  // One entry --search found in dictionary d, with the line that holds the text.
  void WriteDefinitionHit(std::size_t d, const search::DefinitionHit& hit) {
    if (options.json) {
      out << "{" << JsonField("dictionary", titles[d]) << ',' << JsonField("file", opened[d].path)
          << ',' << JsonField("headword", hit.headword) << ",\"copy\":" << hit.copy << ','
          << JsonField("line", hit.line) << "}\n";
    } else {
      out << search::HomographLabel(ShownHeadword(hit.headword, 0), hit.copy) << "\n  " << hit.line
          << '\n';
    }
  }

  // --dump: the whole dictionary as text, in the --format asked for.
  int Dump(const Opened& one) {
    const Dictionary& dictionary = one.dictionary;
    const EntryForm form = options.format == "tab"     ? EntryForm::Tab
                           : options.format == "jsonl" ? EntryForm::Json
                                                       : EntryForm::Source;
    // A 0-byte file has no header lines to dump, and the empty dump compiles back to it.
    if (form == EntryForm::Source && dictionary.Info().fileSize != 0) {
      out << SourceHeader(dictionary.Info().title, dictionary.Info().description);
    }
    // JSON lines show text, as lookups do, unless --raw; source and tab keep the stored bytes.
    LookupContext context;
    context.encoding = search::EncodingOf(dictionary.Info());
    context.raw = options.raw;
    // Once the output has failed, decoding the rest would only feed a full disk.
    for (std::uint32_t i = 0; i < dictionary.EntryCount() && out; ++i) {
      if (Status entry = WriteEntry(dictionary, i, form, context, out); !entry) {
        return Fail(one.path, entry.Error());
      }
    }
    return EXIT_FOUND;
  }

  std::string Title(const Opened& one) const {
    return HeaderText(one.dictionary, one.dictionary.Info().title, options.raw);
  }

  const Options& options;
  const Surroundings& surroundings;
  std::ostream& out;
  std::ostream& err;
  const Palette colours;            // for out: empty when it is not coloured
  const Palette errorColours;       // for err
  std::vector<Opened> opened;       // the dictionaries, in order; never grows once opened
  std::vector<Searcher> searchers;  // one per dictionary, in order
  std::vector<std::string> titles;  // each one's title as shown
};

// The dictionaries the command line names, as paths: -d values that are no file and -u values
// are looked for by name in the dictionary path; with none named, a first argument that is a
// file is the dictionary, else every dictionary of the path is asked. The exit status when
// one cannot be found.
std::optional<int> ResolveDictionaries(Options& options, const Environment& environment,
                                       std::ostream& err) {
  for (std::string& given : options.dictionaries) {
    if (!NamesAFile(given))
      options.names.push_back(std::move(given));
  }
  std::erase(options.dictionaries, std::string());
  for (const std::string& name : options.names) {
    if (std::optional<std::string> path = FindByName(name, environment)) {
      options.dictionaries.push_back(*path);
    } else {
      err << "qlread: no dictionary named '" << name << "' in the dictionary path ("
          << DescribePath(environment) << "); qlread --list shows those there\n";
      return EXIT_TROUBLE;
    }
  }
  if (!options.dictionaries.empty())
    return std::nullopt;
  if (!options.words.empty() && NamesAFile(options.words.front())) {
    options.dictionaries.push_back(options.words.front());
    options.words.erase(options.words.begin());
    return std::nullopt;
  }
  for (const std::filesystem::path& file : DictionariesInPath(environment))
    options.dictionaries.push_back(file.string());
  if (options.dictionaries.empty()) {
    err << "qlread: no dictionary given, and none in the dictionary path ("
        << DescribePath(environment)
        << "): name one first, or with -d, or put .dql files there\n"
           "Run with --help for more information.\n";
    return EXIT_TROUBLE;
  }
  return std::nullopt;
}

}  // namespace

int RunQlread(std::vector<std::string> args, std::ostream& out, std::ostream& err,
              const Surroundings& surroundings) {
  Options options;
  CLI::App app{"Reads, searches, dumps and verifies compiled dictionary files.", "qlread"};
  app.set_version_flag("--version", std::string("qlread (Quillory) ") + QUILLORY_VERSION);
  app.add_option("-d,--dictionary", options.dictionaries,
                 "a dictionary to read, a file or a name in the dictionary path; repeat for "
                 "several (then every argument is a WORD)")
      ->allow_extra_args(false);
  app.add_option("-u,--use", options.names,
                 "a dictionary of the dictionary path, by file stem or title; repeat for several")
      ->allow_extra_args(false);
  auto* list = app.add_flag("--list", options.list,
                            "list the dictionaries of the dictionary path ($QUILLORY_PATH, else "
                            "~/.local/share/quillory, /usr/local/share/quillory, "
                            "/usr/share/quillory)");
  app.add_option("DICT WORD", options.arguments,
                 "the dictionary (unless -d is given), then the headwords to look up");
  auto* prefix = app.add_option("--prefix", options.prefix,
                                "list the headwords starting with P, ignoring case and accents");
  auto* match =
      app.add_option("--match", options.match,
                     "list the headwords STRATEGY finds for WORD: " + search::StrategyNames())
          ->expected(2)
          ->allow_extra_args(false)
          ->type_name("STRATEGY WORD");
  auto* search =
      app.add_option("--search", options.search, "list the entries whose definitions hold TEXT");
  app.add_flag("-i,--ignore-case", options.ignoreCase, "--search compares case folded")
      ->needs(search);
  app.add_option("--limit", options.limitText,
                 "most headwords or entries --prefix, --match and --search list; 0 for all")
      ->capture_default_str();
  app.add_flag("--raw", options.raw,
               "show stored bytes: no conversion from GBK, escapes not rendered");
  auto* dump = app.add_flag("--dump", options.dump, "write the whole dictionary as text");
  app.add_option("--format", options.format, "--dump form: source, tab or jsonl")
      ->capture_default_str()
      ->check(CLI::IsMember({"source", "tab", "jsonl"}))
      ->needs(dump);
  auto* verify = app.add_flag("--verify", options.verify, "check the whole file");
  auto* json =
      app.add_flag("--json", options.json, "lookups and listings as one JSON object per line");
  auto* exact = app.add_flag("--exact", options.exact,
                             "a word stored as typed shows that headword alone, not the headwords "
                             "that differ from it only in case");
  app.add_option("--color,--colour", options.colourName,
                 "colour the headwords, names, cross-references and notes: auto (on a "
                 "terminal, unless NO_COLOR is set), always or never")
      ->capture_default_str();
  auto* complete = app.add_option("--complete-headword", options.completeHeadword,
                                  "the headwords starting with TEXT, one a line (for the "
                                  "shells' completion)")
                       ->type_name("TEXT");
  app.add_flag("--no-pager", options.noPager,
               "never send the output through $PAGER (default less -FRX) on a terminal");
  prefix->excludes(dump)->excludes(verify)->excludes(match)->excludes(search);
  match->excludes(dump)->excludes(verify)->excludes(search);
  search->excludes(dump)->excludes(verify);
  dump->excludes(verify);
  json->excludes(dump)->excludes(verify);
  complete->excludes(dump)->excludes(verify)->excludes(prefix)->excludes(match)->excludes(search);
  list->excludes(dump)->excludes(verify)->excludes(prefix)->excludes(match)->excludes(search);
  auto* languages = app.add_option("--languages", options.languagesText,
                                   "hunspell languages whose base forms a lookup tries (mice finds "
                                   "mouse): names separated by commas, or none; default "
                                   "$QLREAD_LANGUAGES, else the locale's language, else en_US");
  for (auto* command : {prefix, match, search, dump, verify}) {
    exact->excludes(command);
    languages->excludes(command);
  }

  // CLI11 would read "--prefix=" as --prefix waiting for the next argument: the empty prefix
  // is meant, which lists every headword.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--prefix=" || args[i] == "--search=" || args[i] == "--complete-headword=") {
      args[i].pop_back();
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
  if (!ColourChoiceNamed(options.colourName, options.colour)) {
    err << "qlread: --color: '" << options.colourName
        << "' is none of auto, always and never\nRun with --help for more information.\n";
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
  if (!options.languagesText) {
    if (const char* setting = std::getenv("QLREAD_LANGUAGES"); setting && *setting)
      options.languagesText = setting;
  }
  if (options.languagesText) {
    auto named = search::LanguagesNamed(*options.languagesText);
    if (!named.Ok()) {
      err << "qlread: --languages: " << named.Error().message << '\n';
      return EXIT_TROUBLE;
    }
    options.languages = std::move(named).Value();
  }
  options.words = options.arguments;
  if (options.list) {
    if (!options.words.empty() || !options.dictionaries.empty() || !options.names.empty()) {
      err << "qlread: --list takes no dictionary and no word\n";
      return EXIT_TROUBLE;
    }
    return ListDictionaries(surroundings.environment, options.json, out, err);
  }
  if (options.verify && options.dictionaries.empty() && options.names.empty()) {
    // --verify DICT...: every argument is a dictionary.
    options.dictionaries = std::move(options.words);
    options.words.clear();
  }
  if (const std::optional<int> failed =
          ResolveDictionaries(options, surroundings.environment, err)) {
    return *failed;
  }
  if (!options.words.empty() && (options.prefix || options.dump || options.verify ||
                                 !options.match.empty() || options.search)) {
    err << "qlread: WORD arguments go with none of --prefix, --match, --search, --dump and "
           "--verify\n";
    return EXIT_TROUBLE;
  }
  if (options.limitText != "100" && !options.prefix && options.match.empty() && !options.search) {
    err << "qlread: --limit goes with --prefix, --match or --search\n";
    return EXIT_TROUBLE;
  }
  if (options.dump && options.dictionaries.size() > 1) {
    err << "qlread: --dump takes one dictionary\n";
    return EXIT_TROUBLE;
  }
  return Session(options, surroundings, out, err).Run();
}

}  // namespace quillory::qlread
