/*
 * Works out the answers to lookups, suggestions and pattern matches by testing each headword in
 * turn, slowly but plainly. ReadModel first turns a dictionary into a list without its homograph
 * copies, and the other functions only read that list. ModelLookup goes from the strictest
 * comparison to the loosest and falls back on ModelSuggest when none finds anything. ModelMatch
 * applies one strategy to the whole list, so its results keep dictionary order, while suggestions
 * are sorted by rank.
 */
#include "search/support/SearchModel.h"

#include <algorithm>
#include <regex>
#include <stdexcept>

#include "search/Unicode.h"
#include "support/OrderModel.h"

namespace quillory::search::testing {
namespace {

// Changes A to Z only. The bytes of longer UTF-8 characters are left alone, so Ä and ä stay
// different here.
std::string AsciiFold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + ('a' - 'A'));
  }
  return folded;
}

// Decodes the word first, noting the byte where each character starts, because IsSpace judges
// whole characters while the cut is made in bytes. For " ab " the starts are 0, 1, 2 and 3, first
// ends at 1 and last at 3, which leaves bytes 1 to 3.
std::string TrimSpaces(std::string_view word) {
  std::u32string points;
  std::vector<std::size_t> starts;
  std::size_t offset = 0;
  while (offset < word.size()) {
    const CodePoint code = DecodeUtf8(word.substr(offset));
    points.push_back(code.value);
    starts.push_back(offset);
    offset += code.length;
  }
  std::size_t first = 0;
  while (first < points.size() && IsSpace(points[first]))
    ++first;
  std::size_t last = points.size();
  while (last > first && IsSpace(points[last - 1]))
    --last;
  // An empty word or one of spaces alone ends here; starts may have no entry at first then.
  if (first == last)
    return {};
  const std::size_t from = starts[first];
  // When nothing was trimmed at the end, last is one past the final entry of starts, so the word's
  // own size is the end.
  const std::size_t to = last == points.size() ? word.size() : starts[last];
  return std::string(word.substr(from, to - from));
}

// The comparison is passed in so that the rules below share one walk. A text held by two headwords
// is returned twice; ModelLookup drops the repeat.
std::vector<std::string> Matching(const ModelDictionary& model,
                                  bool (*same)(const ModelDictionary&, const ModelHeadword&,
                                               std::string_view),
                                  std::string_view word) {
  std::vector<std::string> found;
  for (const ModelHeadword& headword : model.headwords) {
    if (same(model, headword, word))
      found.push_back(headword.text);
  }
  return found;
}

bool SameStored(const ModelDictionary& model, const ModelHeadword& headword,
                std::string_view word) {
  return model.ignoreCase ? AsciiFold(headword.text) == AsciiFold(word) : headword.text == word;
}
bool SameCaseFolded(const ModelDictionary&, const ModelHeadword& headword, std::string_view word) {
  return FoldText(headword.text, false) == FoldText(word, false);
}
bool SameWithoutMarks(const ModelDictionary&, const ModelHeadword& headword,
                      std::string_view word) {
  return FoldText(headword.text, true) == FoldText(word, true);
}

}  // namespace

// Takes off one space only, and keys holds copies too, so with "a", "a " and "a  " stored the last
// two are both copies. The size test keeps a headword of a single space from counting as a copy of
// an empty one.
bool NamesCopy(const ModelDictionary& model, std::string_view stored) {
  return stored.size() > 1 && stored.back() == ' ' &&
         model.keys.count(quillory::testing::OrderKey(stored.substr(0, stored.size() - 1),
                                                      model.ignoreCase)) != 0;
}

ModelDictionary ReadModel(const Dictionary& dictionary) {
  ModelDictionary model;
  model.ignoreCase = dictionary.Info().ignoreCase;
  const Encoding encoding = EncodingOf(dictionary.Info());
  model.encoding = encoding;
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i)
    model.keys.insert(
        quillory::testing::OrderKey(dictionary.ReadHeadword(i).Value(), model.ignoreCase));
  // Needs a second pass, since NamesCopy can judge a headword only once keys is complete. The
  // index kept is the one in the dictionary, so it has gaps where copies were left out.
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    const std::string stored = dictionary.ReadHeadword(i).Value();
    if (!NamesCopy(model, stored))
      model.headwords.push_back({ToUtf8(encoding, stored).Value(), stored, i});
  }
  return model;
}

// Entry [i][j] is the cost of turning the first i characters of a into the first j of b. The first
// column and row are the cost against an empty text, one edit for each character.
std::size_t TableDistance(std::u32string_view a, std::u32string_view b) {
  std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i)
    table[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j)
    table[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      table[i][j] = std::min({table[i - 1][j] + 1, table[i][j - 1] + 1,
                              table[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours swapped cost one edit: for ab and ba the entry is 2 by the step above and
      // becomes table[0][0] + 1 = 1. A swapped pair is not edited again, so ca to abc costs 3.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        table[i][j] = std::min(table[i][j], table[i - 2][j - 2] + 1);
    }
  }
  return table[a.size()][b.size()];
}

ModelAnswer ModelSuggest(const ModelDictionary& model, std::string_view word, std::size_t most) {
  ModelAnswer answer;
  const std::u32string folded = FoldToPoints(TrimSpaces(word), FoldMode::StripMarks);
  if (folded.empty())
    return answer;
  struct Ranked {
    std::size_t distance;
    bool otherStart;
    std::uint32_t index;
    std::string text;
  };
  std::vector<Ranked> ranked;
  // Distance 2 is tried only when no headword lies at distance 1, so the suggestions of one answer
  // all share a distance.
  for (std::size_t limit = 1; limit <= 2 && ranked.empty(); ++limit) {
    for (const ModelHeadword& headword : model.headwords) {
      const std::u32string points = FoldToPoints(headword.text, FoldMode::StripMarks);
      const std::size_t distance = TableDistance(points, folded);
      // A headword equal to the word after folding is no suggestion.
      if (distance == 0 || distance > limit)
        continue;
      ranked.push_back(
          {distance, points.empty() || points[0] != folded[0], headword.index, headword.text});
    }
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.distance != b.distance)
      return a.distance < b.distance;
    // Headwords that begin with the word's own first letter come first, as false sorts before
    // true. The index settles the remaining ties, which makes the order the same on every run.
    if (a.otherStart != b.otherStart)
      return a.otherStart < b.otherStart;
    return a.index < b.index;
  });
  for (std::size_t i = 0; i < ranked.size() && i < most; ++i) {
    answer.headwords.push_back(ranked[i].text);
    answer.distances.push_back(ranked[i].distance);
  }
  return answer;
}

std::vector<std::string> ModelCaseForms(const ModelDictionary& model, std::string_view word) {
  return Matching(model, SameCaseFolded, word);
}

ModelAnswer ModelLookup(const ModelDictionary& model, std::string_view word, std::size_t most,
                        bool exactOnly) {
  ModelAnswer answer;
  // Keeps the kind of the first stage that found a text. With Vine and vine stored in a dictionary
  // that heeds case, looking up vine gives vine as Exact and then adds only Vine as CaseFolded.
  auto add = [&](const std::vector<std::string>& found, MatchKind kind) {
    for (const std::string& headword : found) {
      if (std::find(answer.headwords.begin(), answer.headwords.end(), headword) ==
          answer.headwords.end()) {
        answer.headwords.push_back(headword);
        answer.kinds.push_back(kind);
      }
    }
  };
  auto stored = FromUtf8(model.encoding, word);
  // A word naming a homograph copy gets no exact hit. With "a" and "a " both stored, "a " goes on
  // to the next stage and finds "a" as Trimmed. A word with no form in the dictionary's encoding
  // cannot name a copy.
  if (!word.empty() && !(stored.Ok() && NamesCopy(model, stored.Value())))
    add(Matching(model, SameStored, word), MatchKind::Exact);
  const std::string trimmed = TrimSpaces(word);
  if (answer.headwords.empty() && !trimmed.empty() && trimmed != word)
    add(Matching(model, SameStored, trimmed), MatchKind::Trimmed);
  if (trimmed.empty())
    return answer;
  // The headword as typed, then the other case forms, unless exactOnly and it was found.
  if (!exactOnly || answer.headwords.empty())
    add(ModelCaseForms(model, trimmed), MatchKind::CaseFolded);
  // Marks are ignored only when the stages before found nothing, so an accented form is not listed
  // beside a closer hit.
  if (answer.headwords.empty())
    add(Matching(model, SameWithoutMarks, trimmed), MatchKind::AccentsLeft);
  if (!answer.kinds.empty()) {
    answer.kind = answer.kinds.front();
    return answer;
  }
  return ModelSuggest(model, trimmed, most);
}

std::vector<std::string> ModelMatch(const ModelDictionary& model, Strategy strategy,
                                    std::string_view pattern) {
  if (strategy == Strategy::NPrefix) {
    // "SKIP#COUNT#PREFIX": prefix's headwords from SKIP on, at most COUNT; else the prefix.
    static const std::regex STRETCH("([0-9]+)#([0-9]+)#(.*)");
    std::cmatch parts;
    const std::string text(pattern);
    // parts points into text, so text has to outlive it. A pattern of another form is taken whole
    // as a prefix.
    if (!std::regex_match(text.c_str(), parts, STRETCH))
      return ModelMatch(model, Strategy::Prefix, pattern);
    std::vector<std::string> all = ModelMatch(model, Strategy::Prefix, parts[3].str());
    // Both numbers are cut to what is there, which keeps the iterators in range. With four
    // headwords, 2#3#ri skips 2 and returns min(3, 4 - 2) = 2; a skip past the end returns none.
    const std::size_t skip = std::min<std::size_t>(std::stoul(parts[1].str()), all.size());
    const std::size_t count = std::min<std::size_t>(std::stoul(parts[2].str()), all.size() - skip);
    return {all.begin() + static_cast<long>(skip), all.begin() + static_cast<long>(skip + count)};
  }
  // Whether the character of text at (or, before, just before) position is no word character.
  const auto edge = [](std::string_view text, std::size_t position, bool before) {
    // Either end of the text counts as an edge, so a headword that is the whole pattern passes
    // First and Last.
    if (before ? position == 0 : position == text.size())
      return true;
    std::size_t start = position;
    // Steps back over UTF-8 continuation bytes to the lead byte, as decoding from the middle of a
    // character would misjudge it.
    if (before)
      do
        --start;
      while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    return !IsWordCharacter(DecodeUtf8(text.substr(start)).value);
  };
  std::vector<std::string> found;
  const std::string folded = FoldText(pattern, true);
  const std::u32string points = FoldToPoints(pattern, FoldMode::StripMarks);
  std::regex regex;
  if (strategy == Strategy::Re || strategy == Strategy::Regexp) {
    // The pattern is used as written, not folded, with icase covering case. A malformed one throws
    // std::regex_error here, before any headword is tested.
    regex = std::regex(
        std::string(pattern),
        (strategy == Strategy::Re ? std::regex::extended : std::regex::basic) | std::regex::icase);
  }
  for (const ModelHeadword& headword : model.headwords) {
    // The scans test the headword as a person reads it, its escapes rendered.
    const std::string shown = strategy == Strategy::Prefix || strategy == Strategy::Exact ||
                                      strategy == Strategy::Lev || strategy == Strategy::DLev
                                  ? headword.text
                                  : RenderEscapes(headword.text);
    const std::string text = FoldText(shown, true);
    bool match = false;
    switch (strategy) {
      case Strategy::Exact:
        match = SameStored(model, headword, pattern) || SameCaseFolded(model, headword, pattern);
        break;
      case Strategy::Prefix:
        match = text.starts_with(folded);
        break;
      case Strategy::Substring:
        // An empty pattern finds nothing here, unlike under Prefix, where every headword starts
        // with it.
        match = !folded.empty() && text.find(folded) != std::string::npos;
        break;
      case Strategy::Suffix:
        match = !folded.empty() && text.ends_with(folded);
        break;
      case Strategy::Word: {
        // The headword's words: runs of word characters.
        std::string current;
        std::string_view rest = text;
        auto close = [&] {
          match = match || (!current.empty() && current == folded);
          current.clear();
        };
        while (!rest.empty()) {
          const CodePoint code = DecodeUtf8(rest);
          if (IsWordCharacter(code.value))
            current.append(rest.substr(0, code.length));
          else
            close();
          rest.remove_prefix(code.length);
        }
        // A word that runs to the end of the headword has no character after it to close it, so it
        // is compared here.
        close();
        break;
      }
      case Strategy::First:
        // river finds "river stone" but not "riverbank", where the next character continues the
        // word.
        match = !folded.empty() && text.starts_with(folded) && edge(text, folded.size(), false);
        break;
      case Strategy::Last:
        match = !folded.empty() && text.ends_with(folded) &&
                edge(text, text.size() - folded.size(), true);
        break;
      case Strategy::NPrefix:
        break;  // above
      case Strategy::Lev:
      case Strategy::DLev:
        // Exactly one edit: the headword itself, at distance 0, is not a match.
        match = TableDistance(FoldToPoints(headword.text, FoldMode::StripMarks), points) == 1;
        break;
      case Strategy::Re:
      case Strategy::Regexp:
        // Searches the unfolded headword, so marks count, and matches anywhere in it unless the
        // pattern is anchored.
        match = std::regex_search(shown, regex);
        break;
      case Strategy::Soundex:
        throw std::logic_error("soundex has no plain model; its codes are tabled");
    }
    if (match)
      found.push_back(headword.text);
  }
  return found;
}

}  // namespace quillory::search::testing
