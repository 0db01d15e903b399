/*
 * Compiles another format's dictionary in two stages: an importer's entries are written to a
 * scratch file in the generator's source form, and the generator then compiles that file. Parse
 * yields either the options or a refusal, and the format, from --from or else from the input's
 * name, picks the importer. Import runs both stages and returns the figures for the summary. The
 * output is committed only after that; a RunFailure or std::bad_alloc on the way becomes one
 * message and status 1.
 */
#include "qlimport/RunQlimport.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <variant>

#include "compilerun/DictionaryOutput.h"
#include "compilerun/RunSummary.h"
#include "compilerun/TerminalProgress.h"
#include "format/DictionaryFormat.h"
#include "import/ImportText.h"
#include "import/Importer.h"
#include "io/DictionaryPath.h"
#include "io/RunFailure.h"
#include "job/DictionaryGenerator.h"

namespace quillory {
namespace {

constexpr const char* USAGE =
    "Usage: qlimport [-i] [-o OUT.dql] [--from stardict|dictd|tab] [--title T]\n"
    "                [--description D] [--keep-markup] [--no-synonyms] INPUT\n";

// The optional fields keep an option that was not given apart from one given an empty value: an
// empty --title replaces the input's title, a missing one does not.
struct Options {
  std::string input;
  std::optional<std::string> output;
  std::optional<InputFormat> format;
  std::optional<std::string> title;
  std::optional<std::string> description;
  ImportOptions import;
  std::uint32_t flags = 0;
  bool help = false;
  bool version = false;
};

// The option a CLI11 error is about: its message begins with the option's name and a colon.
std::string OptionOf(const CLI::ParseError& error) {
  const std::string message = error.what();
  // For "--title: 1 required TEXT missing" this gives "--title"; a message without a colon comes
  // back whole.
  return message.substr(0, message.find(':'));
}

// The options, or the reason they are refused. --help and --version are flags here, not
// CLI11's own, so that a refused command line is refused whatever else it asks.
std::variant<Options, std::string> Parse(const std::vector<std::string>& arguments) {
  Options options;
  CLI::App app("qlimport", "qlimport");
  // Called without a name, this removes CLI11's built-in help option, which would clash with the
  // "-h,--help" flag added below.
  app.set_help_flag();
  // Unknown options then collect in remaining() instead of failing the parse, and are refused
  // below in qlimport's own words.
  app.allow_extras();
  bool ignoreCase = false;
  bool keepMarkup = false;
  bool noSynonyms = false;
  std::string output;
  std::string title;
  std::string description;
  std::string from;
  std::vector<std::string> inputs;
  app.add_flag("-h,--help", options.help);
  app.add_flag("--version", options.version);
  app.add_flag("-i", ignoreCase);
  app.add_flag("--keep-markup", keepMarkup);
  app.add_flag("--no-synonyms", noSynonyms);
  // The code below reads this list by position: 0 is -o, 1 --title, 2 --description, 3 --from.
  // Keep the order when adding an option.
  std::vector<CLI::Option*> valued = {
      app.add_option("-o", output), app.add_option("--title", title),
      app.add_option("--description", description), app.add_option("--from", from)};
  // A repeated option takes its last value, so "-o a -o b" writes to b. By default CLI11 would
  // throw an ArgumentMismatch, which is reported here as a missing value.
  for (CLI::Option* option : valued) {
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  // A list rather than a single string, so that a second input is collected and can be named in
  // the refusal.
  app.add_option("input", inputs);
  try {
    // CLI11's parse of a vector consumes the arguments from the back, so they are handed over last
    // one first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& error) {
    // ArgumentMismatch is itself a ParseError, so its handler has to stand before the general one.
    return OptionOf(error) + " needs a value";
  } catch (const CLI::ParseError& error) {
    return error.what();
  }
  // Tests whether the option was given, not whether its text is empty, so an empty --from is
  // refused instead of falling back on the input's name.
  if (valued[3]->count() != 0) {
    if (from == "stardict") {
      options.format = InputFormat::STARDICT;
    } else if (from == "dictd") {
      options.format = InputFormat::DICTD;
    } else if (from == "tab") {
      options.format = InputFormat::TAB;
    } else {
      return "--from takes stardict, dictd or tab, not '" + from + "'";
    }
  }
  // What CLI11 leaves are the unknown options and "--", after which every argument is an input.
  for (const std::string& extra : app.remaining()) {
    if (extra != "--" && extra.size() > 1 && extra[0] == '-') {
      return "unknown option '" + extra + "'";
    }
  }
  // Tested after the unknown options, so that "-x a b" is refused for -x and not for its two
  // inputs.
  if (inputs.size() > 1) {
    return "more than one input ('" + inputs[0] + "' and '" + inputs[1] + "')";
  }
  if (inputs.empty() && !options.help && !options.version) {
    return "no input given";
  }
  if (!inputs.empty()) {
    options.input = inputs[0];
  }
  if (valued[0]->count() != 0) {
    options.output = output;
  }
  if (valued[1]->count() != 0) {
    options.title = title;
  }
  if (valued[2]->count() != 0) {
    options.description = description;
  }
  if (ignoreCase) {
    options.flags |= FLAG_IGNORE_CASE;
  }
  options.import.keepMarkup = keepMarkup;
  options.import.synonyms = !noSynonyms;
  return options;
}

// "/d/foo" gives "foo", a path without a slash comes back unchanged, and one ending in a slash
// gives an empty name.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `readInPart`: the input's field was longer than what was read of it, `text`. True when the
// text is cut.
bool WarnAboutCuts(const std::string& text, bool readInPart, std::size_t limit, const char* what,
                   std::ostream& errors) {
  // The limit applies to the escaped text, so a text within the limit as read is still reported
  // when escaping takes it past.
  std::string escaped;
  AppendEscaped(text, escaped);
  if (escaped.size() <= limit && !readInPart) {
    return false;
  }
  // The line is left open so that the caller can add to it; whoever gets true must end it. The
  // text itself is not shortened here.
  errors << "qlimport: warning: the " << what << " was cut to " << EscapedCut(escaped, limit)
         << " bytes (of " << (readInPart ? "more than " : "") << escaped.size() << ")";
  return true;
}

// Import fills in the figures, but place is set by RunQlimport, which knows the format.
struct Summary {
  ImportCounts counts;
  std::uint64_t entriesWritten = 0;
  std::uint64_t madeUnique = 0;
  std::uint64_t dictionaryBytes = 0;
  std::string place;  // "entry" or "line": how the input numbers its entries
};

void PrintSummary(const Summary& summary, const std::string& input, const std::string& output,
                  std::ostream& errors) {
  const ImportCounts& counts = summary.counts;
  errors << "qlimport: " << Counted(summary.entriesWritten, "entry", "entries") << " written to "
         << output << " (" << DescribeSize(summary.dictionaryBytes) << ") from " << input;
  if (counts.synonyms != 0) {
    errors << ", " << Counted(counts.synonyms, "of them a synonym", "of them synonyms");
  }
  errors << '\n';
  if (summary.madeUnique != 0) {
    errors << "qlimport: " << Counted(summary.madeUnique, "headword", "headwords")
           << " made unique by appended spaces\n";
  }
  if (counts.resourcesLeftOut != 0) {
    errors << "qlimport: " << Counted(counts.resourcesLeftOut, "resource", "resources")
           << " (sound, pictures, other data) left out";
    if (counts.withoutText != 0) {
      errors << "; " << Counted(counts.withoutText, "entry", "entries")
             << " held nothing else and were left out";
    }
    errors << '\n';
  }
  const DroppedPairs& dropped = counts.dropped;
  if (dropped.Total() != 0) {
    errors << "qlimport: " << Counted(dropped.Total(), "entry", "entries")
           << " left out: " << DescribeDropCounts(dropped) << '\n';
    for (const DroppedPair& pair : dropped.First()) {
      // The member is called line for every format, but it is printed after place, so it reads as
      // an entry number unless the input is a tab file.
      errors << "qlimport:   " << summary.place << ' ' << pair.line << ": "
             << DescribeDropReason(pair.reason) << '\n';
    }
  }
  if (counts.unstorable != 0) {
    errors << "qlimport: " << Counted(counts.unstorable, "entry", "entries")
           << " left out for a byte 0x1A, first " << summary.place << ' ' << counts.firstUnstorable
           << '\n';
  }
  errors << std::flush;
}

// Imports and compiles; throws RunFailure or std::bad_alloc. Returns the summary's figures.
Summary Import(const Options& options, Importer& importer, const std::string& stem,
               StdioFile& output, std::ostream& errors, bool errorsIsTerminal) {
  const ImportHeader& header = importer.Header();
  // The --title text wins even when empty, then a non-empty title from the input, then the stem's
  // last part: "foo" for the stem "/d/foo".
  const std::string title = options.title           ? *options.title
                            : !header.title.empty() ? header.title
                                                    : BaseName(stem);
  const std::string description = options.description.value_or(header.description);
  if (WarnAboutCuts(title, !options.title && header.titleReadInPart, MAX_TITLE_BYTES, "title",
                    errors)) {
    errors << std::endl;
  }
  // A description the header cannot hold is kept whole as the information entry.
  const bool information =
      !options.description && WarnAboutCuts(description, header.descriptionReadInPart,
                                            MAX_DESCRIPTION_BYTES, "description", errors);
  if (information) {
    errors << "; the whole text is kept as the dictionary's information" << std::endl;
  }
  // A description from --description is only warned about and never becomes the information entry.
  // At most one of the two description checks runs, since each requires the opposite of
  // options.description.
  if (options.description &&
      WarnAboutCuts(description, false, MAX_DESCRIPTION_BYTES, "description", errors)) {
    errors << std::endl;
  }

  std::optional<TerminalProgress> progress;
  if (errorsIsTerminal) {
    // The import stage starts with size 0, the same figure that stands in below when the scratch
    // file's size is not known.
    progress.emplace(errors, 0);
  }
  ProgressSink& sink = progress ? static_cast<ProgressSink&>(*progress) : NoProgress();
  StdioFile source = StdioFile::CreateScratch();
  Summary summary;
  bool informationWritten = false;
  {
    // The writer lives only in this block, so it is finished and gone before the scratch file is
    // flushed and rewound.
    SourceWriter writer(source, title, description, sink);
    importer.WriteEntries(writer);
    // Taken before the information entry is written, so that the summary counts the input's own
    // entries. If the count then goes from 100 to 101, the information entry was written.
    summary.counts = writer.Counts();
    if (information) {
      importer.WriteInformation(writer);
      informationWritten = writer.Counts().entries != summary.counts.entries;
    }
    writer.Finish();
  }
  // The same stream turns from writing to reading here: the buffered entries must be flushed, and
  // the position set back to the start, before the generator reads.
  source.Flush();
  source.Rewind();
  if (progress) {
    progress->Clear();
    // Replaces the first progress object with one that knows the scratch file's size. The sink
    // above was bound to the old object, so the generator gets a new reference.
    progress.emplace(errors, source.RegularFileSize().value_or(0));
  }
  DictionaryGenerator job(source, output, options.flags,
                          progress ? static_cast<ProgressSink&>(*progress) : NoProgress());
  job.Sort();
  job.Compress();
  job.Write();
  source.Close();
  if (progress) {
    progress->Clear();
  }
  // The job also counts the information entry: 101 compiled entries with it are reported as 100.
  summary.entriesWritten =
      static_cast<std::uint64_t>(job.EntryCount()) - (informationWritten ? 1 : 0);
  summary.madeUnique = job.HeadwordsMadeUnique();
  summary.dictionaryBytes = job.DictionaryBytes();
  if (job.DroppedTitleBytes() != 0 || job.DroppedDescriptionBytes() != 0) {
    errors << "qlimport: warning: dropped "
           << job.DroppedTitleBytes() + job.DroppedDescriptionBytes()
           << " byte(s) of the title and description that the dictionary file cannot store"
           << std::endl;
  }
  return summary;
}

}  // namespace

int RunQlimport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors,
                bool errorsIsTerminal) {
  std::variant<Options, std::string> parsed = Parse(arguments);
  if (const std::string* refusal = std::get_if<std::string>(&parsed)) {
    errors << "qlimport: " << *refusal << '\n' << USAGE << std::flush;
    return 2;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) {
    out << USAGE << std::flush;
    return 0;
  }
  if (options.version) {
    out << "qlimport (Quillory) " << QUILLORY_VERSION << '\n' << std::flush;
    return 0;
  }
  // An explicit --from wins, and the name is then not looked at.
  const std::optional<InputFormat> format =
      options.format ? options.format : FormatFromName(options.input);
  if (!format) {
    errors << "qlimport: cannot tell the format of '" << options.input
           << "' from its name; name it with --from stardict, dictd or tab" << std::endl;
    return 2;
  }
  // The stem serves three ends: it locates a StarDict or dictd input, names the default output,
  // and supplies the title of last resort.
  const std::string stem = StemOf(options.input, *format);
  const std::string outputPath = options.output.value_or(stem + ".dql");

  std::string failure;
  std::optional<Summary> summary;
  try {
    // The input is opened before the output, so one that cannot be opened leaves the output path
    // untouched, and its descriptors are there to compare. The tab importer takes the input path
    // itself and no import options.
    std::unique_ptr<Importer> importer =
        *format == InputFormat::STARDICT ? OpenStarDict(stem, options.import)
        : *format == InputFormat::DICTD  ? OpenDictd(stem, options.import)
                                         : OpenTabFile(options.input, BaseName(stem));
    // Opening the importer may have left an errno behind; cleared, so that only a reason from Open
    // is added to the message.
    errno = 0;
    std::variant<DictionaryOutput, OutputRefusal> opened =
        DictionaryOutput::Open(outputPath, importer->InputDescriptors());
    if (const OutputRefusal* refusal = std::get_if<OutputRefusal>(&opened)) {
      if (*refusal == OutputRefusal::IsTheSource) {
        throw RunFailure(outputPath + " is an input file itself");
      }
      throw RunFailure("cannot create " + outputPath +
                       (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
    }
    // Local to the try block, so an exception from Import destroys it uncommitted before the
    // failure is printed.
    DictionaryOutput output = std::get<DictionaryOutput>(std::move(opened));
    summary = Import(options, *importer, stem, output.File(), errors, errorsIsTerminal);
    summary->place = *format == InputFormat::TAB ? "line" : "entry";
    output.Commit();
  } catch (const RunFailure& error) {
    failure = error.what();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  }
  if (!failure.empty()) {
    errors << "qlimport: " << failure << std::endl;
    return 1;
  }
  // Without a terminal a successful run prints no summary, though warnings from Import still
  // appear.
  if (errorsIsTerminal) {
    PrintSummary(*summary, options.input, outputPath, errors);
    if (const std::string note = WhereToPutNote(outputPath, std::getenv); !note.empty())
      errors << "qlimport: " << note << std::flush;
  }
  return 0;
}

}  // namespace quillory
