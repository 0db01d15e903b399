#include "search/HeadwordTable.h"

#include <algorithm>
#include <thread>

#include "search/Encodings.h"
#include "search/Stopping.h"
#include "search/Unicode.h"

namespace quillory::search {

std::string_view HeadwordLines::Line(std::size_t line) const {
  return std::string_view(text).substr(starts[line], starts[line + 1] - starts[line] - 1);
}

std::size_t HeadwordLines::LineAt(std::size_t position) const {
  const auto after = std::upper_bound(starts.begin(), starts.end(), position);
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

bool HeadwordLines::IsApart(std::size_t line) const {
  const auto found =
      std::lower_bound(apart.begin(), apart.end(), line,
                       [](const Apart& each, std::size_t wanted) { return each.line < wanted; });
  return found != apart.end() && found->line == line;
}

std::string CopyKey(std::string_view stored, bool ignoreCase) {
  std::string key(stored);
  if (ignoreCase) {
    for (char& c : key)
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return key;
}

namespace {

// The lines of the headwords of range, or nothing where they cannot be made (past mostBytes).
Result<std::optional<HeadwordLines>> BuildLines(const Dictionary& dictionary, Encoding encoding,
                                                bool fold, IndexRange range, std::size_t mostBytes,
                                                const std::stop_token& stop) {
  const bool ignoreCase = dictionary.Info().ignoreCase;
  HeadwordLines table;
  table.indexes.reserve(range.Size());
  table.starts.reserve(range.Size() + 1);
  table.starts.push_back(0);
  std::string utf8;
  std::string rendered;
  bool refused = false;
  bool stopped = false;
  StopCheck stopCheck(stop, STOP_CHECK_HEADWORDS);
  auto visited =
      dictionary.ForEachHeadword(range, [&](std::uint32_t index, std::string_view stored) {
        if (stopCheck.Due()) {
          stopped = true;
          return false;
        }
        auto copy = CopyNumber(dictionary, stored);
        if (!copy.Ok()) {  // damage: the scan without the table reports it
          refused = true;
          return false;
        }
        if (copy.Value() > 0) {  // counted with its headword
          const std::size_t kept = stored.size() - copy.Value();
          table.copied.push_back(CopyKey(stored.substr(0, kept), ignoreCase));
          return true;
        }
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
        if (table.text.size() + 4 * shown.size() >= mostBytes) {
          refused = true;
          return false;
        }
        if (shown.find('\n') != std::string_view::npos) {
          table.apart.push_back({table.indexes.size(), std::string(shown)});
        } else if (fold) {
          AppendFolded(shown, table.text);
        } else {
          table.text.append(shown);
        }
        table.text.push_back('\n');
        table.starts.push_back(static_cast<std::uint32_t>(table.text.size()));
        table.indexes.push_back(index);
        return true;
      });
  if (stopped)
    return StoppedError();
  if (refused || !visited.Ok())
    return std::optional<HeadwordLines>();
  return std::optional<HeadwordLines>(std::move(table));
}

// Below this many entries a table is not worth more than one thread.
constexpr std::uint32_t PARALLEL_ENTRIES = 8192;

}  // namespace

Result<std::optional<HeadwordTable>> BuildHeadwordTable(const Dictionary& dictionary,
                                                        Encoding encoding, bool folded,
                                                        unsigned threads, std::stop_token stop) {
  const std::uint32_t entries = dictionary.EntryCount();
  const unsigned parts =
      threads > 1 && entries >= PARALLEL_ENTRIES && dictionary.InMemory() ? threads : 1;
  std::vector<std::optional<Result<std::optional<HeadwordLines>>>> built(parts);
  auto build = [&](unsigned part) {
    const auto begin = static_cast<std::uint32_t>(std::uint64_t{entries} * part / parts);
    const auto end = static_cast<std::uint32_t>(std::uint64_t{entries} * (part + 1) / parts);
    built[part] =
        BuildLines(dictionary, encoding, folded, {begin, end}, MOST_TABLE_BYTES / parts, stop);
  };
  {
    std::vector<std::jthread> others;
    for (unsigned part = 1; part < parts; ++part)
      others.emplace_back(build, part);
    build(0);
  }  // joined
  HeadwordTable table;
  for (auto& part : built) {
    if (!part->Ok())
      return part->Error();
    if (!part->Value())
      return std::optional<HeadwordTable>();
    HeadwordLines& lines = *part->Value();
    table.withCopies.insert(lines.copied.begin(), lines.copied.end());
    lines.copied = {};
    table.parts.push_back(std::move(lines));
  }
  return std::optional<HeadwordTable>(std::move(table));
}

}  // namespace quillory::search
