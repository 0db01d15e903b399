/*
 * Takes one compile from the banner to the exit status: it checks the arguments, opens the source
 * and then the output, and drives the generator through Sort, Compress and Write. Refusals before
 * the output is open end with the usage text; later failures arrive as exceptions and are reported
 * once the uncommitted output is gone. Compile hands the figures of a finished run back in a
 * RunSummary, and the dictionary's path is added after the commit. RunQlgenProcess wraps the run
 * in a checked standard output, whose write error can turn a status of 0 into 1.
 */
#include "qlgen/RunQlgen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <variant>

#include "compilerun/DictionaryOutput.h"
#include "compilerun/RunSummary.h"
#include "compilerun/TerminalProgress.h"
#include "format/DictionaryFormat.h"
#include "format/TextMask.h"
#include "io/CheckedOutput.h"
#include "io/DictionaryPath.h"
#include "io/RunFailure.h"
#include "io/StdioFile.h"
#include "job/DictionaryGenerator.h"
#include "qlgen/CommandLine.h"
#include "qlgen/ConsoleText.h"
#include "qlgen/SourceHints.h"

namespace quillory {
namespace {

int Usage(std::ostream& out) {
  PrintUsage(out);
  return 1;
}

void WarnAboutDroppedBytes(const DictionaryGenerator& job, std::ostream& errors) {
  if (job.DroppedTitleBytes() != 0) {
    char value[8];
    // The value shown is TITLE_END after MaskTextByte, not TITLE_END itself. The cast to an
    // unsigned byte stops a value of 0x80 or more from being sign-extended, so the text is four
    // characters and fits the buffer.
    std::snprintf(value, sizeof value, "0x%02X",
                  static_cast<std::uint8_t>(MaskTextByte(static_cast<char>(TITLE_END))));
    errors << "qlgen: warning: dropped " << job.DroppedTitleBytes() << " title byte(s) of value "
           << value << ", which the dictionary file cannot store" << std::endl;
  }
  if (job.DroppedDescriptionBytes() != 0) {
    errors << "qlgen: warning: dropped " << job.DroppedDescriptionBytes()
           << " description byte(s) that the dictionary file cannot store" << std::endl;
  }
}

void WarnAboutEarlyEnd(const DictionaryGenerator& job, std::ostream& errors) {
  if (const std::optional<EarlyEnd>& end = job.EndedEarly()) {
    PrintEarlyEndWarning(end->mark.line, end->unread.count, end->unread.exact, errors);
  }
}

// Everything after the dictionary file exists. Throws RunFailure or std::bad_alloc. With a
// terminal, draws the progress. Returns what the summary tells.
RunSummary Compile(StdioFile& source, StdioFile& output, std::uint32_t flags, std::ostream& out,
                   std::ostream& errors, bool errorsIsTerminal) {
  std::optional<std::uint64_t> sourceSize;
  std::optional<TerminalProgress> progress;
  if (errorsIsTerminal) {
    // Asked for only when progress is drawn. Otherwise sourceSize stays empty, and the summary
    // falls back on the bytes the job has read.
    sourceSize = source.RegularFileSize();
    progress.emplace(errors, sourceSize.value_or(0));
  }
  // Run after a phase that draws, so that warnings and summary do not land on the progress line,
  // which shares the errors stream.
  const auto clearProgress = [&] {
    if (progress) {
      progress->Clear();
    }
  };
  // The job is given a reference to the sink, so progress is declared before it and outlives it.
  // The cast gives both arms of the conditional one type.
  DictionaryGenerator job(source, output, flags,
                          progress ? static_cast<ProgressSink&>(*progress) : NoProgress());
  out << "Sorting..." << std::endl;
  job.Sort();
  clearProgress();
  WarnAboutDroppedBytes(job, errors);
  WarnAboutEarlyEnd(job, errors);
  out << "Compressing..." << std::endl;
  job.Compress();
  clearProgress();
  out << "Writing..." << std::endl;
  job.Write();
  RunSummary summary;
  summary.entries = static_cast<std::uint64_t>(job.EntryCount());
  summary.headwordsMadeUnique = job.HeadwordsMadeUnique();
  summary.dropped = job.Dropped();
  summary.sourcePath = source.Name();
  summary.sourceBytes = sourceSize.value_or(job.SourceBytesRead());
  summary.dictionaryBytes = job.DictionaryBytes();
  return summary;
}

}  // namespace

int RunQlgen(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors,
             bool errorsIsTerminal) {
  PrintBanner(out);
  if (arguments.empty()) {
    errors << "qlgen: no source file given" << std::endl;
    return Usage(out);
  }
  // Taking subspan(1) needs at least one argument, which the empty check above ensures.
  for (const std::string& unknown : UnknownOptions(std::span(arguments).subspan(1))) {
    errors << "qlgen: warning: ignoring the argument '" << unknown
           << "' (the options are -i and -gbk)" << std::endl;
  }
  std::optional<StdioFile> source = StdioFile::OpenForReading(arguments[0]);
  if (!source) {
    errors << "qlgen: cannot open '" << arguments[0] << "': " << std::strerror(errno) << std::endl;
    return Usage(out);
  }
  if (LooksLikeTabFile(source->Descriptor())) {
    errors << "qlgen: warning: most lines of " << arguments[0]
           << " hold a TAB, as a tab file's do, yet qlgen reads a headword line and a definition "
              "line per entry; to compile a tab file use qlimport"
           << std::endl;
  }
  const std::string outputPath = OutputPathFor(arguments[0]);
  // Cleared so that a refusal that sets no errno is reported without a reason, not with a stale
  // one.
  errno = 0;
  // Open gets the source's descriptor as well as the path, and can answer IsTheSource.
  const int inputs[] = {source->Descriptor()};
  std::variant<DictionaryOutput, OutputRefusal> opened = DictionaryOutput::Open(outputPath, inputs);
  if (const OutputRefusal* refusal = std::get_if<OutputRefusal>(&opened)) {
    if (*refusal == OutputRefusal::IsTheSource) {
      errors << "qlgen: " << outputPath << " is the source file itself" << std::endl;
    } else {
      errors << "qlgen: cannot create '" << outputPath << "'"
             << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string())
             << std::endl;
    }
    return Usage(out);
  }
  const std::uint32_t flags = ParseFlags(std::span(arguments).subspan(1));

  std::string failure;
  std::optional<RunSummary> summary;
  {
    // Moved out of the variant so that its lifetime ends with this block, before the failure is
    // printed.
    DictionaryOutput output = std::get<DictionaryOutput>(std::move(opened));
    try {
      summary = Compile(*source, output.File(), flags, out, errors, errorsIsTerminal);
      // Reached only when Compile returned; an exception skips it and leaves the output
      // uncommitted.
      output.Commit();
    } catch (const RunFailure& error) {
      failure = error.what();
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
  }  // an uncommitted dictionary is gone here, and an earlier one is as it was
  // An empty text stands for success, so a RunFailure must carry a message; summary is set
  // whenever Compile returned.
  if (!failure.empty()) {
    errors << "qlgen: " << failure << std::endl;
    return 1;
  }
  out << std::endl;
  out << "Done!" << std::endl;
  summary->dictionaryPath = outputPath;
  if (errorsIsTerminal) {
    PrintRunSummary(*summary, errors);
    if (const std::string note = WhereToPutNote(outputPath, std::getenv); !note.empty())
      errors << "qlgen: " << note << std::flush;
  }
  // An empty dictionary still counts as done, with status 0, and this warning appears without a
  // terminal too.
  if (summary->entries == 0) {
    PrintEmptyDictionaryWarning(*summary, errors);
  }
  return 0;
}

int RunQlgenProcess(const std::vector<std::string>& arguments, int outputDescriptor,
                    std::ostream& errors, bool errorsIsTerminal) {
  CheckedOutput output(outputDescriptor);
  std::ostream out(&output);
  int status = RunQlgen(arguments, out, errors, errorsIsTerminal);
  // Closed after the run, so that errors in the last buffered bytes are seen; nothing may be
  // written to out after this.
  const int error = output.Close();
  if (error != 0 && error != EPIPE) {
    errors << "qlgen: write error: " << std::strerror(error) << std::endl;
    status = 1;
  }
  return status;
}

}  // namespace quillory
