#include "io/ReplacementFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "io/CheckedCall.h"
#include "io/RunFailure.h"

namespace quillory {
namespace {

// Names are tried until one is free; another run picking the same six letters is rare.
constexpr int MOST_NAME_ATTEMPTS = 100;
// The target's name is cut so that the dot and the suffix still fit within NAME_MAX.
constexpr std::size_t LONGEST_NAME_KEPT = 200;
constexpr std::string_view NAME_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int SUFFIX_LETTERS = 6;
// What "wb+" gives a new file before the umask and the folder's default ACL take their part.
constexpr mode_t NEW_FILE_MODE = 0666;

// Differs between processes and between calls; exclusive creation, not secrecy, keeps the
// name safe, so a mix of clock, process and counter is enough.
std::uint64_t NameBits() {
  static std::uint64_t calls = 0;
  std::uint64_t bits =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(getpid()) << 32) ^ (++calls * 0x9E3779B97F4A7C15U);
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9U;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBU;
  return bits ^ (bits >> 31);
}

// ".NAME.XXXXXX" in the target's folder.
std::string TemporaryPathFor(const std::string& targetPath) {
  const std::size_t slash = targetPath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string path =
      targetPath.substr(0, nameStart) + "." + targetPath.substr(nameStart, LONGEST_NAME_KEPT) + ".";
  std::uint64_t bits = NameBits();
  for (int i = 0; i < SUFFIX_LETTERS; ++i) {
    path += NAME_LETTERS[bits % NAME_LETTERS.size()];
    bits /= NAME_LETTERS.size();
  }
  return path;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string targetPath)
    : cleanup(std::make_unique<InterruptCleanup>()), targetPath(std::move(targetPath)) {}

std::unique_ptr<ReplacementFile> ReplacementFile::Create(const std::string& targetPath,
                                                         std::optional<mode_t> permissions,
                                                         const std::string& displayName) {
  std::unique_ptr<ReplacementFile> replacement(new ReplacementFile(targetPath));
  if (!replacement->Open(permissions, displayName)) {
    return nullptr;  // the destructor removes a file that was made
  }
  return replacement;
}

bool ReplacementFile::Open(std::optional<mode_t> permissions, std::string displayName) {
  // Never more open than the file it replaces, not even before the bits are set.
  const mode_t creationMode = permissions ? (*permissions & 0777) : NEW_FILE_MODE;
  int descriptor = -1;
  for (int attempt = 0; attempt < MOST_NAME_ATTEMPTS && descriptor < 0; ++attempt) {
    std::string candidate = TemporaryPathFor(targetPath);
    if (candidate.size() >= PATH_MAX) {
      return false;
    }
    const int error = CheckedErrno([&] {
      descriptor = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, creationMode);
      return descriptor >= 0;
    });
    if (descriptor >= 0) {
      temporaryPath = std::move(candidate);
    } else if (error != EEXIST) {
      return false;
    }
  }
  if (descriptor < 0) {
    return false;
  }
  cleanup->Arm(temporaryPath);

  std::FILE* stream = nullptr;
  if ((permissions && CheckedErrno([&] { return fchmod(descriptor, *permissions) == 0; }) != 0) ||
      CheckedErrno([&] { return (stream = fdopen(descriptor, "wb+")) != nullptr; }) != 0) {
    close(descriptor);
    return false;
  }
  file = StdioFile::Adopt(stream, std::move(displayName));
  file->SyncWhenClosing();
  return true;
}

ReplacementFile::~ReplacementFile() {
  if (!committed && !temporaryPath.empty()) {
    file.reset();  // closed before it is removed
    unlink(temporaryPath.c_str());
  }
}

void ReplacementFile::Commit() {
  if (file->IsOpen()) {
    file->Close();
  }
  if (const int error = CheckedErrno(
          [&] { return std::rename(temporaryPath.c_str(), targetPath.c_str()) == 0; })) {
    ThrowIoFailure("replace", file->Name(), error);
  }
  committed = true;
  cleanup.reset();  // the temporary name is gone; a signal now takes its earlier course
}

}  // namespace quillory
