/*
 * Derives the output path from the source path and turns option strings into compile flags.
 */
#include "cli/CommandLine.h"

#include "format/DictionaryFormat.h"

namespace quillory {

std::string OutputPathFor(const std::string& sourcePath) {
  return sourcePath + ".dql";
}

std::uint32_t ParseFlags(std::span<const std::string> options) {
  std::uint32_t flags = 0;
  for (const std::string& option : options) {
    // Unrecognised options are ignored, and repeating one changes nothing.
    if (option == "-i") {
      flags |= FLAG_IGNORE_CASE;
    } else if (option == "-gbk") {
      flags |= FLAG_GBK;
    }
  }
  return flags;
}

}  // namespace quillory
