/*
 * Turns headword and definition pairs into an opened dictionary, and UTF-8 text into GBK. The
 * constructor writes the pairs as source lines, compiles them with the given flags and opens the
 * result over bytes the object keeps. A failed opening or conversion throws.
 */
#include "search/support/SearchFixture.h"

#include <iconv.h>

#include <stdexcept>

#include "support/PlainCompile.h"

namespace quillory::search::testing {

MadeDictionary::MadeDictionary(const Pairs& pairs, std::uint32_t flags) {
  std::string source = "Test dictionary\nFor the search tests\n";
  for (const auto& [headword, definition] : pairs)
    source += headword + "\n" + definition + "\n";
  bytes = quillory::testing::PlainCompileSource(source, flags);
  auto opened = Dictionary::FromBytes(bytes);
  if (!opened.Ok())
    throw std::runtime_error("test dictionary: " + opened.Error().Describe());
  dictionary = std::make_unique<Dictionary>(std::move(opened).Value());
}

std::string ToGbkForTest(const std::string& utf8) {
  iconv_t converter = iconv_open("GBK", "UTF-8");
  // Ample room for one iconv call: 末 has three bytes, gets ten and uses two, and the eight left
  // over are cut off below.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPointer = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1))
    throw std::runtime_error("no GBK form: " + utf8);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace quillory::search::testing
