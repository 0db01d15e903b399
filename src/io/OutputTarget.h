// Where a dictionary path leads: the file that writing through the path would reach, found by
// following its symbolic links, and what is there now. Nothing is created or changed.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace quillory {

struct OutputTarget {
  // The path itself, or the end of its chain of symbolic links (relative links resolved
  // against the folder of the link that holds them).
  std::string path;
  bool exists = false;
  // The file at `path` when it exists; never a symbolic link.
  struct stat status {};
};

// Empty when the path leads nowhere a file could be written: a loop of links, a folder on
// the way that is missing a permission or is not a folder, a failed check. A missing last
// file is no failure: `exists` is then false.
std::optional<OutputTarget> FindOutputTarget(const std::string& path);

}  // namespace quillory
