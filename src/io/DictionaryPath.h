// The dictionary path: the folders where qlread looks for dictionaries that no command line
// names, and where qlgen and qlimport say to put a new one. One home for the rule, so that the
// tool that writes a dictionary and the one that reads it agree on where it is found.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillory {

// Looks an environment variable up: nullptr when unset. std::getenv in the programs.
using Environment = std::function<const char*(const char*)>;

// The folders in order, never none: each of $QUILLORY_PATH's colon-separated entries when it
// names any (empty entries skipped); else $XDG_DATA_HOME/quillory ($HOME/.local/share/quillory
// when XDG_DATA_HOME is unset, empty or relative, as the XDG base directory rules say), then
// /usr/local/share/quillory and /usr/share/quillory. Folders need not exist. Reads only the
// environment.
std::vector<std::filesystem::path> DictionaryFolders(const Environment& environment);

// Every file ending in ".dql" directly in the folders, in folder order and by name within a
// folder; a file stem found in an earlier folder hides the same stem later on, as PATH does
// with programs. Folders that do not exist or cannot be read are passed over. Cost: one
// directory listing per folder.
std::vector<std::filesystem::path> DictionariesInPath(const Environment& environment);

// Whether a dictionary written at `file` would be found there (its folder is one of the path's,
// compared after resolving both). Cost: a few stat calls.
bool InDictionaryPath(const std::filesystem::path& file, const Environment& environment);

// The folder a person should put a new dictionary into: the first of the path's. For the notes
// qlgen and qlimport print.
std::filesystem::path PersonalDictionaryFolder(const Environment& environment);

// The note qlgen and qlimport print after writing `file` (text after their "tool: " prefix,
// ending in a line end): where to put it for qlread to find it without its path. Empty when
// it is already in the dictionary path.
std::string WhereToPutNote(const std::filesystem::path& file, const Environment& environment);

}  // namespace quillory
