// The dictionaries a server offers, each by name, reopened when its file is replaced.
//
// A request takes a Catalog (the list as it stands; SIGHUP may put a new list in its place while
// older requests finish on theirs) and acquires each database it reads. Acquire stats the file
// (about a microsecond) at most once per check interval (the file-check setting) and reopens
// it when its device, inode, size or change time differ from the open one's, so a dictionary
// replaced by rename is served from the first request after the interval has run out; the
// open copy stays alive for the requests still reading it (shared ownership). After a read
// error (a file cut short in place) the request calls Forget, and the next Acquire reopens.
//
// Threads: every member may be called from several threads at once.
#pragma once

#include <quillory/reader.h>
#include <quillory/search.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/ServerLimits.h"

namespace quillory::server {

struct DatabaseSource {
  DatabaseSource() = default;
  DatabaseSource(std::string name, std::string path,
                 std::optional<std::vector<std::string>> languages = std::nullopt)
      : name(std::move(name)), path(std::move(path)), languages(std::move(languages)) {}
  std::string name;  // the name clients use
  std::string path;  // the .dql file
  // The languages whose base forms its lookups try, each installed (search::LanguagesNamed);
  // none given: the search library's default.
  std::optional<std::vector<std::string>> languages;
};

// The database name a path gives: the file name less a ".dql" ending, then less a ".txt" one.
std::string DatabaseNameOf(const std::string& path);

// One opened file. The Searcher refers to the Dictionary beside it, so the two never move.
struct OpenDatabase {
  // Precondition: every language given is installed. budget: the tables of Match's scans are
  // kept within it, shared with the other databases.
  OpenDatabase(Dictionary opened, const std::optional<std::vector<std::string>>& languages,
               std::shared_ptr<search::TableBudget> budget);
  Dictionary dictionary;
  search::Searcher searcher;
  std::string title;  // UTF-8
  std::string description;
  // What the file was when opened, to tell a replaced one.
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t changeNanos = 0;
  std::uint64_t size = 0;
  std::int64_t openedSeconds = 0;  // when it was opened (Unix time), for the metrics
  // WholeInformation's answer, made by its first call on this copy (when short enough).
  mutable std::once_flag informationOnce;
  mutable std::optional<Result<std::string>> information;
};

class Database {
 public:
  // checkEvery: how long an open copy is served before the file is looked at again (0: on
  // every Acquire).
  Database(DatabaseSource source, std::shared_ptr<search::TableBudget> budget,
           std::chrono::milliseconds checkEvery)
      : source(std::move(source)), budget(std::move(budget)), checkEvery(checkEvery) {}
  const std::string& Name() const { return source.name; }
  const std::string& Path() const { return source.path; }
  // The file as it was at most checkEvery ago: the open copy when unchanged, else opened
  // again. Cost: within the interval a lock and a shared copy; past it a stat, and when the file
  // changed an Open (a few kilobytes read).
  Result<std::shared_ptr<const OpenDatabase>> Acquire() const;
  // Drops the open copy if it is still the one given, so that the next Acquire reopens.
  void Forget(const std::shared_ptr<const OpenDatabase>& stale) const;
  // How many times the file was opened (the first open and each reopen), for the metrics.
  std::uint64_t Opens() const { return opens.load(std::memory_order_relaxed); }

 private:
  DatabaseSource source;
  std::shared_ptr<search::TableBudget> budget;
  std::chrono::milliseconds checkEvery;
  mutable std::atomic<std::uint64_t> opens{0};
  mutable std::mutex mutex;
  mutable std::shared_ptr<const OpenDatabase> open;
  mutable std::chrono::steady_clock::time_point checked;  // when open's file was last looked at
};

using Catalog = std::vector<std::unique_ptr<Database>>;

// Which databases a request names, as DICT and HTTP clients name them: one by its name, "*"
// for every database in catalog order, "!" for the first (in that order) that has an answer.
struct DatabaseChoice {
  explicit DatabaseChoice(std::string name)
      : name(std::move(name)), all(this->name == "*"), first(this->name == "!") {}
  bool Includes(const Database& database) const { return all || first || database.Name() == name; }
  bool Several() const { return all || first; }
  std::string name;
  bool all;
  bool first;
};

// A stored text of database as people read it: UTF-8 (bytes not valid in a GBK one become
// U+FFFD), the escapes rendered. Cost linear.
std::string Shown(const OpenDatabase& database, std::string_view stored);

// The database's information as people read it (Shown): the information entry's text, which
// holds the description whole where the header holds a part, else the description. Cost: the
// information entry decoded whole, when there is one, on the first call for an opened copy;
// later calls copy what it gave, unless it passed INFORMATION_KEPT_BYTES (decoded each time,
// rather than held for the copy's life).
inline constexpr std::size_t INFORMATION_KEPT_BYTES = 1 << 20;
Result<std::string> WholeInformation(const OpenDatabase& database);

// Runs answer(const OpenDatabase&), which returns a Result or a Status, on open, database's copy
// acquired before, and gives its answer; a read error other than the caller's own (InvalidText:
// a pattern, a query) or a stop makes the next Acquire reopen the file.
template <typename Answer>
auto OverOpen(const Database& database, const std::shared_ptr<const OpenDatabase>& open,
              Answer&& answer) -> decltype(answer(*open)) {
  auto answered = answer(*open);
  if (!answered && answered.Error().kind != ErrorKind::InvalidText &&
      answered.Error().kind != ErrorKind::Stopped)
    database.Forget(open);
  return answered;
}

// Acquires database and runs answer on it as OverOpen does.
template <typename Answer>
auto Over(const Database& database, Answer&& answer)
    -> decltype(answer(std::declval<const OpenDatabase&>())) {
  auto open = database.Acquire();
  if (!open)
    return open.Error();
  return OverOpen(database, open.Value(), std::forward<Answer>(answer));
}

// How a task is handed to another thread (the server's pool), and how many threads take them.
struct Helpers {
  std::function<void(std::function<void()>)> post;
  unsigned threads = 0;
};

class Databases {
 public:
  // Opens nothing yet: OpenAll checks each file. tableBytes: the headword tables' budget, one
  // for every database (of this list and those Replace puts in its place); fileCheck: how
  // often each database's file is looked at for a replacement (Database::Acquire).
  explicit Databases(std::vector<DatabaseSource> sources,
                     std::size_t tableBytes = DEFAULT_TABLE_MIB << 20,
                     std::chrono::milliseconds fileCheck = DEFAULT_FILE_CHECK);
  // Opens every database once; the error names each that fails, one a line (for a start, or a
  // check, that refuses bad files). Cost: an Open per database not open yet.
  Status OpenAll() const;
  // Opens every database of sources and, when all open, puts them in place of the current list
  // (SIGHUP); otherwise keeps the current list, counts the refusal and gives OpenAll's error.
  Status Replace(std::vector<DatabaseSource> sources);
  // Counts a reload refused before it came here (a configuration that cannot be read).
  void RefuseReload() { reloadFailures.fetch_add(1, std::memory_order_relaxed); }
  std::shared_ptr<const Catalog> Current() const;
  // How many times Replace put a new list in place since the start, and how many reloads were
  // refused (by Replace or RefuseReload).
  std::uint64_t Replacements() const { return replacements.load(std::memory_order_relaxed); }
  std::uint64_t ReloadFailures() const { return reloadFailures.load(std::memory_order_relaxed); }
  const search::TableBudget& Budget() const { return *budget; }

  // From now on SideBySide hands work to helpers (set before any request, cleared after the
  // last: the server's pool); without them it runs every task on the calling thread.
  void UseHelpers(Helpers helpers);
  // Runs task(i), which gives how many answers it found, for the i below count side by side: on
  // the calling thread and on up to threads - 1 helpers, each taking the next i not yet taken;
  // returns when all that started have ended (the first exception a task threw is thrown here).
  // Once tasks 0..k have ended with enough answers among them, no task after k starts (an
  // answer made of the first ones in order needs none of them). A helper that starts late
  // finds nothing left and ends, so a caller on the pool never waits for a thread it lacks.
  // Where ready is given, the tasks it holds ready are taken first, in order, then the others
  // (scans over the tables the budget keeps go before those that make tables and drop them).
  void SideBySide(std::size_t count, std::size_t enough,
                  const std::function<std::size_t(std::size_t)>& task,
                  const std::function<bool(std::size_t)>& ready = {}) const;
  // Whether SideBySide has helpers to share the tasks with (else a caller goes one database
  // after another, as it would alone, and asks each only for what still fits).
  bool HasHelpers() const { return helpers.post && helpers.threads > 1; }

 private:
  std::shared_ptr<search::TableBudget> budget;
  std::chrono::milliseconds fileCheck;
  Helpers helpers;
  std::atomic<std::uint64_t> replacements{0};
  std::atomic<std::uint64_t> reloadFailures{0};
  mutable std::mutex mutex;
  std::shared_ptr<const Catalog> catalog;
};

}  // namespace quillory::server
