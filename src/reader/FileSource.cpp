#include "reader/FileSource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "format/DictionaryFormat.h"
#include "format/FormatLimits.h"
#include "reader/FileHeader.h"
#include "sysfile/FaultSeam.h"

namespace quillory::reader {
namespace {

// Streams are read in pieces of this size; each piece is checked against the size limit.
constexpr std::size_t STREAM_READ_BYTES = 1 << 20;
// From this size on a stream is asked whether it can still grow into a dictionary.
constexpr std::size_t STREAM_FIRST_CHECK_BYTES = 1 << 20;

ReadError Refusal(const char* what, int error, std::uint64_t position = 0) {
  return SystemError(std::string(what) + ": " + std::strerror(error), position, error);
}

// The result of a system call, or its failure value with errno set to the injected fault.
template <class Call, class Result = decltype(std::declval<Call>()())>
Result Checked(Call&& call, Result failure = Result(-1)) {
  if (const int injected = faults::ReaderFileCalls().NextCall(); injected != 0) {
    errno = injected;
    return failure;
  }
  return call();
}

// Reads up to length bytes at the stream's current position; fewer only at its end.
Result<std::size_t> ReadFully(int descriptor, std::uint8_t* into, std::size_t length,
                              std::uint64_t position) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t now = Checked([&] { return ::read(descriptor, into + got, length - got); });
    if (now < 0) {
      if (errno == EINTR)
        continue;
      return Refusal("cannot read", errno, position + got);
    }
    if (now == 0)
      break;
    got += static_cast<std::size_t>(now);
  }
  return got;
}

// Maps size bytes of the file open as descriptor, registered with a MappingWatch: the mapping,
// or MAP_FAILED with errno set.
void* MapWatched(int descriptor, std::uint64_t size, std::unique_ptr<MappingWatch>& watch) {
  void* mapped = Checked(
      [&] { return ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0); }, MAP_FAILED);
  if (mapped == MAP_FAILED) {
    return MAP_FAILED;
  }
  watch = MappingWatch::Watch(mapped, size);
  if (watch == nullptr) {
    // No way to survive the file being cut short under this mapping: read it instead.
    ::munmap(mapped, size);
    errno = EMFILE;
    return MAP_FAILED;
  }
  // A lookup touches a few pages far apart; mapped as huge pages, each would count 2 MB
  // against the process. Only advice: the mapping works the same if it is not taken.
  Checked([&] { return ::madvise(mapped, size, MADV_NOHUGEPAGE); });
  return mapped;
}

}  // namespace

FileSource::~FileSource() {
  watch.reset();  // before the pages go, so no fault there can be taken for this file
  if (mapping != nullptr) {
    ::munmap(mapping, size);
  }
  if (mappedDescriptor >= 0) {
    ::close(mappedDescriptor);  // read-only: nothing can be lost
  }
}

std::shared_ptr<const FileSource> FileSource::Over(std::span<const std::uint8_t> bytes) {
  std::shared_ptr<FileSource> source(new FileSource);
  source->memory = bytes.data();
  source->size = bytes.size();
  return source;
}

Result<std::shared_ptr<const FileSource>> FileSource::Open(const std::string& path,
                                                           FileAccess access, StreamCheck check) {
  PreadFile file(faults::ReaderFileCalls());
  bool openFailed = false;
  if (const int error = file.Open(path, openFailed)) {
    return Refusal(openFailed ? "cannot open" : "cannot read", error);
  }
  const struct stat& status = file.Status();
  std::shared_ptr<FileSource> source(new FileSource);

  if (!S_ISREG(status.st_mode)) {
    // A pipe or device has no size to map: its header is checked before anything more is read.
    std::vector<std::uint8_t>& bytes = source->owned;
    bytes.resize(HEADER_SIZE);
    auto got = ReadFully(file.Descriptor(), bytes.data(), HEADER_SIZE, 0);
    if (!got.Ok())
      return got.Error();
    bytes.resize(got.Value());
    if (!bytes.empty()) {
      auto header = CheckFileHeader(bytes, bytes.size());
      if (!header.Ok())
        return header.Error();
    }
    std::size_t nextCheck = STREAM_FIRST_CHECK_BYTES;
    while (got.Value() != 0 && bytes.size() < FILE_SIZE_LIMIT) {
      if (bytes.size() >= nextCheck) {
        nextCheck = 2 * bytes.size();
        const Status sound = check(bytes);
        if (!sound.Ok())
          return sound.Error();
      }
      const std::size_t before = bytes.size();
      bytes.resize(before + STREAM_READ_BYTES);
      got = ReadFully(file.Descriptor(), bytes.data() + before, STREAM_READ_BYTES, before);
      if (!got.Ok())
        return got.Error();
      bytes.resize(before + got.Value());
      if (got.Value() < STREAM_READ_BYTES)
        break;
    }
    if (bytes.size() >= FILE_SIZE_LIMIT) {
      return NotADictionary("file of 4 GiB or more: too large to be a dictionary", 0);
    }
    bytes.shrink_to_fit();
    source->memory = bytes.data();
    source->size = bytes.size();
    return std::shared_ptr<const FileSource>(std::move(source));
  }

  source->size = static_cast<std::uint64_t>(status.st_size);
  if (source->size >= FILE_SIZE_LIMIT) {
    return NotADictionary("file of 4 GiB or more: too large to be a dictionary", 0);
  }
  if (source->size == 0) {
    return std::shared_ptr<const FileSource>(std::move(source));
  }
  if (access != FileAccess::Pread) {
    void* mapped = MapWatched(file.Descriptor(), source->size, source->watch);
    if (mapped != MAP_FAILED) {
      source->mapping = mapped;
      source->memory = static_cast<const std::uint8_t*>(mapped);
      source->mappedDescriptor = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
      return std::shared_ptr<const FileSource>(std::move(source));
    }
    if (access == FileAccess::Map) {
      return Refusal("cannot map", errno);
    }
  }
  source->file = std::move(file);
  return std::shared_ptr<const FileSource>(std::move(source));
}

Result<std::shared_ptr<const FileSource>> FileSource::Mapped() const {
  std::shared_ptr<FileSource> source(new FileSource);
  source->size = size;
  void* mapped = MapWatched(file.Descriptor(), size, source->watch);
  if (mapped == MAP_FAILED) {
    return Refusal("cannot map", errno);
  }
  source->mapping = mapped;
  source->memory = static_cast<const std::uint8_t*>(mapped);
  source->mappedDescriptor = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  return std::shared_ptr<const FileSource>(std::move(source));
}

namespace {

// The file's size now, or nothing when it cannot be asked.
std::optional<std::uint64_t> SizeNow(int descriptor) {
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

bool FileSource::CutOrShorter() const {
  if (Cut()) {
    return true;
  }
  const std::optional<std::uint64_t> now = SizeNow(mappedDescriptor);
  return now && *now < size;
}

ReadError FileSource::CutError() const {
  return SystemError("cannot read: the file became shorter while it was open",
                     Cut() ? watch->CutAt() : SizeNow(mappedDescriptor).value_or(0));
}

Result<std::span<const std::uint8_t>> FileSource::Read(std::uint64_t position, std::size_t length,
                                                       std::uint8_t* scratch) const {
  if (memory != nullptr) {
    return std::span<const std::uint8_t>(memory + position, length);
  }
  const PreadFile::Read read = file.ReadAt(position, {scratch, length});
  if (read.error != 0) {
    return Refusal("cannot read", read.error, position + read.got);
  }
  if (read.got < length) {
    return SystemError("cannot read: the file became shorter while it was open",
                       position + read.got);
  }
  return std::span<const std::uint8_t>(scratch, length);
}

}  // namespace quillory::reader
