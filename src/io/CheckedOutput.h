// Standard output as the programs write it: a buffered stream buffer over a file descriptor that
// remembers the first failed write. Once output has failed, everything written later is
// dropped and the stream goes bad, so a long run can stop by testing the stream, and the
// failure is reported once, from Close, where the final flush and close are checked too.
#pragma once

#include <array>
#include <streambuf>

namespace quillory {

class CheckedOutput : public std::streambuf {
 public:
  // descriptor is where the bytes go; it need not be open (writes then fail with EBADF).
  // Close, not the destructor, writes what is buffered: the destructor only forgets it.
  explicit CheckedOutput(int descriptor);
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // The errno of the first failed write, or 0.
  int Error() const { return error; }

  // Writes out what is buffered and closes the descriptor. Returns the errno of the first
  // failure of any write, the flush or the close, or 0. A descriptor that was never open and
  // never written to is no failure, as nothing was lost. Call it once.
  int Close();

 protected:
  int_type overflow(int_type byte) override;
  int sync() override;

 private:
  // Hands the buffered bytes to the descriptor; false once output has failed.
  bool Drain();
  void Failed(int errorNumber);

  static constexpr std::size_t BUFFER_BYTES = 1 << 16;

  int descriptor;
  int error = 0;
  bool handedBytes = false;  // whether any write(2) was attempted
  std::array<char, BUFFER_BYTES> buffer;
};

}  // namespace quillory
