/*
 * Turns environment variables into an ordered list of folders, from which the other functions tell
 * which dictionaries lie there, whether a file's folder is among them and where a new one should
 * go. The list is worked out afresh on each call, so a changed variable counts at once.
 * File-system errors go into error codes, so an unreadable folder adds nothing instead of
 * throwing.
 */
#include "io/DictionaryPath.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace quillory {

namespace fs = std::filesystem;

std::vector<fs::path> DictionaryFolders(const Environment& environment) {
  std::vector<fs::path> folders;
  const char* listed = environment("QUILLORY_PATH");
  if (listed != nullptr && *listed != '\0') {
    const std::string text = listed;
    std::size_t start = 0;
    // "a::b" gives "a" from 0 to 1, skips the empty entry at 2, gives "b" from 3 to 4, and start =
    // 5 then ends the loop.
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find(':', start), text.size());
      if (end > start)
        folders.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
    // A value of just ":" names no folder and falls through to the defaults, so
    // PersonalDictionaryFolder can take front() unchecked.
    if (!folders.empty())
      return folders;
  }
  const char* data = environment("XDG_DATA_HOME");
  if (data != nullptr && *data == '/') {
    folders.push_back(fs::path(data) / "quillory");
  } else if (const char* home = environment("HOME"); home != nullptr && *home != '\0') {
    folders.push_back(fs::path(home) / ".local/share/quillory");
  }
  folders.emplace_back("/usr/local/share/quillory");
  folders.emplace_back("/usr/share/quillory");
  return folders;
}

std::vector<fs::path> DictionariesInPath(const Environment& environment) {
  std::vector<fs::path> found;
  std::set<std::string> stems;
  for (const fs::path& folder : DictionaryFolders(environment)) {
    std::error_code error;
    std::vector<fs::path> here;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() == ".dql" && !it->is_directory(error))
        here.push_back(it->path());
    }
    // A directory listing comes in no set order; sorting each folder by itself keeps the folders'
    // own order.
    std::sort(here.begin(), here.end());
    for (const fs::path& file : here) {
      if (stems.insert(file.stem().string()).second)
        found.push_back(file);
    }
  }
  return found;
}

bool InDictionaryPath(const fs::path& file, const Environment& environment) {
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(fs::absolute(file, error).parent_path(), error);
  for (const fs::path& listed : DictionaryFolders(environment)) {
    std::error_code ignored;
    if (fs::equivalent(folder, listed, ignored))
      return true;
  }
  return false;
}

fs::path PersonalDictionaryFolder(const Environment& environment) {
  return DictionaryFolders(environment).front();
}

std::string WhereToPutNote(const fs::path& file, const Environment& environment) {
  if (InDictionaryPath(file, environment))
    return "";
  return "to look words up without naming the file (qlread WORD), move it into " +
         PersonalDictionaryFolder(environment).string() +
         ", a folder of the dictionary path (qlread --list shows what is there)\n";
}

}  // namespace quillory
