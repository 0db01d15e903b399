/*
 * Runs one command-line compile from banner to exit status. The source is opened first, then the
 * output, which is given the source so that it can refuse to overwrite it; only then does the job
 * sort, compress and write. Failures in those phases arrive as exceptions and become one message
 * and status 1, while a failure to open either file prints the usage text.
 */
#include "cli/RunQlgen.h"

#include <cstdio>
#include <new>
#include <variant>

#include "cli/CommandLine.h"
#include "cli/ConsoleText.h"
#include "cli/DictionaryOutput.h"
#include "format/DictionaryFormat.h"
#include "format/TextMask.h"
#include "io/RunFailure.h"
#include "io/StdioFile.h"
#include "job/DictionaryGenerator.h"

namespace quillory {
namespace {

int Usage(std::ostream& out) {
  PrintUsage(out);
  return 1;
}

void WarnAboutDroppedBytes(const DictionaryGenerator& job, std::ostream& errors) {
  if (job.DroppedTitleBytes() != 0) {
    char value[8];
    // TITLE_END goes through the text mask before it is shown. The unsigned cast keeps a value of
    // 0x80 or more at two hex digits, so the text and its terminator take five of the eight bytes.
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

// Everything after the dictionary file exists. Throws RunFailure or std::bad_alloc.
void Compile(StdioFile& source, StdioFile& output, std::uint32_t flags, std::ostream& out,
             std::ostream& errors) {
  DictionaryGenerator job(source, output, flags);
  // std::endl flushes, so each phase is announced before its work starts.
  out << "Sorting..." << std::endl;
  job.Sort();
  WarnAboutDroppedBytes(job, errors);
  out << "Compressing..." << std::endl;
  job.Compress();
  out << "Writing..." << std::endl;
  job.Write();
}

}  // namespace

int RunQlgen(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  PrintBanner(out);
  if (arguments.empty()) {
    return Usage(out);
  }
  std::optional<StdioFile> source = StdioFile::OpenForReading(arguments[0]);
  if (!source) {
    return Usage(out);
  }
  const std::string outputPath = OutputPathFor(arguments[0]);
  std::variant<DictionaryOutput, OutputRefusal> opened =
      DictionaryOutput::Open(outputPath, *source);
  if (const OutputRefusal* refusal = std::get_if<OutputRefusal>(&opened)) {
    if (*refusal == OutputRefusal::IS_THE_SOURCE) {
      errors << "qlgen: " << outputPath << " is the source file itself" << std::endl;
    }
    return Usage(out);
  }
  const std::uint32_t flags = ParseFlags(std::span(arguments).subspan(1));

  // Filled by the handlers below and printed only after the block, once the output object has been
  // destroyed.
  std::string failure;
  {
    DictionaryOutput output = std::get<DictionaryOutput>(std::move(opened));
    try {
      Compile(*source, output.File(), flags, out, errors);
      // Reached only when every phase has returned without throwing; otherwise the output is
      // destroyed uncommitted.
      output.Commit();
    } catch (const RunFailure& error) {
      failure = error.what();
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
  }  // an uncommitted dictionary is gone here, and an earlier one is as it was
  if (!failure.empty()) {
    errors << "qlgen: " << failure << std::endl;
    return 1;
  }
  out << std::endl;
  out << "Done!" << std::endl;
  return 0;
}

}  // namespace quillory
