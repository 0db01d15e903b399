#include "search/Inflections.h"

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <hunspell/hunspell.hxx>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "search/Unicode.h"

namespace quillory::search {
namespace {

constexpr const char* SYSTEM_HUNSPELL = "/usr/share/hunspell";
// WordNet's exception lists: noun plurals, verb forms, comparatives (wordnet-base).
constexpr const char* WORDNET_EXCEPTIONS[] = {
    "/usr/share/wordnet/noun.exc", "/usr/share/wordnet/verb.exc", "/usr/share/wordnet/adj.exc",
    "/usr/share/wordnet/adv.exc"};

// English endings en_US's affix file has no rule for, in its syntax (SFX, a flag, what the base
// loses, what it gains, how the base ends): the plurals of loanwords, and spellings that change
// before a suffix. Undone like the affix file's rules and kept only where the dictionary has
// the base, so that a rule that makes a non-word of a word costs nothing.
constexpr const char* ENGLISH_SUFFIXES =
    "SFX - y ies quy\n"    // soliloquy: the u after q is no vowel
    "SFX - 0 s h\n"        // path, monarch: the affix file's -s leaves out every -h
    "SFX - 0 ing e\n"      // agree, canoe, singe keep their e
    "SFX - ie ying ie\n"   // die, hie
    "SFX - 0 ked c\n"      // picnic: a c takes a k before -ed and -ing
    "SFX - 0 king c\n"     // picnicking
    "SFX - ey ier ey\n"    // phoney, pricey
    "SFX - ey iest ey\n"   // phoniest
    "SFX - us i us\n"      // cactus
    "SFX - us ora us\n"    // corpus
    "SFX - us era us\n"    // genus
    "SFX - o i o\n"        // libretto
    "SFX - um a um\n"      // stratum
    "SFX - on a on\n"      // criterion
    "SFX - 0 e a\n"        // larva
    "SFX - 0 ta ma\n"      // stigma
    "SFX - en ina men\n"   // foramen
    "SFX - is es is\n"     // crisis
    "SFX - ex ices ex\n"   // vertex
    "SFX - ix ices ix\n"   // matrix
    "SFX - x ges nx\n"     // phalanx
    "SFX - 0 x eau\n"      // tableau
    "SFX - 0 im ...\n"     // cherub, kibbutz (a base of three letters at least)
    "SFX - f ves [^f]f\n"  // wolf
    "SFX - fe ves fe\n";   // knife
// The consonants an English word doubles before -ed, -ing, -er and -est after one vowel
// (bog, bogged): rules made for each, as the affix file would list them.
constexpr std::string_view DOUBLED_CONSONANTS = "bdgklmnprstvz";
constexpr const char* DOUBLING_SUFFIXES[] = {"ed", "ing", "er", "est"};

// The shortest last part of a compound looked up among the irregular forms ("men").
constexpr std::size_t SHORTEST_TAIL = 3;
// Past this length a word is taken for no inflected form (the longest English words are about
// 45 letters), so that a word of megabytes costs no more than the folds' walks.
constexpr std::size_t MOST_INFLECTED_BYTES = 256;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Text from one encoding to another through iconv; empty where it cannot be converted.
std::string Converted(const std::string& to, const std::string& from, std::string_view text) {
  iconv_t converter = iconv_open(to.c_str(), from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return {};
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* next = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(converter, &in, &inLeft, &next, &outLeft);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1))
    return {};
  out.resize(out.size() - outLeft);
  return out;
}

std::string Lowered(std::string_view word) {
  std::string lowered;
  for (const char32_t point : FoldToPoints(word, FoldMode::CaseFold))
    AppendUtf8(point, lowered);
  return lowered;
}

}  // namespace

std::vector<SuffixRule> ReadSuffixRules(std::string_view aff) {
  std::vector<SuffixRule> rules;
  std::istringstream lines{std::string(aff)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind, flag, strip, add, condition;
    if (!(fields >> kind >> flag >> strip >> add >> condition) || kind != "SFX")
      continue;
    add = add.substr(0, add.find('/'));  // continuation flags
    rules.push_back({strip == "0" ? "" : strip, add == "0" ? "" : add, condition});
  }
  return rules;
}

namespace {

// Whether text ends as condition says: characters, "." for any, [abc] and [^abc] classes, in
// code points (the affix file's own syntax).
bool EndsAs(std::string_view text, std::string_view condition) {
  std::vector<std::pair<bool, std::u32string>> parts;  // (negated, characters); "." is empty
  const std::u32string points = FoldToPoints(condition, FoldMode::CaseFold);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i] == U'[') {
      const bool negated = i + 1 < points.size() && points[i + 1] == U'^';
      std::size_t end = i + (negated ? 2 : 1);
      std::u32string set;
      while (end < points.size() && points[end] != U']')
        set.push_back(points[end++]);
      parts.emplace_back(negated, set);
      i = end;
    } else if (points[i] == U'.') {
      parts.emplace_back(true, std::u32string());
    } else {
      parts.emplace_back(false, std::u32string(1, points[i]));
    }
  }
  const std::u32string word = FoldToPoints(text, FoldMode::CaseFold);
  if (parts.size() > word.size())
    return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const char32_t c = word[word.size() - parts.size() + i];
    const bool in = parts[i].second.find(c) != std::u32string::npos;
    if (in == parts[i].first)
      return false;
  }
  return true;
}

// ENGLISH_SUFFIXES and the doubled consonants' rules.
std::vector<SuffixRule> EnglishSuffixRules() {
  std::vector<SuffixRule> rules = ReadSuffixRules(ENGLISH_SUFFIXES);
  for (const char consonant : DOUBLED_CONSONANTS)
    for (const char* suffix : DOUBLING_SUFFIXES)
      rules.push_back({"", std::string(1, consonant) + suffix, std::string("[aeiou]") + consonant});
  return rules;
}

class HunspellInflector final : public Inflector {
 public:
  HunspellInflector(const HunspellFiles& files, bool english)
      : hunspell(files.aff.c_str(), files.dic.c_str()) {
    const char* named = hunspell.get_dic_encoding();
    encoding = named != nullptr ? named : "UTF-8";
    utf8 = encoding == "UTF-8" || encoding == "utf-8" || encoding == "UTF8";
    if (utf8)
      suffixes = ReadSuffixRules(ReadWhole(files.aff));
    if (!english)
      return;
    for (SuffixRule& rule : EnglishSuffixRules())
      suffixes.push_back(std::move(rule));
    std::vector<std::pair<std::string, std::string>> forms;
    for (const char* path : WORDNET_EXCEPTIONS)
      ReadExceptionList(ReadWhole(path), forms);
    for (auto& [inflected, base] : forms) {
      longestIrregular = std::max(longestIrregular, inflected.size());
      irregular[std::move(inflected)].push_back(std::move(base));
    }
  }

  std::vector<std::string> BaseForms(std::string_view word) const override {
    std::vector<std::string> bases;
    if (word.size() > MOST_INFLECTED_BYTES)
      return bases;  // no inflected word is so long; hunspell's cost grows with it
    const std::string lowered = Lowered(word);
    auto add = [&](std::string base) {
      if (!base.empty() && base != word && base != lowered &&
          std::find(bases.begin(), bases.end(), base) == bases.end())
        bases.push_back(std::move(base));
    };
    if (auto found = irregular.find(lowered); found != irregular.end())
      for (const std::string& base : found->second)
        add(base);
    // A compound inflects as its last part: aldermen as men, stepchildren as children.
    const std::size_t firstSplit =
        lowered.size() > longestIrregular ? lowered.size() - longestIrregular : 1;
    for (std::size_t split = std::max<std::size_t>(firstSplit, 1);
         !irregular.empty() && split + SHORTEST_TAIL <= lowered.size(); ++split) {
      if ((static_cast<unsigned char>(lowered[split]) & 0xC0) == 0x80)
        continue;  // inside a character
      if (auto found = irregular.find(lowered.substr(split)); found != irregular.end())
        for (const std::string& base : found->second)
          add(lowered.substr(0, split) + base);
    }
    for (const std::string& stem : Stems(std::string(word)))
      add(stem);
    if (lowered != word)
      for (const std::string& stem : Stems(lowered))
        add(stem);
    // The language's suffix rules undone: hunspell knows many forms only as words of their own
    // (activities), and none of the words its list lacks (abdominals); the dictionary the
    // caller looks the candidates up in decides which are words.
    for (const SuffixRule& rule : suffixes) {
      if (lowered.size() <= rule.add.size() || !lowered.ends_with(rule.add))
        continue;
      std::string base = lowered.substr(0, lowered.size() - rule.add.size()) + rule.strip;
      if (EndsAs(base, rule.condition))
        add(std::move(base));
    }
    return bases;
  }

 private:
  std::vector<std::string> Stems(const std::string& word) const {
    const std::string asked = utf8 ? word : Converted(encoding, "UTF-8", word);
    if (asked.empty())
      return {};
    std::vector<std::string> stems;
    {
      std::lock_guard lock(mutex);
      stems = hunspell.stem(asked);
    }
    if (!utf8)
      for (std::string& stem : stems)
        stem = Converted("UTF-8", encoding, stem);
    return stems;
  }

  mutable std::mutex mutex;  // hunspell keeps state between calls
  mutable Hunspell hunspell;
  std::string encoding;
  bool utf8 = true;
  std::vector<SuffixRule> suffixes;
  std::size_t longestIrregular = 0;  // the longest key of irregular, in bytes
  std::unordered_map<std::string, std::vector<std::string>> irregular;
};

}  // namespace

std::vector<std::string> HunspellFolders() {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("DICPATH")) {
    std::string_view rest = path;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      if (!folder.empty())
        folders.emplace_back(folder);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  folders.emplace_back(SYSTEM_HUNSPELL);
  return folders;
}

std::optional<HunspellFiles> FindLanguage(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.')
    return std::nullopt;
  for (const std::string& folder : HunspellFolders()) {
    HunspellFiles files{folder + "/" + std::string(name) + ".aff",
                        folder + "/" + std::string(name) + ".dic"};
    std::error_code failed;
    if (std::filesystem::is_regular_file(files.aff, failed) &&
        std::filesystem::is_regular_file(files.dic, failed))
      return files;
  }
  return std::nullopt;
}

std::string LocaleLanguage(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX")
    return {};
  return std::string(locale);
}

void ReadExceptionList(std::string_view text,
                       std::vector<std::pair<std::string, std::string>>& forms) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0)
      continue;
    std::string inflected(line.substr(0, space));
    std::replace(inflected.begin(), inflected.end(), '_', ' ');
    line.remove_prefix(space + 1);
    // One or more bases, separated by spaces.
    while (!line.empty()) {
      const std::size_t next = std::min(line.find(' '), line.size());
      std::string base(line.substr(0, next));
      line.remove_prefix(std::min(next + 1, line.size()));
      std::replace(base.begin(), base.end(), '_', ' ');
      if (!base.empty())
        forms.emplace_back(inflected, std::move(base));
    }
  }
}

std::shared_ptr<const Inflector> InflectorFor(const std::string& language) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Inflector>> loaded;
  std::lock_guard lock(mutex);
  if (auto known = loaded.find(language); known != loaded.end())
    return known->second;
  std::shared_ptr<const Inflector> made;
  if (auto files = FindLanguage(language))
    made = std::make_shared<HunspellInflector>(*files, language.rfind("en", 0) == 0);
  loaded.emplace(language, made);
  return made;
}

std::vector<std::string> InstalledLanguages() {
  std::vector<std::string> names;
  for (const std::string& folder : HunspellFolders()) {
    std::error_code failed;
    for (const auto& item : std::filesystem::directory_iterator(folder, failed)) {
      const std::filesystem::path& path = item.path();
      if (path.extension() != ".dic")
        continue;
      const std::string name = path.stem().string();
      if (FindLanguage(name) && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> DefaultLanguages() {
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  const std::string language = LocaleLanguage(locale);
  if (!language.empty() && FindLanguage(language))
    return {language};
  if (FindLanguage("en_US"))
    return {"en_US"};
  return {};
}

}  // namespace quillory::search
