// Writes a generated dictionary source of a chosen size for timing qlgen: a title and a
// description line, then headword/definition pairs.
//
// - Definitions are 20 to 400 bytes of words drawn from a vocabulary with Zipf-like
//   frequencies (the word of rank r comes up about 1/r as often as the commonest), with some
//   punctuation, so that byte frequencies and code lengths look like those of prose.
// - Headwords are built from syllables, one per index, so they are distinct by construction;
//   some are capitalised, some are two-word phrases, and some hold UTF-8 letters (accented
//   Latin, Cyrillic, CJK). About 2% repeat an earlier headword, some of those in another case.
//
//   make_source OUTPUT SIZE [--seed N] [--crlf]
//
// SIZE is in bytes, with an optional K, M or G suffix (powers of 1000); the file ends with the
// first pair that reaches it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
const std::vector<std::string_view> kOnsets = {
    "b",  "c",  "d",  "f",  "g",  "h",  "j",  "k",  "l",  "m",   "n",  "p",  "qu", "r",  "s",
    "t",  "v",  "w",  "x",  "z",  "br", "ch", "cl", "cr", "dr",  "fl", "fr", "gl", "gr", "pl",
    "pr", "sc", "sh", "sk", "sl", "sm", "sn", "sp", "st", "str", "th", "tr", "wh"};
const std::vector<std::string_view> kVowels = {"a",  "e",  "i",  "o",  "u",  "y",  "ai", "ea",
                                               "ee", "ie", "io", "oa", "oo", "ou", "ue"};
// Vowels written with letters beyond ASCII (two-byte UTF-8).
const std::vector<std::string_view> kAccentedVowels = {"\xC3\xA9",
                                                       "\xC3\xA8",
                                                       "\xC3\xBC",
                                                       "\xC3\xB6",
                                                       "\xC3\xA1",
                                                       "\xC3\xAD",
                                                       "\xC3\xB1"
                                                       "a",
                                                       "\xC3\xB8"};
const std::vector<std::string_view> kCyrillic = {
    "\xD0\xB0", "\xD0\xB1", "\xD0\xB2", "\xD0\xB3", "\xD0\xB4", "\xD0\xB5", "\xD0\xBA",
    "\xD0\xBB", "\xD0\xBC", "\xD0\xBD", "\xD0\xBE", "\xD1\x80", "\xD1\x81", "\xD1\x82"};

std::size_t SyllableCount() {
  return kOnsets.size() * kVowels.size();
}

void AppendSyllable(std::string& out, std::uint64_t syllable) {
  out += kOnsets[syllable / kVowels.size()];
  out += kVowels[syllable % kVowels.size()];
}

// The word of `index` in base SyllableCount(), least significant syllable last, at least
// `minimum` syllables.
void AppendSyllableWord(std::string& out, std::uint64_t index, int minimum) {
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

void AppendCjk(std::string& out, Random& random, int characters) {
  for (int i = 0; i < characters; ++i) {
    const std::uint32_t code = 0x4E00 + static_cast<std::uint32_t>(random.Below(0x5000));
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Words of the definitions, ranked by frequency: short common words first, then generated
// ones, a few of them beyond ASCII.
std::vector<std::string> MakeVocabulary(Random& random, std::size_t size) {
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
        word += kCyrillic[random.Below(kCyrillic.size())];
      }
    } else {
      for (std::uint64_t n = 1 + random.Below(3) + random.Below(2); n != 0; --n) {
        word += kOnsets[random.Below(kOnsets.size())];
        word += kind < 10 ? kAccentedVowels[random.Below(kAccentedVowels.size())]
                          : kVowels[random.Below(kVowels.size())];
      }
      if (random.Below(3) == 0) {
        word += "nst"[random.Below(3)];
      }
    }
    words.push_back(word);
  }
  return words;
}

class SourceWriter {
 public:
  SourceWriter(std::FILE* file, bool crlf) : file(file), lineEnd(crlf ? "\r\n" : "\n") {}
  ~SourceWriter() { Flush(); }

  std::string& Buffer() { return buffer; }
  void EndLine() {
    buffer += lineEnd;
    if (buffer.size() >= (1U << 20)) {
      Flush();
    }
  }
  std::uint64_t Written() const { return written + buffer.size(); }

 private:
  void Flush() {
    if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
      std::perror("make_source: write");
      std::exit(1);
    }
    written += buffer.size();
    buffer.clear();
  }

  std::FILE* file;
  std::string_view lineEnd;
  std::string buffer;
  std::uint64_t written = 0;
};

class Generator {
 public:
  explicit Generator(std::uint64_t seed)
      : random(seed), vocabulary(MakeVocabulary(random, kVocabularySize)) {
    // Headword indices are spread over the syllable space by an odd multiplier, a bijection
    // modulo the power of two, so that consecutive entries do not come out in order.
    recent.reserve(kRecentHeadwords);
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
      out += kAccentedVowels[index % kAccentedVowels.size()];  // never an ASCII-only word
      AppendSyllableWord(out, index / kAccentedVowels.size(), 1);
    } else {
      AppendSyllableWord(out, index, 1);
    }
    if (style >= 90 && out[start] >= 'a' && out[start] <= 'z') {
      out[start] = static_cast<char>(out[start] - 'a' + 'A');
    }
    if (recent.size() < kRecentHeadwords) {
      recent.emplace_back(out, start);
    } else {
      recent[random.Below(kRecentHeadwords)].assign(out, start);
    }
  }

  void AppendDefinition(std::string& out) {
    const std::size_t start = out.size();
    const std::size_t length = 20 + random.Below(381);
    if (random.Below(3) == 0) {
      out += kPartsOfSpeech[random.Below(std::size(kPartsOfSpeech))];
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
    // Cut at the last word boundary within the length; never below 20 bytes, never after a
    // partial UTF-8 character.
    std::size_t end = start + length;
    while (end > start + 20 && out[end - 1] != ' ') {
      --end;
    }
    while (end > start + 20 &&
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
  static constexpr std::size_t kVocabularySize = 60000;
  static constexpr std::size_t kRecentHeadwords = 100000;
  static constexpr const char* kPartsOfSpeech[] = {"n. ", "v. ", "adj. ", "adv. ", "(informal) "};

  // A rank in [0, count) with probability about proportional to 1/(rank+1).
  std::size_t Rank(std::size_t count) {
    const double r = std::exp(random.Unit() * std::log(static_cast<double>(count) + 1.0)) - 1.0;
    return std::min(count - 1, static_cast<std::size_t>(r));
  }

  Random random;
  std::vector<std::string> vocabulary;
  std::vector<std::string> recent;
  std::uint64_t nextHeadword = 1;
};

std::uint64_t ParseSize(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  double scale = 1;
  if (*end == 'K' || *end == 'k') {
    scale = 1e3;
  } else if (*end == 'M' || *end == 'm') {
    scale = 1e6;
  } else if (*end == 'G' || *end == 'g') {
    scale = 1e9;
  } else if (*end != '\0') {
    return 0;
  }
  return static_cast<std::uint64_t>(value * scale);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 1;
  bool crlf = false;
  std::vector<const char*> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--crlf") == 0) {
      crlf = true;
    } else {
      positional.push_back(argv[i]);
    }
  }
  const std::uint64_t size = positional.size() == 2 ? ParseSize(positional[1]) : 0;
  if (size == 0) {
    std::fprintf(stderr, "usage: make_source OUTPUT SIZE[K|M|G] [--seed N] [--crlf]\n");
    return 2;
  }
  std::FILE* file = std::fopen(positional[0], "wb");
  if (file == nullptr) {
    std::perror(positional[0]);
    return 1;
  }
  {
    SourceWriter out(file, crlf);
    Generator generator(seed);
    out.Buffer() += "Generated dictionary";
    out.EndLine();
    out.Buffer() += "Syllable headwords, Zipf-like definitions, for timing the compiler";
    out.EndLine();
    while (out.Written() < size) {
      generator.AppendHeadword(out.Buffer());
      out.EndLine();
      generator.AppendDefinition(out.Buffer());
      out.EndLine();
    }
  }
  if (std::fclose(file) != 0) {
    std::perror(positional[0]);
    return 1;
  }
  return 0;
}
