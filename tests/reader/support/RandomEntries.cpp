/*
 * Draws strings byte by byte from a generator seeded by the caller, so a failing seed can be run
 * again with the same data on the same standard library.
 */
#include "reader/support/RandomEntries.h"

#include <random>
#include <string_view>

namespace quillory::reader::testing {
namespace {

// Neither 0x00 nor 0xFF is in here, because EntryStream ends the headword and the definition with
// them.
constexpr std::string_view ALPHABET = "abAB \tz\x80\xC4\xE3\xFE\xA1";

std::string Draw(std::mt19937& random, std::size_t minLength, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(minLength, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, ALPHABET.size() - 1);
  std::string text(length(random), ' ');
  for (char& c : text) {
    c = ALPHABET[pick(random)];
  }
  return text;
}

}  // namespace

std::vector<Entry> RandomEntries(std::uint32_t seed, std::size_t count) {
  std::mt19937 random(seed);
  std::vector<Entry> entries;
  while (entries.size() < count) {
    std::string headword = Draw(random, 1, 3);
    if (headword.back() == ' ') {
      // A refused headword is drawn afresh and not counted, so the result still has count entries.
      continue;
    }
    entries.push_back({headword, Draw(random, 1, 6)});
  }
  return entries;
}

std::string RandomText(std::uint32_t seed, std::size_t maxLength) {
  std::mt19937 random(seed);
  return Draw(random, 0, maxLength);
}

}  // namespace quillory::reader::testing
