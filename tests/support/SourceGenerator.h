// Generated dictionary sources for timing the compiler: headword/definition pairs that look
// like a real dictionary's to the sorter and the coder.
//
// - Definitions are words drawn from a vocabulary with Zipf-like frequencies (the word of
//   rank r comes up about 1/r as often as the commonest), with some punctuation, so that byte
//   frequencies and code lengths look like those of prose; their lengths are spread evenly
//   over a chosen range.
// - Headwords are built from syllables, one per index, so they are distinct by construction;
//   some are capitalised, some are two-word phrases, and some hold UTF-8 letters (accented
//   Latin, Cyrillic, CJK). About 2% repeat an earlier headword, some of those in another case.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::testing {

// splitmix64: fast, and good enough for test data.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound).
  std::uint64_t Below(std::uint64_t bound) {
    return static_cast<std::uint64_t>(Unit() * static_cast<double>(bound));
  }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

 private:
  std::uint64_t state;
};

// Consonant runs and vowel runs alternate in every syllable word, so a word splits into its
// syllables in one way only and distinct syllable sequences give distinct words.
inline const std::vector<std::string_view> ONSETS = {
    "b",  "c",  "d",  "f",  "g",  "h",  "j",  "k",  "l",  "m",   "n",  "p",  "qu", "r",  "s",
    "t",  "v",  "w",  "x",  "z",  "br", "ch", "cl", "cr", "dr",  "fl", "fr", "gl", "gr", "pl",
    "pr", "sc", "sh", "sk", "sl", "sm", "sn", "sp", "st", "str", "th", "tr", "wh"};
inline const std::vector<std::string_view> VOWELS = {"a",  "e",  "i",  "o",  "u",  "y",  "ai", "ea",
                                                     "ee", "ie", "io", "oa", "oo", "ou", "ue"};
// Vowels written with letters beyond ASCII (two-byte UTF-8).
inline const std::vector<std::string_view> ACCENTED_VOWELS = {"\xC3\xA9",
                                                              "\xC3\xA8",
                                                              "\xC3\xBC",
                                                              "\xC3\xB6",
                                                              "\xC3\xA1",
                                                              "\xC3\xAD",
                                                              "\xC3\xB1"
                                                              "a",
                                                              "\xC3\xB8"};
inline const std::vector<std::string_view> CYRILLIC = {
    "\xD0\xB0", "\xD0\xB1", "\xD0\xB2", "\xD0\xB3", "\xD0\xB4", "\xD0\xB5", "\xD0\xBA",
    "\xD0\xBB", "\xD0\xBC", "\xD0\xBD", "\xD0\xBE", "\xD1\x80", "\xD1\x81", "\xD1\x82"};

inline std::size_t SyllableCount() {
  return ONSETS.size() * VOWELS.size();
}

inline void AppendSyllable(std::string& out, std::uint64_t syllable) {
  out += ONSETS[syllable / VOWELS.size()];
  out += VOWELS[syllable % VOWELS.size()];
}

// The word of `index` in base SyllableCount(), least significant syllable last, at least
// `minimum` syllables.
inline void AppendSyllableWord(std::string& out, std::uint64_t index, int minimum) {
  std::uint64_t digits[16];
  int count = 0;
  do {
    digits[count++] = index % SyllableCount();
    index /= SyllableCount();
  } while (index != 0 || count < minimum);
  while (count != 0) {
    AppendSyllable(out, digits[--count]);
  }
}

inline void AppendCjk(std::string& out, Random& random, int characters) {
  for (int i = 0; i < characters; ++i) {
    const std::uint32_t code = 0x4E00 + static_cast<std::uint32_t>(random.Below(0x5000));
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Words of the definitions, ranked by frequency: short common words first, then generated
// ones, a few of them beyond ASCII.
inline std::vector<std::string> MakeVocabulary(Random& random, std::size_t size) {
  std::vector<std::string> words = {"the",  "of",   "a",      "to",    "in",     "or",
                                    "and",  "is",   "that",   "which", "as",     "by",
                                    "for",  "with", "an",     "be",    "from",   "something",
                                    "used", "one",  "person", "state", "quality"};
  while (words.size() < size) {
    std::string word;
    const std::uint64_t kind = random.Below(100);
    if (kind < 3) {
      AppendCjk(word, random, 1 + static_cast<int>(random.Below(3)));
    } else if (kind < 5) {
      for (std::uint64_t n = 3 + random.Below(6); n != 0; --n) {
        word += CYRILLIC[random.Below(CYRILLIC.size())];
      }
    } else {
      for (std::uint64_t n = 1 + random.Below(3) + random.Below(2); n != 0; --n) {
        word += ONSETS[random.Below(ONSETS.size())];
        word += kind < 10 ? ACCENTED_VOWELS[random.Below(ACCENTED_VOWELS.size())]
                          : VOWELS[random.Below(VOWELS.size())];
      }
      if (random.Below(3) == 0) {
        word += "nst"[random.Below(3)];
      }
    }
    words.push_back(word);
  }
  return words;
}

class Generator {
 public:
  Generator(std::uint64_t seed, std::size_t shortestDefinition, std::size_t longestDefinition)
      : random(seed),
        vocabulary(MakeVocabulary(random, VOCABULARY_SIZE)),
        shortestDefinition(shortestDefinition),
        longestDefinition(longestDefinition) {
    // Headword indices are spread over the syllable space by an odd multiplier, a bijection
    // modulo the power of two, so that consecutive entries do not come out in order.
    recent.reserve(RECENT_HEADWORDS);
  }

  void AppendHeadword(std::string& out) {
    const std::size_t start = out.size();
    if (!recent.empty() && random.Below(1000) < 20) {
      std::string copy = recent[random.Below(recent.size())];
      if (random.Below(4) == 0 && !copy.empty() && copy[0] >= 'a' && copy[0] <= 'z') {
        copy[0] = static_cast<char>(copy[0] - 'a' + 'A');
      }
      out += copy;
      return;
    }
    const std::uint64_t index = (nextHeadword++ * 0x9E3779B97F4A7C15ULL) & ((1ULL << 26) - 1);
    const std::uint64_t style = random.Below(100);
    if (style < 12) {
      out += vocabulary[Rank(2000)];
      out += ' ';
    }
    if (style >= 12 && style < 16) {
      out += ACCENTED_VOWELS[index % ACCENTED_VOWELS.size()];  // never an ASCII-only word
      AppendSyllableWord(out, index / ACCENTED_VOWELS.size(), 1);
    } else {
      AppendSyllableWord(out, index, 1);
    }
    if (style >= 90 && out[start] >= 'a' && out[start] <= 'z') {
      out[start] = static_cast<char>(out[start] - 'a' + 'A');
    }
    if (recent.size() < RECENT_HEADWORDS) {
      recent.emplace_back(out, start);
    } else {
      recent[random.Below(RECENT_HEADWORDS)].assign(out, start);
    }
  }

  void AppendDefinition(std::string& out) {
    const std::size_t start = out.size();
    const std::size_t length =
        shortestDefinition + random.Below(longestDefinition - shortestDefinition + 1);
    if (random.Below(3) == 0) {
      out += PARTS_OF_SPEECH[random.Below(std::size(PARTS_OF_SPEECH))];
    }
    bool sentenceStart = true;
    while (out.size() - start < length) {
      const std::string& word = vocabulary[Rank(vocabulary.size())];
      const std::size_t before = out.size();
      out += word;
      if (sentenceStart && out[before] >= 'a' && out[before] <= 'z') {
        out[before] = static_cast<char>(out[before] - 'a' + 'A');
      }
      sentenceStart = false;
      const std::uint64_t mark = random.Below(100);
      if (mark < 5) {
        out += ", ";
      } else if (mark < 8) {
        out += "; ";
      } else if (mark < 11) {
        out += ". ";
        sentenceStart = true;
      } else {
        out += ' ';
      }
    }
    // Cut at the last word boundary within the length; never below the shortest length,
    // never after a partial UTF-8 character.
    std::size_t end = start + length;
    while (end > start + shortestDefinition && out[end - 1] != ' ') {
      --end;
    }
    while (end > start + shortestDefinition &&
           (out[end - 1] == ' ' || out[end - 1] == ',' || out[end - 1] == ';')) {
      --end;
    }
    while ((static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) {
      --end;
    }
    out.resize(end);
    if (out.back() != '.') {
      out += '.';
    }
  }

 private:
  static constexpr std::size_t VOCABULARY_SIZE = 60000;
  static constexpr std::size_t RECENT_HEADWORDS = 100000;
  static constexpr const char* PARTS_OF_SPEECH[] = {"n. ", "v. ", "adj. ", "adv. ", "(informal) "};

  // A rank in [0, count) with probability about proportional to 1/(rank+1).
  std::size_t Rank(std::size_t count) {
    const double r = std::exp(random.Unit() * std::log(static_cast<double>(count) + 1.0)) - 1.0;
    return std::min(count - 1, static_cast<std::size_t>(r));
  }

  Random random;
  std::vector<std::string> vocabulary;
  std::vector<std::string> recent;
  std::uint64_t nextHeadword = 1;
  std::size_t shortestDefinition;
  std::size_t longestDefinition;
};

// A whole source in memory: the two header lines, then pairs until `bytes` is reached.
inline std::string GenerateSource(std::size_t bytes, std::uint64_t seed,
                                  std::size_t shortestDefinition = 20,
                                  std::size_t longestDefinition = 400) {
  Generator generator(seed, shortestDefinition, longestDefinition);
  std::string source = "Generated dictionary\nFor timing the compiler\n";
  source.reserve(bytes + 4096);
  while (source.size() < bytes) {
    generator.AppendHeadword(source);
    source += '\n';
    generator.AppendDefinition(source);
    source += '\n';
  }
  return source;
}

}  // namespace quillory::testing
