// Dictionaries named without a path: what a command-line argument stands for, the dictionaries
// of the dictionary path (io/DictionaryPath.h) picked by name, and qlread --list.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "io/DictionaryPath.h"

namespace quillory::qlread {

// Whether an argument names a dictionary file rather than a word or a name: a file that
// exists, or text shaped like a path (holding a '/', or ending in ".dql"), so that a mistyped
// file name is reported as one instead of being looked up as a word. Cost: one stat.
bool NamesAFile(const std::string& argument);

// The dictionary of the path whose file stem is `name`, else the first whose title is `name`
// ignoring ASCII case; nothing when none is. Opens each dictionary's header for its title,
// only when no stem matched.
std::optional<std::string> FindByName(const std::string& name, const Environment& environment);

// `qlread --list`: one line per dictionary of the path, name (file stem), title, entry count and
// file, tab-separated (or one JSON object each); one that cannot be opened is listed with the
// reason on `err`. Returns 0, or 1 when the path holds no dictionary (saying where it looked).
int ListDictionaries(const Environment& environment, bool json, std::ostream& out,
                     std::ostream& err);

// Where qlread looked, for the messages: the folders joined by ':'.
std::string DescribePath(const Environment& environment);

}  // namespace quillory::qlread
