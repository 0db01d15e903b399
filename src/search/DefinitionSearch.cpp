// Searcher::SearchDefinitions: every entry's rendered definition tested, by the Searcher's
// threads in parts.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "search/Encodings.h"
#include "search/SearcherState.h"
#include "search/Stopping.h"
#include "search/Unicode.h"

namespace quillory::search {
namespace {

// The line of text holding byte position.
std::string LineAt(std::string_view text, std::size_t position) {
  const std::size_t begin = text.rfind('\n', position == 0 ? 0 : position - 1);
  const std::size_t from =
      begin == std::string_view::npos || (position == 0 && text[0] != '\n') ? 0 : begin + 1;
  const std::size_t end = text.find('\n', position);
  return std::string(
      text.substr(from, end == std::string_view::npos ? text.size() - from : end - from));
}

std::size_t LineNumberAt(std::string_view text, std::size_t position) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + position, '\n'));
}

std::string_view NthLine(std::string_view text, std::size_t number) {
  std::size_t from = 0;
  for (std::size_t n = 0; n < number; ++n) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos)
      return {};
    from = end + 1;
  }
  const std::size_t end = text.find('\n', from);
  return text.substr(from, end == std::string_view::npos ? text.size() - from : end - from);
}

// Whether a match of a text without backslashes at byte at of stored text is a match of the
// rendered text: not the letter of an escape (an odd run of backslashes before n or t).
bool StartsOutsideEscape(std::string_view stored, std::size_t at) {
  if (stored[at] != 'n' && stored[at] != 't')
    return true;
  std::size_t run = 0;
  while (run < at && stored[at - 1 - run] == '\\')
    ++run;
  return run % 2 == 0;
}

// The test of one entry by the definition search, with its own buffers (one per thread).
class DefinitionTest {
 public:
  DefinitionTest(const Dictionary& dictionary, Encoding encoding, const std::string& needle,
                 const TextSearch& options)
      : dictionary(dictionary),
        encoding(encoding),
        needle(needle),
        foldCase(options.foldCase),
        // Stored UTF-8 is searched as it stands when the text has nothing an escape could
        // stand for; otherwise each definition is rendered (and folded, converted) first.
        direct(encoding == Encoding::Utf8 && !options.foldCase &&
               needle.find_first_of("\\\n\t") == std::string::npos) {}

  // Whether the entry matches (then hit is filled), or the fault of its text.
  Result<bool> Matches(std::uint32_t index, const EntryView& entry, DefinitionHit& hit) {
    std::string_view definition = entry.definition;
    if (direct) {
      std::size_t at = std::string_view::npos;
      for (std::size_t found = Find(definition, 0); found != std::string_view::npos;
           found = Find(definition, found + 1)) {
        if (StartsOutsideEscape(definition, found)) {
          at = found;
          break;
        }
      }
      if (at == std::string_view::npos)
        return false;
    }
    auto converted = StoredToUtf8(encoding, definition, utf8);
    if (!converted.Ok())
      return Named(converted.Error(), index, "definition");
    rendered = RenderEscapes(utf8);
    std::string_view haystack = rendered;
    if (foldCase) {
      folded = FoldText(rendered, false);
      haystack = folded;
    }
    const std::size_t position = Find(haystack, 0);
    if (position == std::string_view::npos)
      return false;
    hit.index = index;
    auto copy = CopyNumber(dictionary, entry.headword);
    if (!copy.Ok())
      return copy.Error();
    hit.copy = copy.Value();
    auto headword =
        StoredToUtf8(encoding, entry.headword.substr(0, entry.headword.size() - hit.copy), utf8);
    if (!headword.Ok())
      return Named(headword.Error(), index, "headword");
    hit.headword = RenderEscapes(utf8);
    hit.line = foldCase ? std::string(NthLine(rendered, LineNumberAt(haystack, position)))
                        : LineAt(rendered, position);
    return true;
  }

 private:
  static ReadError Named(ReadError error, std::uint32_t index, const char* part) {
    error.message = "entry " + std::to_string(index) + ": " + part + ": " + error.message;
    return error;
  }

  // glibc's memmem: a two-way search with a vector scan for the needle's start, several times
  // faster per entry than std::search with a Boyer-Moore-Horspool searcher.
  std::size_t Find(std::string_view text, std::size_t from) const {
    const void* found =
        memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  }

  const Dictionary& dictionary;
  Encoding encoding;
  const std::string& needle;
  bool foldCase;
  bool direct;
  std::string utf8;
  std::string rendered;
  std::string folded;
};

// The entries of range that match, in order, then the error that ended them, if any.
struct DefinitionPart {
  std::vector<DefinitionHit> hits;
  std::optional<ReadError> failure;
};

// Entries a thread of the parallel search takes at a time, and how many parts may wait
// ahead of the one the caller's visitor is at (so memory stays bounded by what they match).
constexpr std::uint32_t PART_ENTRIES = 4096;
constexpr std::size_t PARTS_AHEAD_PER_THREAD = 4;
// Below this many entries a search is not worth the threads.
constexpr std::uint32_t PARALLEL_ENTRIES = 2 * PART_ENTRIES;

// Hands each matching entry of range to onHit, in order, while it returns true; the error that
// ended the search (Stopped once a stop is requested or quit set), if any.
template <class OnHit>
Status ForEachMatch(const Dictionary& dictionary, IndexRange range, DefinitionTest& test,
                    const std::stop_token& stop, const std::atomic<bool>* quit, OnHit&& onHit) {
  std::optional<ReadError> failure;
  StopCheck stopCheck(stop, STOP_CHECK_ENTRIES);
  auto visited = dictionary.ForEach(range, [&](std::uint32_t index, const EntryView& entry) {
    if (stopCheck.Due(entry.headword.size() + entry.definition.size()) ||
        (quit != nullptr && quit->load(std::memory_order_relaxed))) {
      failure = StoppedError();
      return false;
    }
    DefinitionHit hit;
    auto matched = test.Matches(index, entry, hit);
    if (!matched.Ok()) {
      failure = matched.Error();
      return false;
    }
    return !matched.Value() || onHit(std::move(hit));
  });
  if (failure)
    return *failure;
  return visited.Ok() ? Status() : Status(visited.Error());
}

DefinitionPart SearchPart(const Dictionary& dictionary, IndexRange range, DefinitionTest& test,
                          const std::stop_token& stop, const std::atomic<bool>& quit) {
  DefinitionPart part;
  auto searched = ForEachMatch(dictionary, range, test, stop, &quit, [&](DefinitionHit hit) {
    part.hits.push_back(std::move(hit));
    return true;
  });
  if (!searched.Ok())
    part.failure = searched.Error();
  return part;
}

}  // namespace

Result<std::uint32_t> Searcher::SearchDefinitions(
    std::string_view text, const TextSearch& options,
    const std::function<bool(const DefinitionHit&)>& visit, std::stop_token stop) const {
  if (stop.stop_requested())
    return StoppedError();
  if (text.empty())
    return ReadError{"an empty text to search for", 0, ErrorKind::InvalidText};
  if (!FromUtf8(Encoding::Utf8, text).Ok())
    return FromUtf8(Encoding::Utf8, text).Error();
  const std::string needle = options.foldCase ? FoldText(text, false) : std::string(text);
  std::uint32_t count = 0;
  const std::uint32_t entries = dictionary->EntryCount();
  if (threads <= 1 || entries < PARALLEL_ENTRIES || !dictionary->InMemory()) {
    DefinitionTest test(*dictionary, encoding, needle, options);
    auto searched = ForEachMatch(*dictionary, dictionary->All(), test, stop, nullptr,
                                 [&](const DefinitionHit& hit) {
                                   ++count;
                                   return visit(hit);
                                 });
    if (!searched.Ok())
      return searched.Error();
    return count;
  }

  // Parts of the dictionary searched by threads, each taking the next part not yet taken, and
  // handed to the visitor on this thread in order, as each is done.
  const std::size_t partCount = (entries + PART_ENTRIES - 1) / PART_ENTRIES;
  const std::size_t ahead = PARTS_AHEAD_PER_THREAD * threads;
  std::vector<std::optional<DefinitionPart>> parts(partCount);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextPart = 0;   // the next part a thread takes
  std::size_t delivered = 0;  // the parts the visitor has had
  std::atomic<bool> quit = false;
  auto work = [&] {
    DefinitionTest test(*dictionary, encoding, needle, options);
    for (;;) {
      std::size_t part = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock,
                     [&] { return quit || nextPart >= partCount || nextPart < delivered + ahead; });
        if (quit || nextPart >= partCount)
          return;
        part = nextPart++;
      }
      const auto begin = static_cast<std::uint32_t>(part * PART_ENTRIES);
      const IndexRange range{begin, std::min(entries, begin + PART_ENTRIES)};
      DefinitionPart done = SearchPart(*dictionary, range, test, stop, quit);
      std::lock_guard lock(mutex);
      parts[part] = std::move(done);
      changed.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  // Joined however this returns (the visitor may throw): told to quit first.
  struct Joiner {
    std::atomic<bool>& quit;
    std::mutex& mutex;
    std::condition_variable& changed;
    std::vector<std::jthread>& workers;
    ~Joiner() {
      {
        std::lock_guard lock(mutex);
        quit = true;
      }
      changed.notify_all();
      workers.clear();
    }
  } joiner{quit, mutex, changed, workers};
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back(work);
  for (std::size_t part = 0; part < partCount; ++part) {
    DefinitionPart done;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return parts[part].has_value(); });
      done = std::move(*parts[part]);
      parts[part].reset();
      delivered = part + 1;
    }
    changed.notify_all();
    for (const DefinitionHit& hit : done.hits) {
      ++count;
      if (!visit(hit))
        return count;
    }
    if (done.failure)
      return *done.failure;
  }
  return count;
}

}  // namespace quillory::search
