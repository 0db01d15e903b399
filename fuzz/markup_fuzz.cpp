// libFuzzer target: arbitrary bytes as HTML, XDXF and Pango markup. The plain text is never
// longer than the markup (every tag and entity is at least as long as what replaces it), and
// holds no byte '<' that was part of a tag: each '<' in it comes from an entity or stood in
// the markup without a closing '>'.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "import/MarkupText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillory;
  const std::string_view marked(reinterpret_cast<const char*>(data), size);
  for (const Markup kind : {Markup::HTML, Markup::XDXF, Markup::PANGO}) {
    std::string text;
    AppendMarkupText(marked, kind, text);
    if (text.size() > marked.size()) {
      std::fprintf(stderr, "the text is longer than its markup\n");
      std::abort();
    }
    const std::size_t entities = [&] {
      std::size_t count = 0;
      for (std::size_t at = 0; (at = marked.find("&lt;", at)) != std::string_view::npos; ++at) {
        ++count;
      }
      for (std::size_t at = 0; (at = marked.find("&#", at)) != std::string_view::npos; ++at) {
        ++count;
      }
      return count;
    }();
    std::size_t angles = 0;
    for (const char byte : text) {
      angles += byte == '<' ? 1 : 0;
    }
    if (angles > entities) {
      std::fprintf(stderr, "a tag's '<' is left in the text\n");
      std::abort();
    }
  }
  return 0;
}
