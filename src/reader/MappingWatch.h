// Keeps a process alive when a dictionary file is cut short while it is mapped. Reading a
// mapped page that lies past the file's new end raises SIGBUS, which would end the process:
// a long-running program (a server) must instead answer that the file changed. So each
// mapping is registered here, and a SIGBUS handler, installed once for the process, puts a page
// of zero bytes in place of the page that faulted and records the fault; the read then goes
// on over zeros, which the decoders meet as they meet any damaged bytes (never reading outside
// the mapping), and the caller asks Cut() after its work and reports an error.
//
// A fault outside every registered mapping goes on to the handler that was there before (or
// ends the process, as SIGBUS does by default). A program that installs its own SIGBUS handler
// after opening a dictionary must do the same for faults it does not know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillory::reader {

class MappingWatch {
 public:
  // Registers the mapping [begin, begin + size). Nothing when every one of the process's
  // MAX_WATCHED slots is taken or the handler cannot be installed: the caller reads the file
  // with pread instead.
  static std::unique_ptr<MappingWatch> Watch(const void* begin, std::size_t size);

  MappingWatch(const MappingWatch&) = delete;
  MappingWatch& operator=(const MappingWatch&) = delete;
  // Unregisters; call before the mapping is removed.
  ~MappingWatch();

  // Whether a read of the mapping has faulted since it was registered; the offset from its
  // start of the first page that did (or of the one found first, with several threads).
  bool Cut() const;
  std::uint64_t CutAt() const;

  static constexpr std::size_t MAX_WATCHED = 1024;

 private:
  explicit MappingWatch(std::size_t slot) : slot(slot) {}
  std::size_t slot;
};

}  // namespace quillory::reader
