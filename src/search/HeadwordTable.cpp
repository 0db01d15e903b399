#include "search/HeadwordTable.h"

#include <algorithm>

#include "search/Encodings.h"
#include "search/Stopping.h"
#include "search/Unicode.h"

namespace quillory::search {
namespace {

std::size_t LineAt(const std::vector<std::uint32_t>& starts, std::size_t position) {
  const auto after = std::upper_bound(starts.begin(), starts.end(), position);
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

std::string_view Line(const std::string& text, const std::vector<std::uint32_t>& starts,
                      std::size_t line) {
  return std::string_view(text).substr(starts[line], starts[line + 1] - starts[line] - 1);
}

}  // namespace

std::string_view HeadwordTable::ShownLine(std::size_t line) const {
  return Line(shown, shownStarts, line);
}

std::string_view HeadwordTable::FoldedLine(std::size_t line) const {
  return Line(folded, foldedStarts, line);
}

std::size_t HeadwordTable::ShownLineAt(std::size_t position) const {
  return LineAt(shownStarts, position);
}

std::size_t HeadwordTable::FoldedLineAt(std::size_t position) const {
  return LineAt(foldedStarts, position);
}

Result<std::optional<HeadwordTable>> BuildHeadwordTable(const Dictionary& dictionary,
                                                        Encoding encoding, std::stop_token stop) {
  HeadwordTable table;
  // Room for about what the headwords take, so that the buffers seldom move while they grow.
  const std::size_t entries = dictionary.EntryCount();
  table.indexes.reserve(entries);
  table.shownStarts.reserve(entries + 1);
  table.foldedStarts.reserve(entries + 1);
  table.shownStarts.push_back(0);
  table.foldedStarts.push_back(0);
  std::string utf8;
  std::string rendered;
  std::string folded;
  bool refused = false;
  bool stopped = false;
  StopCheck stopCheck(stop, STOP_CHECK_HEADWORDS);
  auto visited = dictionary.ForEachHeadword(
      dictionary.All(), [&](std::uint32_t index, std::string_view stored) {
        if (stopCheck.Due()) {
          stopped = true;
          return false;
        }
        if (!stored.empty() && stored.back() == ' ')
          return true;  // a copy: counted with its headword
        std::string_view shown = stored;
        if (encoding != Encoding::Utf8) {
          if (!StoredToUtf8(encoding, stored, utf8).Ok()) {
            refused = true;
            return false;
          }
          shown = utf8;
        }
        if (shown.find('\\') != std::string_view::npos) {
          rendered = RenderEscapes(shown);
          shown = rendered;
        }
        if (table.shown.capacity() == 0) {  // the first headword's length times the count
          table.shown.reserve(std::min(MOST_TABLE_BYTES, (shown.size() + 8) * entries));
          table.folded.reserve(table.shown.capacity());
        }
        if (table.shown.size() + shown.size() >= MOST_TABLE_BYTES ||
            table.folded.size() + 4 * shown.size() >= UINT32_MAX) {
          refused = true;
          return false;
        }
        if (shown.find('\n') != std::string_view::npos) {
          table.apart.push_back({table.indexes.size(), std::string(shown)});
        } else {
          table.shown.append(shown);
          FoldInto(shown, folded);
          table.folded.append(folded);
        }
        table.shown.push_back('\n');
        table.folded.push_back('\n');
        table.shownStarts.push_back(static_cast<std::uint32_t>(table.shown.size()));
        table.foldedStarts.push_back(static_cast<std::uint32_t>(table.folded.size()));
        table.indexes.push_back(index);
        return true;
      });
  if (stopped)
    return StoppedError();
  if (refused || !visited.Ok())
    return std::optional<HeadwordTable>();
  return std::optional<HeadwordTable>(std::move(table));
}

}  // namespace quillory::search
