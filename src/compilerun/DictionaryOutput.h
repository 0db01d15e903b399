// The dictionary file of one qlgen run, opened at start-up and committed at the end.
//
// Where the dictionary path leads to a regular file or to nothing, the dictionary is written
// as a ReplacementFile: an existing dictionary stays whole until the new one is complete, and
// a failed or interrupted run leaves it as it was. Symbolic links are followed, so a linked
// dictionary is replaced at the end of its links and the links stay. Where the path leads to
// anything else (a device such as /dev/full, a FIFO), it is opened with "wb+" and written
// directly, and a failed run leaves it alone. No file the run reads is ever opened for writing.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "io/ReplacementFile.h"
#include "io/StdioFile.h"

namespace quillory {

enum class OutputRefusal {
  // "wb+" would fail on the path (a folder, a file without write permission, a folder
  // without room for a file), or the temporary file cannot be made.
  CannotCreate,
  // The path leads to a file the run reads (the source, an input), through any link: the same
  // device and inode.
  IsTheSource,
};

class DictionaryOutput {
 public:
  // Opens the dictionary for `path`; `inputs` are the descriptors of every file the run reads
  // (the source; each file of an imported dictionary). Refused before anything is created or
  // changed.
  static std::variant<DictionaryOutput, OutputRefusal> Open(const std::string& path,
                                                            std::span<const int> inputs);

  // Open until closed by its user or by Commit.
  StdioFile& File() { return replacement ? replacement->File() : *direct; }
  // Closes the file if it is still open and puts the new dictionary in place. Throws
  // RunFailure; the earlier dictionary is then left as it was once this object is gone.
  void Commit();

 private:
  explicit DictionaryOutput(std::unique_ptr<ReplacementFile> replacement);
  explicit DictionaryOutput(StdioFile direct);

  std::unique_ptr<ReplacementFile> replacement;
  std::optional<StdioFile> direct;
};

}  // namespace quillory
