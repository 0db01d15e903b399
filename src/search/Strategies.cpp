// The one table of match strategies, and how each tests a headword. Adding a strategy adds a
// row here (and, where it is new, its method) and a case to its test.
#include "search/Strategies.h"

#include <array>
#include <string>

#include "format/Utf8.h"
#include "search/Patterns.h"
#include "search/Unicode.h"

namespace quillory::search {
namespace {

bool IsWordEdge(std::string_view text, std::size_t position, bool before) {
  if (before) {
    if (position == 0)
      return true;
    const std::size_t start = Utf8CharacterStartBefore(text, position);
    return !IsWordCharacter(DecodeUtf8(text.substr(start, position - start)).value);
  }
  if (position >= text.size())
    return true;
  return !IsWordCharacter(DecodeUtf8(text.substr(position)).value);
}

// The folded strategies: substring, suffix, word. The headword folded into a buffer of the
// test's own (a test is used by one thread at a time).
HeadwordTest FoldedTest(std::string_view pattern,
                        bool (*holds)(std::string_view folded, std::string_view pattern)) {
  HeadwordTest test;
  auto folded = std::make_shared<const std::string>(FoldText(pattern, true));
  test.none = folded->empty();
  test.tableServes = pattern.find('\n') == std::string_view::npos;
  test.needle = *folded;
  auto buffer = std::make_shared<std::string>();
  test.matches = [folded, buffer, holds](std::string_view headword) {
    FoldInto(headword, *buffer);
    return holds(*buffer, *folded);
  };
  return test;
}

Result<HeadwordTest> Substring(std::string_view pattern) {
  return FoldedTest(pattern, [](std::string_view folded, std::string_view wanted) {
    return folded.find(wanted) != std::string_view::npos;
  });
}

Result<HeadwordTest> Suffix(std::string_view pattern) {
  HeadwordTest test = FoldedTest(pattern, [](std::string_view folded, std::string_view wanted) {
    return folded.ends_with(wanted);
  });
  test.needle += '\n';  // at a line's end
  return test;
}

Result<HeadwordTest> Word(std::string_view pattern) {
  HeadwordTest test = FoldedTest(pattern, HoldsWord);
  test.wholeWord = true;
  return test;
}

// A headword's first or last word (words): the pattern at its start or end, a word's edge
// beside it. Each line of the table is tested: a pass of memmem would find it anywhere.
Result<HeadwordTest> First(std::string_view pattern) {
  HeadwordTest test = FoldedTest(pattern, [](std::string_view folded, std::string_view wanted) {
    return folded.starts_with(wanted) && IsWordEdge(folded, wanted.size(), false);
  });
  test.needle.clear();
  return test;
}

Result<HeadwordTest> Last(std::string_view pattern) {
  HeadwordTest test = FoldedTest(pattern, [](std::string_view folded, std::string_view wanted) {
    return folded.ends_with(wanted) && IsWordEdge(folded, folded.size() - wanted.size(), true);
  });
  test.needle.clear();
  return test;
}

Result<HeadwordTest> SoundexCode(std::string_view pattern) {
  HeadwordTest test;
  auto code = std::make_shared<const std::string>(Soundex(pattern));
  test.none = code->empty();
  test.tableServes = pattern.find('\n') == std::string_view::npos;
  test.matches = [code](std::string_view headword) {
    const char first = headword.empty() ? 0 : headword[0];
    // A cheap first test: the code starts with the headword's first letter.
    if (static_cast<unsigned char>(first) < 0x80 && (first | 0x20) != ((*code)[0] | 0x20))
      return false;
    return Soundex(headword) == *code;
  };
  return test;
}

ReadError PatternError(const std::string& message, std::string_view pattern,
                       const std::string& fragment) {
  const std::size_t at = fragment.empty() ? std::string_view::npos : pattern.find(fragment);
  const std::uint64_t offset = at == std::string_view::npos ? 0 : at;
  return ReadError{"pattern refused: " + message, offset, ErrorKind::InvalidText};
}

// A regular expression ignoring case (RE2: linear time); over one headword, or (lines) over the
// table's text, where ^ and $ match at every line's ends and no match crosses a line.
Result<std::shared_ptr<const RE2>> CompilePattern(const std::string& extended,
                                                  std::string_view pattern, bool lines) {
  RE2::Options options;
  options.set_posix_syntax(true);
  options.set_case_sensitive(false);
  options.set_one_line(!lines);
  options.set_never_nl(lines);
  options.set_log_errors(false);
  auto regex = std::make_shared<const RE2>(extended, options);
  if (!regex->ok())
    return PatternError(regex->error(), pattern, regex->error_arg());
  return regex;
}

// Whether a pass over the table's lines finds what a test of each headword finds: not for a
// pattern holding a line break, nor one naming the text's ends (\A, \z) or any byte (\C), which
// the lines would change.
bool LinesServe(std::string_view pattern) {
  if (pattern.find('\n') != std::string_view::npos)
    return false;
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\')
      continue;
    const char next = pattern[++i];
    if (next == 'A' || next == 'z' || next == 'C')
      return false;
  }
  return true;
}

Result<HeadwordTest> Regex(const std::string& extended, std::string_view pattern) {
  auto whole = CompilePattern(extended, pattern, false);
  if (!whole.Ok())
    return whole.Error();
  HeadwordTest test;
  std::shared_ptr<const RE2> regex = std::move(whole).Value();
  test.matches = [regex](std::string_view headword) { return RE2::PartialMatch(headword, *regex); };
  test.tableServes = LinesServe(pattern);
  if (test.tableServes) {
    auto lines = CompilePattern(extended, pattern, true);
    if (lines.Ok())
      test.lines = std::move(lines).Value();
    test.tableServes = test.lines != nullptr;
  }
  return test;
}

Result<HeadwordTest> Extended(std::string_view pattern) {
  return Regex(std::string(pattern), pattern);
}

Result<HeadwordTest> Basic(std::string_view pattern) {
  return Regex(BasicToExtended(pattern), pattern);
}

constexpr StrategyMethod FIND{Reach::Find, nullptr};
constexpr StrategyMethod NEAR{Reach::Near, nullptr};
constexpr StrategyMethod PREFIX{Reach::Prefix, nullptr};
constexpr StrategyMethod STRETCH{Reach::Stretch, nullptr};
constexpr StrategyMethod SUBSTRING{Reach::Scan, Substring};
constexpr StrategyMethod SUFFIX{Reach::Scan, Suffix};
constexpr StrategyMethod WORD{Reach::Scan, Word};
constexpr StrategyMethod FIRST{Reach::Scan, First};
constexpr StrategyMethod LAST{Reach::Scan, Last};
constexpr StrategyMethod SOUNDEX{Reach::Scan, SoundexCode};
constexpr StrategyMethod EXTENDED{Reach::Scan, Extended};
constexpr StrategyMethod BASIC{Reach::Scan, Basic};

// In the order DICT's SHOW STRATEGIES lists them; each Strategy once.
constexpr std::array<StrategyInfo, 13> TABLE = {{
    {Strategy::Exact, "exact", "Match headwords exactly", false, false, &FIND},
    {Strategy::Prefix, "prefix", "Match prefixes, ignoring case and accents", false, true, &PREFIX},
    {Strategy::NPrefix, "nprefix", "Match prefixes (skip, count): SKIP#COUNT#PREFIX", false, true,
     &STRETCH},
    {Strategy::Substring, "substring", "Match substrings, ignoring case and accents", true, true,
     &SUBSTRING},
    {Strategy::Suffix, "suffix", "Match suffixes, ignoring case and accents", true, true, &SUFFIX},
    {Strategy::Word, "word", "Match separate words within headwords", true, true, &WORD},
    {Strategy::First, "first", "Match the first word within headwords", true, true, &FIRST},
    {Strategy::Last, "last", "Match the last word within headwords", true, true, &LAST},
    {Strategy::Lev, "lev", "Match headwords within Levenshtein distance one", false, true, &NEAR},
    {Strategy::DLev, "dlev", "Match headwords within Damerau-Levenshtein distance one", false, true,
     &NEAR},
    {Strategy::Soundex, "soundex", "Match using the American Soundex code", true, false, &SOUNDEX},
    {Strategy::Re, "re", "POSIX 1003.2 (modern) regular expressions", true, false, &EXTENDED},
    {Strategy::Regexp, "regexp", "Old (basic) regular expressions", true, false, &BASIC},
}};

}  // namespace

Stretch ParseStretch(std::string_view pattern) {
  Stretch stretch;
  stretch.prefix = pattern;
  const std::size_t first = pattern.find('#');
  const std::size_t second = first == std::string_view::npos ? first : pattern.find('#', first + 1);
  if (second == std::string_view::npos)
    return stretch;
  std::size_t numbers[2] = {0, 0};
  const std::string_view digits[2] = {pattern.substr(0, first),
                                      pattern.substr(first + 1, second - first - 1)};
  for (int i = 0; i < 2; ++i) {
    if (digits[i].empty() || digits[i].size() > 9)
      return stretch;
    for (const char digit : digits[i]) {
      if (digit < '0' || digit > '9')
        return stretch;
      numbers[i] = numbers[i] * 10 + static_cast<std::size_t>(digit - '0');
    }
  }
  return {numbers[0], numbers[1], pattern.substr(second + 1)};
}

bool HoldsWord(std::string_view text, std::string_view word) {
  if (word.empty())
    return false;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    if (IsWordEdge(text, at, true) && IsWordEdge(text, at + word.size(), false))
      return true;
  }
  return false;
}

std::span<const StrategyInfo> Strategies() {
  return TABLE;
}

const StrategyInfo& StrategyOf(Strategy strategy) {
  for (const StrategyInfo& row : TABLE) {
    if (row.strategy == strategy)
      return row;
  }
  return TABLE.front();
}

std::string_view StrategyName(Strategy strategy) {
  return StrategyOf(strategy).name;
}

std::optional<Strategy> StrategyNamed(std::string_view name) {
  for (const StrategyInfo& row : TABLE) {
    if (row.name == name)
      return row.strategy;
  }
  return std::nullopt;
}

std::string StrategyNames() {
  std::string names;
  for (const StrategyInfo& row : TABLE)
    names.append(names.empty() ? "" : ", ").append(row.name);
  return names;
}

}  // namespace quillory::search
