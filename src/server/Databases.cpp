#include "server/Databases.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>

#include "format/Utf8.h"

namespace quillory::server {

namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t changeNanos = 0;
  std::uint64_t size = 0;
};

// The identity of the regular file at path. Anything else (a FIFO, whose open would wait for a
// writer; a device) is refused here, before anything opens it.
Result<FileIdentity> StatFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    return ReadError{"cannot open " + path + ": " + std::strerror(errno), 0, ErrorKind::System};
  if (!S_ISREG(status.st_mode))
    return ReadError{"cannot open " + path + ": not a regular file", 0, ErrorKind::System};
  return FileIdentity{
      status.st_dev, status.st_ino,
      static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec,
      static_cast<std::uint64_t>(status.st_size)};
}

// The text must be longer than the ending, so a file named just ".dql" keeps its name instead of
// ending up with an empty one.
bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// "/srv/words.txt.dql" gives "words". Without a slash, npos + 1 wraps to 0 and the whole path is
// taken.
std::string DatabaseNameOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (EndsWith(name, ".dql"))
    name.resize(name.size() - 4);
  if (EndsWith(name, ".txt"))
    name.resize(name.size() - 4);
  return name;
}

std::string Shown(const OpenDatabase& database, std::string_view stored) {
  // A UTF-8 dictionary's bytes would be converted by a copy (each shown byte that is not UTF-8
  // is left to the JSON writer): rendered as they stand instead.
  if (database.searcher.TextEncoding() == search::Encoding::Utf8)
    return search::RenderEscapes(stored);
  search::Utf8Converter converter(database.searcher.TextEncoding(), true);
  std::string utf8;
  // Replacing, the converter fails only when the C library cannot convert at all.
  if (!converter.Write(stored, utf8).Ok() || !converter.Finish(utf8).Ok())
    return search::RenderEscapes(stored);
  return search::RenderEscapes(utf8);
}

namespace {

Result<std::string> ReadInformation(const OpenDatabase& database) {
  const auto whole = database.dictionary.InformationEntry();
  if (!whole)
    return search::RenderEscapes(database.description);
  std::string stored;
  auto read = database.dictionary.ReadEntry(*whole, stored);
  if (!read)
    return read.Error();
  return Shown(database, read.Value().definition);
}

}  // namespace

Result<std::string> WholeInformation(const OpenDatabase& database) {
  std::call_once(database.informationOnce, [&] {
    auto read = ReadInformation(database);
    if (!read || read.Value().size() <= INFORMATION_KEPT_BYTES)
      database.information.emplace(std::move(read));
  });
  if (database.information)
    return *database.information;
  return ReadInformation(database);
}

namespace {

// A header text as UTF-8, without the part of a character its cut left at the end: qlgen cuts
// a long text at its limit, whatever character stands there.
std::string HeaderText(const search::Searcher& searcher, std::string_view stored) {
  if (searcher.TextEncoding() == search::Encoding::Utf8 && !stored.empty()) {
    const std::size_t last = Utf8CharacterStartBefore(stored, stored.size());
    const std::string_view tail = stored.substr(last);
    if (Utf8AnnouncedLength(static_cast<unsigned char>(tail[0])) > tail.size())
      stored.remove_suffix(tail.size());
  }
  auto utf8 = searcher.Utf8(stored);
  return utf8 ? utf8.Value() : std::string(stored);
}

}  // namespace

OpenDatabase::OpenDatabase(Dictionary opened,
                           const std::optional<std::vector<std::string>>& languages,
                           std::shared_ptr<search::TableBudget> budget)
    : dictionary(std::move(opened)),
      searcher(dictionary, 1, std::move(budget)),
      title(HeaderText(searcher, dictionary.Info().title)),
      description(HeaderText(searcher, dictionary.Info().description)) {
  if (languages)
    (void)searcher.SetLanguages(*languages);  // installed, as the configuration checked
}

Result<std::shared_ptr<const OpenDatabase>> Database::Acquire() const {
  const auto looked = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    if (open && looked - checked < checkEvery)
      return open;
  }
  auto identity = StatFile(source.path);
  if (!identity)
    return identity.Error();
  const FileIdentity& now = identity.Value();
  {
    std::lock_guard lock(mutex);
    if (open && open->device == now.device && open->inode == now.inode &&
        open->changeNanos == now.changeNanos && open->size == now.size) {
      checked = looked;
      return open;
    }
  }
  // Opened outside the lock: other requests go on with the copy they hold.
  auto opened = Dictionary::Open(source.path);
  if (!opened)
    return opened.Error();
  opens.fetch_add(1, std::memory_order_relaxed);
  auto fresh = std::make_shared<OpenDatabase>(std::move(opened).Value(), source.languages, budget);
  // The identity taken before opening: if the file changed in between, the next request
  // sees a difference and opens again.
  fresh->device = now.device;
  fresh->inode = now.inode;
  fresh->changeNanos = now.changeNanos;
  fresh->size = now.size;
  fresh->openedSeconds = static_cast<std::int64_t>(std::time(nullptr));
  std::lock_guard lock(mutex);
  open = fresh;
  checked = looked;
  return std::shared_ptr<const OpenDatabase>(fresh);
}

void Database::Forget(const std::shared_ptr<const OpenDatabase>& stale) const {
  std::lock_guard lock(mutex);
  // Another request may have reopened the file already; its newer copy is left in place.
  if (open == stale)
    open.reset();
}

namespace {

std::shared_ptr<Catalog> CatalogOf(std::vector<DatabaseSource> sources,
                                   const std::shared_ptr<search::TableBudget>& budget,
                                   std::chrono::milliseconds fileCheck) {
  auto catalog = std::make_shared<Catalog>();
  for (auto& source : sources)
    catalog->push_back(std::make_unique<Database>(std::move(source), budget, fileCheck));
  return catalog;
}

// Acquires each database of catalog; the failures' descriptions, one a line.
Status OpenEach(const Catalog& catalog) {
  std::string failures;
  for (const auto& database : catalog) {
    auto opened = database->Acquire();
    if (opened)
      continue;
    if (!failures.empty())
      failures += '\n';
    failures += opened.Error().Describe();
  }
  if (!failures.empty())
    return ReadError{failures, 0, ErrorKind::System};
  return {};
}

}  // namespace

Databases::Databases(std::vector<DatabaseSource> sources, std::size_t tableBytes,
                     std::chrono::milliseconds fileCheck)
    : budget(std::make_shared<search::TableBudget>(tableBytes)),
      fileCheck(fileCheck),
      catalog(CatalogOf(std::move(sources), budget, fileCheck)) {}

Status Databases::OpenAll() const {
  return OpenEach(*Current());
}

Status Databases::Replace(std::vector<DatabaseSource> sources) {
  // Opened before it is put in place: the requests that follow find every file open.
  auto fresh = CatalogOf(std::move(sources), budget, fileCheck);
  auto opened = OpenEach(*fresh);
  if (!opened) {
    RefuseReload();
    return opened;
  }
  std::lock_guard lock(mutex);
  catalog = std::move(fresh);
  replacements.fetch_add(1, std::memory_order_relaxed);
  return {};
}

std::shared_ptr<const Catalog> Databases::Current() const {
  std::lock_guard lock(mutex);
  return catalog;
}

void Databases::UseHelpers(Helpers given) {
  helpers = std::move(given);
}

namespace {

// The tasks of one SideBySide, shared with the helpers it posted (which may outlive it).
struct SideBySideTasks {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t next = 0;
  std::size_t count = 0;
  std::size_t running = 0;
  std::size_t enough = 0;
  std::vector<std::optional<std::size_t>> found;  // by task, once ended
  std::size_t doneBefore = 0;                     // tasks 0.. below it have all ended
  std::size_t foundBefore = 0;                    // and found this many
  const std::function<std::size_t(std::size_t)>* task = nullptr;  // used while next < count
  std::vector<std::size_t> order;  // the tasks in the order taken; empty: 0, 1, ...
  std::exception_ptr failure;

  // Takes tasks until none is left or enough are found.
  void Take() {
    std::unique_lock lock(mutex);
    while (next < count && foundBefore < enough) {
      const std::size_t index = order.empty() ? next : order[next];
      ++next;
      ++running;
      lock.unlock();
      std::size_t answers = 0;
      std::exception_ptr thrown;
      try {
        answers = (*task)(index);
      } catch (...) {
        thrown = std::current_exception();
      }
      lock.lock();
      if (thrown && !failure)
        failure = thrown;
      found[index] = answers;
      while (doneBefore < count && found[doneBefore])
        foundBefore += *found[doneBefore++];
      if (--running == 0)
        ended.notify_all();
    }
  }
};

}  // namespace

void Databases::SideBySide(std::size_t count, std::size_t enough,
                           const std::function<std::size_t(std::size_t)>& task,
                           const std::function<bool(std::size_t)>& ready) const {
  auto tasks = std::make_shared<SideBySideTasks>();
  tasks->count = count;
  tasks->enough = enough;
  tasks->found.resize(count);
  tasks->task = &task;
  if (ready) {
    for (std::size_t i = 0; i < count; ++i)
      tasks->order.push_back(i);
    std::stable_partition(tasks->order.begin(), tasks->order.end(), ready);
  }
  if (helpers.post) {
    const std::size_t threads = std::min<std::size_t>(helpers.threads, count);
    for (std::size_t i = 1; i < threads; ++i)
      helpers.post([tasks] { tasks->Take(); });
  }
  tasks->Take();
  std::unique_lock lock(tasks->mutex);
  tasks->ended.wait(lock, [&] { return tasks->running == 0; });
  if (tasks->failure)
    std::rethrow_exception(tasks->failure);
}

}  // namespace quillory::server
