/*
 * Works out which dictionary a command-line argument means and lists those that can be found.
 * Lookup by name and listing both walk the files DictionariesInPath returns, in that order, and
 * take titles through ShownTitle, so a title is matched in the same form as it is listed. Nothing
 * is cached: each call searches the folders again and reopens the files it needs.
 */
#include "qlread/DictionaryNames.h"

#include <quillory/reader.h>
#include <quillory/search.h>
#include <sys/stat.h>

#include "qlread/EntryWriters.h"

namespace quillory::qlread {
namespace {

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // Bytes outside A to Z compare exactly, so "BANK" equals "bank" but a UTF-8 "Über" differs
    // from "über".
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// A title for people: UTF-8 from the dictionary's encoding, as stored where it is not valid.
std::string ShownTitle(const Dictionary& dictionary) {
  auto text = search::ToUtf8(search::EncodingOf(dictionary.Info()), dictionary.Info().title);
  return text.Ok() ? text.Value() : dictionary.Info().title;
}

}  // namespace

bool NamesAFile(const std::string& argument) {
  struct stat status {};
  // A directory does not count here, so a word that is also a folder's name, such as "words", can
  // still be looked up; "./words" is taken as a path by its slash.
  if (stat(argument.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
    return true;
  const bool endsInDql = argument.size() > 4 && argument.ends_with(".dql");
  return argument.find('/') != std::string::npos || endsInDql;
}

std::optional<std::string> FindByName(const std::string& name, const Environment& environment) {
  const std::vector<std::filesystem::path> files = DictionariesInPath(environment);
  for (const std::filesystem::path& file : files) {
    if (file.stem().string() == name)
      return file.string();
  }
  // A second pass, so that a stem match late in the path still wins over a title match in an
  // earlier file. A file that fails to open is passed over silently.
  for (const std::filesystem::path& file : files) {
    auto dictionary = Dictionary::Open(file.string(), FileAccess::Pread);
    if (dictionary.Ok() && SameIgnoringAsciiCase(ShownTitle(dictionary.Value()), name))
      return file.string();
  }
  return std::nullopt;
}

std::string DescribePath(const Environment& environment) {
  std::string joined;
  for (const std::filesystem::path& folder : DictionaryFolders(environment)) {
    if (!joined.empty())
      joined += ':';
    joined += folder.string();
  }
  return joined;
}

int ListDictionaries(const Environment& environment, bool json, std::ostream& out,
                     std::ostream& err) {
  const std::vector<std::filesystem::path> files = DictionariesInPath(environment);
  if (files.empty()) {
    err << "qlread: no dictionary in the dictionary path (" << DescribePath(environment)
        << "); put .dql files there, or set QUILLORY_PATH\n";
    return 1;
  }
  for (const std::filesystem::path& file : files) {
    auto dictionary = Dictionary::Open(file.string(), FileAccess::Pread);
    if (!dictionary.Ok()) {
      err << "qlread: " << file.string() << ": " << dictionary.Error().Describe() << '\n';
      // One unreadable file does not end the listing or change the result: the return value is 0
      // even if none of the files opened.
      continue;
    }
    const std::string name = file.stem().string();
    const std::string title = ShownTitle(dictionary.Value());
    const std::uint32_t entries = dictionary.Value().Info().entryCount;
    if (json) {
      out << '{' << JsonField("name", name) << ',' << JsonField("title", title)
          << ",\"entries\":" << entries << ',' << JsonField("file", file.string()) << "}\n";
    } else {
      out << name << '\t' << title << '\t' << entries << " entries\t" << file.string() << '\n';
    }
  }
  return 0;
}

}  // namespace quillory::qlread
