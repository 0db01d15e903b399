#include "qlread/CaseVariants.h"

#include <algorithm>

namespace quillory::reader {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The other case of a code point of Latin-1 Supplement or Latin Extended-A, or 0 when it has
// none in these blocks (the dotted and dotless i pair with ASCII letters, so they are left).
unsigned OtherCase(unsigned code) {
  if (code >= 0xC0 && code <= 0xDE && code != 0xD7)
    return code + 0x20;
  if (code >= 0xE0 && code <= 0xFE && code != 0xF7)
    return code - 0x20;
  if (code == 0xFF)
    return 0x178;
  if (code == 0x178)
    return 0xFF;
  // Capital on the even code point: U+0100..U+0137 (but U+0130/U+0131), U+014A..U+0177.
  if ((code >= 0x100 && code <= 0x137 && code != 0x130 && code != 0x131) ||
      (code >= 0x14A && code <= 0x177)) {
    return code ^ 1;
  }
  // Capital on the odd code point: U+0139..U+0148 and U+0179..U+017E.
  if ((code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17E)) {
    return code % 2 == 1 ? code + 1 : code - 1;
  }
  return 0;
}

}  // namespace

std::string OtherCaseOfFirstLetter(std::string_view word) {
  if (word.size() < 2)
    return {};
  const auto lead = static_cast<unsigned char>(word[0]);
  const auto trail = static_cast<unsigned char>(word[1]);
  if (lead < 0xC2 || lead > 0xDF || (trail & 0xC0) != 0x80)
    return {};
  const unsigned other = OtherCase((lead & 0x1Fu) << 6 | (trail & 0x3Fu));
  if (other == 0)
    return {};
  std::string result(word);
  result[0] = static_cast<char>(0xC0 | other >> 6);
  result[1] = static_cast<char>(0x80 | (other & 0x3F));
  return result;
}

std::vector<std::string> CaseVariants(std::string_view word, bool gbk) {
  // Applies change to the single-byte characters alone: in GBK a byte from 0x81 on starts a
  // two-byte character whose second byte may look like an ASCII letter and is not one.
  auto each = [&](std::string text, char (*change)(char)) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (gbk && static_cast<unsigned char>(text[i]) >= 0x81) {
        ++i;
        continue;
      }
      text[i] = change(text[i]);
    }
    return text;
  };
  const std::string lower = each(std::string(word), Lower);
  std::string capital = lower;
  if (!capital.empty())
    capital[0] = Upper(capital[0]);
  const std::string upper = each(std::string(word), Upper);
  // Latin letters beyond ASCII exist only in UTF-8 text.
  const std::string otherFirst = gbk ? std::string() : OtherCaseOfFirstLetter(word);
  const std::string otherFirstOfLower = gbk ? std::string() : OtherCaseOfFirstLetter(lower);

  std::vector<std::string> variants;
  for (const std::string& candidate : {lower, capital, upper, otherFirst, otherFirstOfLower}) {
    if (!candidate.empty() && candidate != word &&
        std::find(variants.begin(), variants.end(), candidate) == variants.end()) {
      variants.push_back(candidate);
    }
  }
  return variants;
}

}  // namespace quillory::reader
