// lookup DICTIONARY WORD: prints every entry of WORD in a Quillory dictionary, through the
// installed reader library. Each entry is a headword line and a definition line; a repeated
// headword is shown with the search library's label of its copy, "duck (copy 1)" as every
// Quillory tool shows it, instead of the spaces that store it.
// Exit status: 0 when WORD was found, 1 when it was not, 2 when the file could not be read.
#include <quillory/reader.h>
#include <quillory/search.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

int Fail(const std::string& what, const quillory::ReadError& error) {
  std::cerr << "lookup: " << what << ": " << error.Describe() << '\n';
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lookup DICTIONARY WORD\n";
    return 2;
  }
  const std::string path = argv[1];
  const std::string word = argv[2];

  // Opening checks what every lookup relies on; damage inside an entry shows when it is read.
  quillory::Result<quillory::Dictionary> opened = quillory::Dictionary::Open(path);
  if (!opened) {
    return Fail(path, opened.Error());
  }
  const quillory::Dictionary& dictionary = opened.Value();

  quillory::Result<std::vector<quillory::Match>> matches = dictionary.Find(word);
  if (!matches) {
    return Fail(path, matches.Error());
  }
  if (matches.Value().empty()) {
    std::cerr << "lookup: " << word << ": not found\n";
    return 1;
  }

  std::string buffer;  // reused by every entry read; the views below point into it
  for (const quillory::Match& match : matches.Value()) {
    quillory::Result<quillory::EntryView> entry = dictionary.ReadEntry(match.index, buffer);
    if (!entry) {
      return Fail(path, entry.Error());
    }
    std::string_view headword = entry.Value().headword;
    headword.remove_suffix(match.copy);  // the spaces that made a repetition unique
    std::cout << quillory::search::HomographLabel(headword, match.copy) << '\n'
              << entry.Value().definition << '\n';
  }
  if (!std::cout.flush()) {
    std::cerr << "lookup: cannot write the output\n";
    return 2;
  }
  return 0;
}
