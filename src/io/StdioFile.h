// A stdio stream whose every operation is checked: a failure throws RunFailure naming the
// file and the system's reason, so no phase can go on with a damaged file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace quillory {

class StdioFile {
 public:
  // Start-up opens: a failure is an empty result, because the caller answers it with the
  // usage text rather than a message.
  static std::optional<StdioFile> OpenForReading(const std::string& path);  // "rb"
  // "wb": write-only, so that a FIFO whose reader leaves gives SIGPIPE or EPIPE rather than
  // waiting for a reader this process would itself be. For devices and FIFOs, never for
  // regular files (those are replaced through a temporary file).
  static std::optional<StdioFile> OpenSpecialOutput(const std::string& path);
  // An anonymous file, removed when closed; throws RunFailure when it cannot be made.
  static StdioFile CreateScratch();
  // Takes over an open stream, such as one writing to memory.
  static StdioFile Adopt(std::FILE* file, std::string name);

  StdioFile(StdioFile&& other) noexcept;
  StdioFile& operator=(StdioFile&& other) noexcept;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;
  ~StdioFile();  // closes without looking at the result: only for runs that already failed

  // Reads up to buffer.size() bytes; returns 0 only at the end of the file.
  std::size_t Read(std::span<std::uint8_t> buffer);
  // Reads up to buffer.size() bytes from `offset` of the file under the stream, by pread,
  // leaving the stream's position alone; fewer only where the file ends. Sees what the
  // stream has written once it is flushed. For regular files. Cost: a pread per GiB.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
  void Write(std::span<const std::uint8_t> bytes);
  void Flush();
  void Rewind();
  // Moves the position to `offset`, for writing over what follows it.
  void Seek(std::uint64_t offset);
  // Flushes, then cuts the file to `size` bytes. For regular files.
  void Truncate(std::uint64_t size);
  // The file's size when it is a regular file; nothing for a pipe, a device or memory.
  std::optional<std::uint64_t> RegularFileSize() const;
  // With SyncWhenClosing, first flushes and forces the data onto the storage device.
  void Close();

  // For a file that must be whole on disk before it takes another file's place.
  void SyncWhenClosing() { syncWhenClosing = true; }
  bool IsOpen() const { return stream != nullptr; }
  // The descriptor under the stream, for asking the system about the file. Precondition: open.
  int Descriptor() const { return fileno(stream); }

  const std::string& Name() const { return displayName; }

 private:
  StdioFile(std::FILE* file, std::string name);
  [[noreturn]] void Fail(const char* action, int errorNumber) const;

  std::FILE* stream = nullptr;
  std::string displayName;  // how messages name the file
  bool syncWhenClosing = false;
};

}  // namespace quillory
