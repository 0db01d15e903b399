/*
 * Opens the destination of a dictionary and completes it on commit. An object holds either a
 * replacement, for a new or regular file, or a stream that writes directly to a special file, and
 * Commit acts on whichever is set. Open settles every refusal before it hands out an object.
 */
#include "compilerun/DictionaryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "io/CheckedCall.h"
#include "io/OutputTarget.h"

namespace quillory {
namespace {

// Whether the file could be opened for writing, found without truncating or changing it.
bool OpensForWriting(const std::string& path) {
  int descriptor = -1;
  if (CheckedErrno([&] {
        descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        return descriptor >= 0;
      }) != 0) {
    return false;
  }
  close(descriptor);  // nothing was written through it
  return true;
}

}  // namespace

DictionaryOutput::DictionaryOutput(std::unique_ptr<ReplacementFile> replacement)
    : replacement(std::move(replacement)) {}

DictionaryOutput::DictionaryOutput(StdioFile direct) : direct(std::move(direct)) {}

std::variant<DictionaryOutput, OutputRefusal> DictionaryOutput::Open(const std::string& path,
                                                                     std::span<const int> inputs) {
  std::vector<struct stat> inputStatus(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (CheckedErrno([&] { return fstat(inputs[i], &inputStatus[i]) == 0; }) != 0) {
      return OutputRefusal::CannotCreate;
    }
  }
  const std::optional<OutputTarget> target = FindOutputTarget(path);
  if (!target) {
    return OutputRefusal::CannotCreate;
  }
  for (const struct stat& input : inputStatus) {
    // Device and inode numbers identify a file whatever its name, so a link to an input is caught
    // too.
    if (target->exists && target->status.st_dev == input.st_dev &&
        target->status.st_ino == input.st_ino) {
      return OutputRefusal::IsTheSource;
    }
  }

  // A device or pipe has no contents to replace, so it is written in place.
  if (target->exists && !S_ISREG(target->status.st_mode)) {
    std::optional<StdioFile> file = StdioFile::OpenSpecialOutput(path);
    if (!file) {
      return OutputRefusal::CannotCreate;
    }
    return DictionaryOutput(std::move(*file));
  }
  std::optional<mode_t> permissions;
  if (target->exists) {
    // Replacing a file need not open it, so a write-protected one has to be detected here.
    if (!OpensForWriting(target->path)) {
      return OutputRefusal::CannotCreate;
    }
    // Keeps the permission bits and drops the file type: mode 0100644 becomes 0644. A new file
    // leaves the optional empty.
    permissions = target->status.st_mode & 07777;
  }
  std::unique_ptr<ReplacementFile> replacement =
      ReplacementFile::Create(target->path, permissions, path);
  if (!replacement) {
    return OutputRefusal::CannotCreate;
  }
  return DictionaryOutput(std::move(replacement));
}

void DictionaryOutput::Commit() {
  if (replacement) {
    replacement->Commit();
  } else if (direct->IsOpen()) {
    direct->Close();
  }
}

}  // namespace quillory
