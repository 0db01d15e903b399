#include "io/CheckedOutput.h"

#include <unistd.h>

#include <cerrno>

#include "sysfile/FaultSeam.h"

namespace quillory {
namespace {

// The injected fault, if one is due, else the errno of the real call (0 when it succeeded).
template <typename Call>
int CheckedErrno(Call&& call) {
  if (const int injected = faults::ToolFileCalls().NextCall(); injected != 0) {
    return injected;
  }
  errno = 0;
  if (call()) {
    return 0;
  }
  return errno != 0 ? errno : EIO;
}

}  // namespace

CheckedOutput::CheckedOutput(int descriptor) : descriptor(descriptor) {
  setp(buffer.data(), buffer.data() + buffer.size());
}

CheckedOutput::int_type CheckedOutput::overflow(int_type byte) {
  if (!Drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(byte, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(byte);
    pbump(1);
  }
  return traits_type::not_eof(byte);
}

int CheckedOutput::sync() {
  return Drain() ? 0 : -1;
}

bool CheckedOutput::Drain() {
  if (error != 0) {
    return false;
  }
  const char* next = pbase();
  const char* const end = pptr();
  while (next < end) {
    handedBytes = true;
    ssize_t written = 0;
    const int failure = CheckedErrno([&] {
      written = write(descriptor, next, static_cast<std::size_t>(end - next));
      return written >= 0;
    });
    if (failure == EINTR) {
      continue;
    }
    if (failure != 0) {
      Failed(failure);
      return false;
    }
    if (written == 0) {  // no progress and no reason: retrying could loop for ever
      Failed(EIO);
      return false;
    }
    next += written;
  }
  setp(buffer.data(), buffer.data() + buffer.size());
  return true;
}

void CheckedOutput::Failed(int errorNumber) {
  error = errorNumber;
  // No put area from now on: every later write reaches overflow and fails there.
  setp(nullptr, nullptr);
}

int CheckedOutput::Close() {
  Drain();
  const int failure = CheckedErrno([&] { return close(descriptor) == 0; });
  const bool neverOpenNorUsed = failure == EBADF && !handedBytes;
  if (failure != 0 && failure != EINTR && !neverOpenNorUsed && error == 0) {
    Failed(failure);
  }
  return error;
}

}  // namespace quillory
