// What a server holds to, whoever configures it: the limits of both sides (DICT and HTTP), the
// longest command line, the address it listens on by default and the form of an address.
// qlserve fills them from its command line and configuration file (qlserve/ServerConfig.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "server/ClientAddress.h"

namespace quillory::server {

// The longest command line, its CRLF not counted.
inline constexpr std::size_t COMMAND_LINE_BYTES = 6144;
inline constexpr const char* DEFAULT_LISTEN = "127.0.0.1:2628";
// The headwords one MATCH answer lists (DICT's MATCH, HTTP's /api/match and /api/suggest) come
// to at most this many bytes, beside maxMatches: past it the list is cut, so that an answer of
// long headwords held for a client that does not read stays this small.
inline constexpr std::size_t MATCH_LISTED_BYTES = 1 << 20;

// The memory the headword tables of Match's scans share over all databases by default
// (qlserve's table-memory): both tables of some fifty dictionaries of 150,000 headwords.
inline constexpr std::size_t DEFAULT_TABLE_MIB = 256;

// How long a database's open copy is served before its file is looked at again for a
// replacement (qlserve's file-check): a stat per request cost 4.5 % of an /api/define.
inline constexpr std::chrono::milliseconds DEFAULT_FILE_CHECK{1000};

struct Limits {
  std::size_t maxClients = 100;
  unsigned idleSeconds = 300;
  unsigned sessionSeconds = 3600;
  std::size_t maxQueries = 10000;
  std::size_t maxMatches = 1000;
  std::size_t maxDefinitions = 100;
  unsigned threads = 0;      // 0: CoresAllowed()
  unsigned scanThreads = 0;  // 0: as many as threads
  unsigned scanMillis = 10'000;
  // After SIGTERM, how long /readyz answers 503 while everything is served, before the stop.
  unsigned drainSeconds = 5;
  // Whose word on the client's address is taken, on both sides (ClientAddress.h).
  TrustedProxies trustedProxies;
  std::size_t tableMiB = DEFAULT_TABLE_MIB;                  // read once, at the start (Databases)
  std::chrono::milliseconds fileCheck = DEFAULT_FILE_CHECK;  // likewise
};

// The HTTP side's own limits; the DICT side's maxQueries (requests per connection), maxMatches,
// maxDefinitions, scanThreads and scanMillis hold for it too.
struct HttpLimits {
  std::size_t maxClients = 256;
  unsigned idleSeconds = 60;
  unsigned requestSeconds = 10;
};

struct HostPort {
  std::string host;  // a name or an address, IPv6 without its brackets
  unsigned short port = 0;
};

// Splits "HOST:PORT" or "[ADDRESS]:PORT"; nothing when it is neither.
std::optional<HostPort> SplitHostPort(const std::string& text);

}  // namespace quillory::server
