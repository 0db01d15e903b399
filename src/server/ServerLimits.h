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
// (qlserve's table-memory): both tables of some sixty dictionaries of 150,000 headwords
// (2.1 MiB a table), or of some twenty of 400,000 (5.8 MiB a table).
inline constexpr std::size_t DEFAULT_TABLE_MIB = 256;

// How long a database's open copy is served before its file is looked at again for a
// replacement (qlserve's file-check): a stat per request cost 4.5 % of an /api/define.
inline constexpr std::chrono::milliseconds DEFAULT_FILE_CHECK{1000};

// Near a side's cap (this share of it served, in percent) each connection accepted closes the
// one idle longest, if it has waited for a tenth of its side's idle timeout (SHED_IDLE_PART):
// so a newcomer finds room while idle ones are there, and no more are closed than come.
inline constexpr std::size_t SHED_FROM_PERCENT = 90;
inline constexpr unsigned SHED_IDLE_PART = 10;

// A side's connections served at once by default: what one event loop holds idle in a few tens
// of megabytes (about 7 KiB each on either side, measured by bench/serve-figures; qlserve(1)).
inline constexpr std::size_t DEFAULT_MAX_CLIENTS = 2000;

struct Limits {
  std::size_t maxClients = DEFAULT_MAX_CLIENTS;
  // Connections of one client address at once (AddressCaps.h), far below maxClients.
  std::size_t maxClientsPerAddress = 32;
  // Commands and requests of one client address with the pool at once, over both sides; 0: half
  // of scanThreads, at least 4 (a page or a batch asks a few at once).
  std::size_t maxScansPerAddress = 0;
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
  std::size_t maxClients = DEFAULT_MAX_CLIENTS;
  // A browser opens several connections, and an office's browsers share its address.
  std::size_t maxClientsPerAddress = 64;
  unsigned idleSeconds = 60;
  unsigned requestSeconds = 10;
};

struct HostPort {
  std::string host;  // a name or an address, IPv6 without its brackets
  unsigned short port = 0;
};

// Whether served connections of a side whose cap is most are near it (SHED_FROM_PERCENT).
bool NearCap(std::size_t served, std::size_t most);
// How long a connection must have been idle to be closed near the cap, for a side whose idle
// timeout is idleSeconds (SHED_IDLE_PART).
std::chrono::milliseconds ShedAfter(unsigned idleSeconds);

// A time bound as replies say it: "10 s", or "100 ms" when not whole seconds.
std::string BoundText(unsigned millis);

// Splits "HOST:PORT" or "[ADDRESS]:PORT"; nothing when it is neither.
std::optional<HostPort> SplitHostPort(const std::string& text);

}  // namespace quillory::server
