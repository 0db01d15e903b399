// A new file that takes the place of a target path all at once, or not at all.
//
// It is written under a temporary name in the target's folder (".NAME.XXXXXX", created
// exclusively) while the target stays as it was, readable and whole. Commit writes the data
// through to the storage device, closes the file and renames it over the target, so a reader
// sees either the old file or the complete new one. Until then nothing but the temporary file
// exists: when the object goes without Commit, or when the run is ended by SIGINT, SIGTERM,
// SIGHUP or SIGPIPE, the temporary file is removed and the target is untouched.
//
// One at a time per process (see InterruptCleanup).
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "io/InterruptCleanup.h"
#include "io/StdioFile.h"

namespace quillory {

class ReplacementFile {
 public:
  // `targetPath` is a file path whose folder exists, not a symbolic link (the caller follows
  // links). `permissions`: the mode bits to give the file, as those of the file it replaces;
  // without them it gets what any newly created file gets. `displayName` is how messages
  // name the file. Empty when the temporary file cannot be made; then nothing is left behind.
  static std::unique_ptr<ReplacementFile> Create(const std::string& targetPath,
                                                 std::optional<mode_t> permissions,
                                                 const std::string& displayName);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Without Commit: closes and removes the temporary file.
  ~ReplacementFile();

  // Open for reading and writing until closed, by Commit or by its user; closing syncs.
  StdioFile& File() { return *file; }
  // Closes the file if it is still open, then renames it over the target. Throws
  // RunFailure; the target is then untouched and the destructor removes the file.
  void Commit();

 private:
  explicit ReplacementFile(std::string targetPath);
  // Makes and opens the temporary file. Everything that can throw is done before the file
  // exists, so an exception can never leave it behind.
  bool Open(std::optional<mode_t> permissions, std::string displayName);

  std::unique_ptr<InterruptCleanup> cleanup;  // first made, last gone: outlives the file
  std::string targetPath;
  std::string temporaryPath;  // empty until the file exists
  std::optional<StdioFile> file;
  bool committed = false;
};

}  // namespace quillory
