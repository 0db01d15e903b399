#include "qlgen/SourceHints.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace quillory {

bool LooksLikeTabFile(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  // Not through the fault seam: a hint that cannot be read is no hint, and must not count
  // among the run's checked operations.
  std::vector<char> sample(HINT_SAMPLE_BYTES);
  const ssize_t got = pread(descriptor, sample.data(), sample.size(), 0);
  if (got <= 0) {
    return false;
  }
  std::string_view text(sample.data(), static_cast<std::size_t>(got));
  if (static_cast<std::size_t>(got) == sample.size()) {
    text = text.substr(0, text.rfind('\n') + 1);  // whole lines only
  }
  std::uint64_t line = 0;
  std::uint64_t entryLines = 0;
  std::uint64_t withTab = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view current = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (++line < 3) {
      continue;
    }
    ++entryLines;
    withTab += current.find('\t') != std::string_view::npos ? 1 : 0;
  }
  return entryLines >= 4 && withTab * 2 > entryLines;
}

}  // namespace quillory
