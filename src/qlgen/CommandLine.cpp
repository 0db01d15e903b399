/*
 * Sorts the words after the source path into flag bits and a list of ignored ones; ParseFlags and
 * UnknownOptions must know the same spellings, or an option would be obeyed and warned about at
 * once.
 */
#include "qlgen/CommandLine.h"

#include <algorithm>

#include "format/DictionaryFormat.h"

namespace quillory {

std::string OutputPathFor(const std::string& sourcePath) {
  return sourcePath + ".dql";
}

std::uint32_t ParseFlags(std::span<const std::string> options) {
  std::uint32_t flags = 0;
  for (const std::string& option : options) {
    if (option == "-i") {
      flags |= FLAG_IGNORE_CASE;
    } else if (option == "-gbk") {
      flags |= FLAG_GBK;
    }
  }
  return flags;
}

std::vector<std::string> UnknownOptions(std::span<const std::string> options) {
  std::vector<std::string> unknown;
  for (const std::string& option : options) {
    // Given "-x -i -x", the list ends as just "-x".
    if (option != "-i" && option != "-gbk" &&
        std::find(unknown.begin(), unknown.end(), option) == unknown.end()) {
      unknown.push_back(option);
    }
  }
  return unknown;
}

}  // namespace quillory
