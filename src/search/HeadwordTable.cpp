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

std::size_t HeadwordTable::Bytes() const {
  std::size_t total = sizeof(HeadwordTable);
  for (const HeadwordLines& part : parts) {
    total += sizeof part + part.text.capacity() +
             sizeof(std::uint32_t) * (part.starts.capacity() + part.indexes.capacity()) +
             sizeof(HeadwordLines::Apart) * part.apart.capacity();
    for (const HeadwordLines::Apart& each : part.apart)
      total += each.shown.capacity();
  }
  // A node of the set: its string, the next pointer and the cached hash, beside the bucket.
  constexpr std::size_t NODE = sizeof(std::string) + 2 * sizeof(void*);
  total += withCopies.bucket_count() * sizeof(void*) + withCopies.size() * NODE;
  for (const std::string& key : withCopies)
    total += key.capacity() > 15 ? key.capacity() + 1 : 0;
  return total;
}

std::shared_ptr<const HeadwordTable> TableBudget::Shelf::Find(const void* key) {
  std::lock_guard lock(mutex);
  const auto found = where.find(key);
  if (found == where.end())
    return nullptr;
  order.splice(order.begin(), order, found->second);
  return found->second->table;
}

void TableBudget::Shelf::Keep(const void* key, std::shared_ptr<const HeadwordTable> table) {
  const std::size_t size = table->Bytes();
  std::vector<std::shared_ptr<const HeadwordTable>> freed;  // after the lock
  std::lock_guard lock(mutex);
  if (size > bytes || where.contains(key))
    return;
  while (used + size > bytes) {
    Kept& last = order.back();
    used -= last.bytes;
    ++dropped;
    freed.push_back(std::move(last.table));
    where.erase(last.key);
    order.pop_back();
  }
  order.push_front({key, std::move(table), size});
  where.emplace(key, order.begin());
  used += size;
}

void TableBudget::Shelf::Forget(const void* key) {
  std::shared_ptr<const HeadwordTable> freed;  // after the lock
  std::lock_guard lock(mutex);
  const auto found = where.find(key);
  if (found == where.end())
    return;
  used -= found->second->bytes;
  freed = std::move(found->second->table);
  order.erase(found->second);
  where.erase(found);
}

TableBudget::TableBudget(std::size_t bytes) : shelf(std::make_unique<Shelf>(bytes)) {}
TableBudget::~TableBudget() = default;

std::size_t TableBudget::Bytes() const {
  return shelf->bytes;
}

std::size_t TableBudget::Used() const {
  std::lock_guard lock(shelf->mutex);
  return shelf->used;
}

std::size_t TableBudget::Kept() const {
  std::lock_guard lock(shelf->mutex);
  return shelf->order.size();
}

std::uint64_t TableBudget::Dropped() const {
  std::lock_guard lock(shelf->mutex);
  return shelf->dropped;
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
