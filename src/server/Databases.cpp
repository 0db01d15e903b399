#include "server/Databases.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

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

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string DatabaseNameOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (EndsWith(name, ".dql"))
    name.resize(name.size() - 4);
  if (EndsWith(name, ".txt"))
    name.resize(name.size() - 4);
  return name;
}

std::string Shown(const OpenDatabase& database, std::string_view stored) {
  search::Utf8Converter converter(database.searcher.TextEncoding(), true);
  std::string utf8;
  // Replacing, the converter fails only when the C library cannot convert at all.
  if (!converter.Write(stored, utf8).Ok() || !converter.Finish(utf8).Ok())
    return search::RenderEscapes(stored);
  return search::RenderEscapes(utf8);
}

Result<std::string> WholeInformation(const OpenDatabase& database) {
  const auto whole = database.dictionary.InformationEntry();
  if (!whole)
    return search::RenderEscapes(database.description);
  std::string stored;
  auto read = database.dictionary.ReadEntry(*whole, stored);
  if (!read)
    return read.Error();
  return Shown(database, read.Value().definition);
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
                           const std::optional<std::vector<std::string>>& languages)
    : dictionary(std::move(opened)),
      searcher(dictionary),
      title(HeaderText(searcher, dictionary.Info().title)),
      description(HeaderText(searcher, dictionary.Info().description)) {
  if (languages)
    (void)searcher.SetLanguages(*languages);  // installed, as the configuration checked
}

Result<std::shared_ptr<const OpenDatabase>> Database::Acquire() const {
  auto identity = StatFile(source.path);
  if (!identity)
    return identity.Error();
  const FileIdentity& now = identity.Value();
  {
    std::lock_guard lock(mutex);
    if (open && open->device == now.device && open->inode == now.inode &&
        open->changeNanos == now.changeNanos && open->size == now.size)
      return open;
  }
  // Opened outside the lock: other requests go on with the copy they hold.
  auto opened = Dictionary::Open(source.path);
  if (!opened)
    return opened.Error();
  opens.fetch_add(1, std::memory_order_relaxed);
  auto fresh = std::make_shared<OpenDatabase>(std::move(opened).Value(), source.languages);
  // The identity taken before opening: if the file changed in between, the next request
  // sees a difference and opens again.
  fresh->device = now.device;
  fresh->inode = now.inode;
  fresh->changeNanos = now.changeNanos;
  fresh->size = now.size;
  fresh->openedSeconds = static_cast<std::int64_t>(std::time(nullptr));
  std::lock_guard lock(mutex);
  open = fresh;
  return std::shared_ptr<const OpenDatabase>(fresh);
}

void Database::Forget(const std::shared_ptr<const OpenDatabase>& stale) const {
  std::lock_guard lock(mutex);
  if (open == stale)
    open.reset();
}

namespace {

std::shared_ptr<Catalog> CatalogOf(std::vector<DatabaseSource> sources) {
  auto catalog = std::make_shared<Catalog>();
  for (auto& source : sources)
    catalog->push_back(std::make_unique<Database>(std::move(source)));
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

Databases::Databases(std::vector<DatabaseSource> sources)
    : catalog(CatalogOf(std::move(sources))) {}

Status Databases::OpenAll() const {
  return OpenEach(*Current());
}

Status Databases::Replace(std::vector<DatabaseSource> sources) {
  // Opened before it is put in place: the requests that follow find every file open.
  auto fresh = CatalogOf(std::move(sources));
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

}  // namespace quillory::server
