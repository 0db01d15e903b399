// Writes a generated dictionary source of a chosen size for timing qlgen: a title and a
// description line, then headword/definition pairs as SourceGenerator.h makes them.
//
//   make_source OUTPUT SIZE [--seed N] [--crlf] [--definitions LOW-HIGH]
//
// SIZE is in bytes, with an optional K, M or G suffix (powers of 1000); the file ends with the
// first pair that reaches it. --definitions sets the range of definition lengths in bytes
// (default 20-400): 20-230 gives about 3.8 million entries in 524 MB, 100-1500 entries as
// long as those of a large printed dictionary.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/SourceGenerator.h"

namespace {

using quillory::testing::Generator;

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
  std::size_t shortestDefinition = 20;
  std::size_t longestDefinition = 400;
  std::vector<const char*> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--crlf") == 0) {
      crlf = true;
    } else if (std::strcmp(argv[i], "--definitions") == 0 && i + 1 < argc) {
      char* end = nullptr;
      shortestDefinition = std::strtoull(argv[++i], &end, 10);
      longestDefinition = *end == '-' ? std::strtoull(end + 1, nullptr, 10) : 0;
    } else {
      positional.push_back(argv[i]);
    }
  }
  const std::uint64_t size = positional.size() == 2 ? ParseSize(positional[1]) : 0;
  if (size == 0 || shortestDefinition < 2 || longestDefinition < shortestDefinition) {
    std::fprintf(stderr,
                 "usage: make_source OUTPUT SIZE[K|M|G] [--seed N] [--crlf] "
                 "[--definitions LOW-HIGH]\n");
    return 2;
  }
  std::FILE* file = std::fopen(positional[0], "wb");
  if (file == nullptr) {
    std::perror(positional[0]);
    return 1;
  }
  {
    SourceWriter out(file, crlf);
    Generator generator(seed, shortestDefinition, longestDefinition);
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
