// Stopping a search a caller no longer wants (a server's client gone, a timeout): the caller's
// std::stop_token is looked at before a search starts and then every so many steps, so that a
// stop is answered within milliseconds at a cost lost in the noise (one atomic load per
// thousands of headwords, entries or narrowing searches).
#pragma once

#include <quillory/reader.h>

#include <cstddef>
#include <cstdint>
#include <stop_token>

namespace quillory::search {

// Steps between two looks at the token: a narrowing search costs a few microseconds, a headword
// of a scan well under one, an entry of the definition search about one.
inline constexpr std::uint32_t STOP_CHECK_NARROWINGS = 1024;
inline constexpr std::uint32_t STOP_CHECK_HEADWORDS = 4096;
inline constexpr std::uint32_t STOP_CHECK_ENTRIES = 4096;
// Bytes of the headword table one regular-expression pass covers before the token is looked at
// again: a few thousand headwords, as above, since a pattern costly per byte is what a time bound
// has to stop.
inline constexpr std::size_t STOP_CHECK_TABLE_BYTES = std::size_t{64} << 10;
// Bytes of entries the definition search tests before it looks at the token again, however few
// entries they are: an entry costs about a microsecond per kilobyte, case folded Cyrillic 30,
// so that a dictionary of long entries is stopped within milliseconds too.
inline constexpr std::size_t STOP_CHECK_ENTRY_BYTES = std::size_t{64} << 10;

class StopCheck {
 public:
  StopCheck(std::stop_token token, std::uint32_t every) : token(std::move(token)), every(every) {}
  // True once a stop has been requested; looks at the token on the first call and every
  // `every` calls after it.
  bool Due() {
    if (stopped)
      return true;
    if (steps++ % every == 0)
      stopped = token.stop_requested();
    return stopped;
  }
  // As Due(), before a step over `bytes` of text: looks at the token, too, once the steps since
  // it last looked come to STOP_CHECK_ENTRY_BYTES.
  bool Due(std::size_t bytes) {
    bytesSinceLook += bytes;
    if (bytesSinceLook >= STOP_CHECK_ENTRY_BYTES) {
      bytesSinceLook = 0;
      steps = 0;  // a look now
    }
    return Due();
  }

 private:
  std::stop_token token;
  std::uint32_t every;
  std::uint32_t steps = 0;
  std::size_t bytesSinceLook = 0;
  bool stopped = false;
};

// The answer of a stopped search.
inline ReadError StoppedError() {
  return ReadError{"search stopped", 0, ErrorKind::Stopped};
}

}  // namespace quillory::search
