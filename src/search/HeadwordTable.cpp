/*
 * Builds, for a whole dictionary, newline-ended lines of decoded headwords that can be searched as
 * one text, and leads a position in that text back to its entry. The entries are cut into
 * consecutive ranges, each filled by one thread into its own run of lines; once all are joined,
 * the headwords that have copies are merged into one set and the heap's share is charged. A hit
 * goes from position to line, then from line to entry. One run that cannot be built means no table
 * at all.
 */
#include "search/HeadwordTable.h"

#include <algorithm>
#include <thread>

#include "search/Encodings.h"
#include "search/Stopping.h"
#include "search/Unicode.h"

namespace quillory::search {

std::string_view HeadwordLines::Line(std::size_t line) const {
  return Text().substr(starts[line], starts[line + 1] - starts[line] - 1);
}

std::uint32_t HeadwordLines::Entry(std::size_t line) const {
  const auto before = std::upper_bound(skipped.begin(), skipped.end(), line) - skipped.begin();
  return static_cast<std::uint32_t>(first + line + static_cast<std::size_t>(before));
}

std::size_t HeadwordLines::LineAt(std::size_t position) const {
  const auto after = std::upper_bound(starts.begin(), starts.end(), position);
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

// The binary search relies on BuildLines adding to apart in rising line order.
bool HeadwordLines::IsApart(std::size_t line) const {
  const auto found =
      std::lower_bound(apart.begin(), apart.end(), line,
                       [](const Apart& each, std::size_t wanted) { return each.line < wanted; });
  return found != apart.end() && found->line == line;
}

std::size_t HeadwordTable::Bytes() const {
  std::size_t total = heap.Bytes();
  for (const HeadwordLines& part : parts)
    total += part.text.Bytes() + part.starts.Bytes() + part.skipped.Bytes();
  return total;
}

std::size_t HeadwordTable::HeapBytes() const {
  // The table, beside the shared pointer's count, and each part.
  std::size_t total = sizeof(HeadwordTable) + 2 * sizeof(void*);
  for (const HeadwordLines& part : parts) {
    total += sizeof part + sizeof(HeadwordLines::Apart) * part.apart.capacity();
    for (const HeadwordLines::Apart& each : part.apart)
      total += each.shown.capacity();
  }
  // A node of the set: its string, the next pointer and the cached hash, beside the bucket.
  constexpr std::size_t NODE = sizeof(std::string) + 2 * sizeof(void*);
  total += withCopies.bucket_count() * sizeof(void*) + withCopies.size() * NODE;
  // A string of up to 15 bytes lies inside the object, already counted in NODE; a longer one has
  // its own block, with a byte for the terminator.
  for (const std::string& key : withCopies)
    total += key.capacity() > 15 ? key.capacity() + 1 : 0;
  return total;
}

// Only ASCII letters change. A lookup in withCopies must build its key with the same ignoreCase as
// the table did.
std::string CopyKey(std::string_view stored, bool ignoreCase) {
  std::string key(stored);
  if (ignoreCase) {
    for (char& c : key)
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return key;
}

namespace {

// Why a run of headwords has no lines.
enum class Refusal { None, Never, NoRoom };

// The lines of the headwords of range into table (empty), or why none (past mostBytes, say).
Result<Refusal> BuildLines(const Dictionary& dictionary, Encoding encoding, bool fold,
                           IndexRange range, std::size_t mostBytes, const std::stop_token& stop,
                           HeadwordLines& table) {
  const bool ignoreCase = dictionary.Info().ignoreCase;
  table.first = range.begin;
  std::uint32_t next = range.begin;  // the entry expected next
  // The leading 0 is the first line's start and makes Lines() 0 while there are no lines; it is
  // why one more than the range is reserved.
  if (!table.starts.Reserve(range.Size() + 1) || !table.starts.PushBack(0))
    return Refusal::NoRoom;
  // Declared outside the callback: their storage is reused for each headword, and the views shown
  // and line point into them until the text is appended.
  std::string utf8;
  std::string rendered;
  std::string folded;
  Refusal refused = Refusal::None;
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
          refused = Refusal::Never;
          return false;
        }
        // The entries left out before this one, then this one if it is a copy, have no line.
        const std::uint32_t lineless = index - next + (copy.Value() > 0 ? 1 : 0);
        next = index + 1;
        // Each lineless entry records the lines so far. With 5 expected and 7 met, entries 5 and 6
        // are recorded; if 7 is a copy, it is too. Entries left out after the last headword go
        // unrecorded, which is harmless as no line follows them.
        for (std::uint32_t i = 0; i < lineless; ++i) {
          if (!table.skipped.PushBack(static_cast<std::uint32_t>(table.Lines()))) {
            refused = Refusal::NoRoom;
            return false;
          }
        }
        if (copy.Value() > 0) {  // counted with its headword
          // The copy's number is also the count of spaces at its end: 6 stored bytes with number 2
          // keep 4.
          const std::size_t kept = stored.size() - copy.Value();
          table.copied.push_back(CopyKey(stored.substr(0, kept), ignoreCase));
          return true;
        }
        std::string_view shown = stored;
        if (encoding != Encoding::Utf8) {
          if (!StoredToUtf8(encoding, stored, utf8).Ok()) {
            refused = Refusal::Never;
            return false;
          }
          shown = utf8;
        }
        if (shown.find('\\') != std::string_view::npos) {
          rendered = RenderEscapes(shown);
          shown = rendered;
        }
        // Tested before folding, on four times the shown size: with mostBytes 1000 and 900 bytes
        // of text, 25 more are refused and 24 pass.
        if (table.text.size() + 4 * shown.size() >= mostBytes) {
          refused = Refusal::Never;
          return false;
        }
        std::string_view line = shown;
        // A '\n' inside a line would shift every line after it. The empty line keeps the numbering
        // whole, and shown is copied because its buffer is reused.
        if (shown.find('\n') != std::string_view::npos) {
          table.apart.push_back({table.Lines(), std::string(shown)});
          line = {};
        } else if (fold) {
          FoldInto(shown, folded);
          line = folded;
        }
        // The start pushed is the size after the '\n', where the next line will begin.
        if (!table.text.Append(line.data(), line.size()) || !table.text.PushBack('\n') ||
            !table.starts.PushBack(static_cast<std::uint32_t>(table.text.size()))) {
          refused = Refusal::NoRoom;
          return false;
        }
        return true;
      });
  // The callback's own reasons for ending the walk come first; only without one does a failure of
  // the walk itself count.
  if (stopped)
    return StoppedError();
  if (refused != Refusal::None)
    return refused;
  if (!visited.Ok())
    return Refusal::Never;
  table.text.Fit();
  table.starts.Fit();
  table.skipped.Fit();
  return Refusal::None;
}

// Below this many entries a table is not worth more than one thread.
constexpr std::uint32_t PARALLEL_ENTRIES = 8192;

}  // namespace

Result<MadeTable> BuildHeadwordTable(const Dictionary& dictionary, Encoding encoding, bool folded,
                                     unsigned threads, TableBudget::Shelf& shelf,
                                     std::stop_token stop) {
  const std::uint32_t entries = dictionary.EntryCount();
  const unsigned parts =
      threads > 1 && entries >= PARALLEL_ENTRIES && dictionary.InMemory() ? threads : 1;
  HeadwordTable table(shelf);
  // All the runs exist before a thread starts, as each thread holds a reference to its own and the
  // vector must not move them.
  table.parts.reserve(parts);
  for (unsigned part = 0; part < parts; ++part)
    table.parts.emplace_back(shelf);
  std::vector<std::optional<Result<Refusal>>> built(parts);
  auto build = [&](unsigned part) {
    // Multiplied in 64 bits so that large counts do not overflow. Each end is the next part's
    // begin, so no entry is lost or doubled: 10 entries in 3 parts are 0 to 3, 3 to 6 and 6 to 10.
    const auto begin = static_cast<std::uint32_t>(std::uint64_t{entries} * part / parts);
    const auto end = static_cast<std::uint32_t>(std::uint64_t{entries} * (part + 1) / parts);
    // Each part gets an equal share of the limit, 128 MiB for 4 parts, and is refused on its own
    // share however little the others use.
    built[part] = BuildLines(dictionary, encoding, folded, {begin, end}, MOST_TABLE_BYTES / parts,
                             stop, table.parts[part]);
  };
  {
    // This thread does part 0. The block's end joins the others, so built and the runs are
    // complete before they are read.
    std::vector<std::jthread> others;
    for (unsigned part = 1; part < parts; ++part)
      others.emplace_back(build, part);
    build(0);
  }  // joined
  bool noRoom = false;
  // Errors and lasting refusals return at once, while want of room waits for the end: noRoom is
  // reported only if no part was refused for good.
  for (auto& part : built) {
    if (!part->Ok())
      return part->Error();
    if (part->Value() == Refusal::Never)
      return MadeTable{};
    noRoom = noRoom || part->Value() == Refusal::NoRoom;
  }
  if (noRoom)
    return MadeTable{std::nullopt, true};
  // Merged across parts, since a headword and its copy may fall in different ones. Each list is
  // then emptied, and HeapBytes does not count it.
  for (HeadwordLines& lines : table.parts) {
    table.withCopies.insert(lines.copied.begin(), lines.copied.end());
    lines.copied = {};
  }
  // Charged only now that the set has its final size; if refused, the table is freed on return.
  if (!table.heap.Grow(table.HeapBytes()))
    return MadeTable{std::nullopt, true};
  MadeTable made;
  made.table.emplace(std::move(table));
  return made;
}

}  // namespace quillory::search
