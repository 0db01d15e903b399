// The base forms of inflected words: hunspell's stems (regular inflection) and, for English,
// WordNet's lists of exceptions (irregular forms hunspell leaves as they are: mice, went). The
// one part of the library that knows hunspell; <quillory/search.h> names none of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::search {

// The files of a language's hunspell dictionary (NAME.aff, NAME.dic); none where not installed.
struct HunspellFiles {
  std::string aff;
  std::string dic;
};
std::optional<HunspellFiles> FindLanguage(std::string_view name);

// The folders searched for hunspell dictionaries: $DICPATH's, then /usr/share/hunspell.
std::vector<std::string> HunspellFolders();

// The language of a locale name ("de_AT.UTF-8@euro" gives "de_AT"); empty for C and POSIX.
std::string LocaleLanguage(std::string_view locale);

// One language's base forms. Thread-safe (hunspell itself is not: its calls are serialised).
class Inflector {
 public:
  virtual ~Inflector() = default;
  // The candidate base forms of word (UTF-8), each once and never word itself: the irregular
  // ones first, then hunspell's stems, then the word with one of the language's suffix rules
  // undone, for English also the endings its affix file lacks (loanwords' plurals: larvae,
  // meninges; doubled consonants: bogged), which the caller keeps only where the dictionary
  // has them. Cost: a hash lookup, a few microseconds of hunspell and a test per suffix rule
  // (about 120 for en_US); none for a word over 256 bytes.
  virtual std::vector<std::string> BaseForms(std::string_view word) const = 0;
};

// The Inflector of a language, loaded on first use and kept for the process (so every Searcher
// shares it); null where its dictionary is not installed or cannot be read. Cost: the first
// call per language reads its dictionary (tens of milliseconds for en_US) and, for English,
// the exception lists.
std::shared_ptr<const Inflector> InflectorFor(const std::string& language);

// One suffix rule of a hunspell affix file ("SFX D y ied [^aeiou]y": a base ending as condition
// says loses strip and gains add).
struct SuffixRule {
  std::string strip;
  std::string add;
  std::string condition;
};
std::vector<SuffixRule> ReadSuffixRules(std::string_view aff);

// The irregular forms of a WordNet exception list's text ("mice mouse" per line, underscores
// for spaces): appended to forms as (inflected, base) pairs. Cost linear in the text.
void ReadExceptionList(std::string_view text,
                       std::vector<std::pair<std::string, std::string>>& forms);

}  // namespace quillory::search
