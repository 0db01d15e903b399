// The HTTP side's answers without the network: a request's path, query and If-None-Match in, a
// whole answer out (status, type, body, ETag). docs/http.md describes every route and field.
//
//   /api/databases  /api/define  /api/match  /api/suggest  /api/search  /healthz
//
// Bodies are JSON (UTF-8; a stored byte that is not UTF-8 is given as U+FFFD). Errors are JSON
// too: {"error": CODE, "message": TEXT, "status": N}. Every dictionary answer carries an ETag
// made of the catalog's file identities (device, inode, size, change time of each), so that a
// repeat with If-None-Match costs at most a stat per database (Database::Acquire) and is
// answered 304.
//
// Threads: Answer may run on several threads at once (the server's pool). Lifetimes: databases
// and the limits must outlive the HttpApi.
#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "server/Databases.h"
#include "server/Protocol.h"
#include "server/ServerLimits.h"

namespace quillory::server {

// The longest request target (path and query) taken; a longer one is answered 414.
inline constexpr std::size_t REQUEST_TARGET_BYTES = 8192;
// Answers at most this long are sent as they are even to a client that takes gzip.
inline constexpr std::size_t GZIP_FROM_BYTES = 1024;

struct HttpAnswer {
  unsigned status = 200;
  std::string_view contentType = "application/json; charset=utf-8";  // static text
  std::string body;
  std::string etag;             // quoted, or empty for none
  std::string allow;            // the Allow header of a 405, else empty
  std::string route = "other";  // the metrics' label: a route's path, or "other"
  // The search was stopped (its stop_token): the server answers HttpApi::Stopped instead.
  bool stopped = false;
};

// A JSON error answer: {"error": code, "message": message, "status": status}.
HttpAnswer ErrorAnswer(unsigned status, std::string_view code, std::string_view message);

// The tag of the body the client holds when If-None-Match (a list of entity tags, or "*")
// names tag or its "-gz" variant (the gzip'd body's), a weak "W/" mark ignored; else "".
std::string MatchingTag(std::string_view ifNoneMatch, std::string_view tag);
// Whether an If-None-Match value holds "*", which matches any answer that is there (a 200),
// never an error.
bool HoldsAnyTag(std::string_view ifNoneMatch);

// Whether the Accept-Encoding header takes gzip (named, or "*", with a q above 0).
bool TakesGzip(std::string_view acceptEncoding);

class HttpApi {
 public:
  HttpApi(const Databases& databases, const Limits& limits);

  // Whether path is one of the routes above (else the caller serves its own, or 404).
  static bool Handles(std::string_view path);
  // Whether the route at path may read every headword or entry of a database (a scan, stopped
  // in time), where the others are a few lookups per database.
  static bool MayScan(std::string_view path);

  // The answer to GET path?query. A search stops (an answer marked stopped) once stop is
  // requested. Cost: Acquire per database for the ETag (a stat once per file-check), an open of
  // each file replaced; then as the route's search-library call (docs/http.md), which may read
  // every headword or a definition of any size: the server calls it off its network loop, so
  // that none holds up another connection.
  HttpAnswer Answer(std::string_view path, std::string_view query, std::string_view ifNoneMatch,
                    std::stop_token stop) const;

  // /healthz (readiness false): 200 while the process serves, listing the databases that do
  // not open. /readyz (readiness true): whether a balancer should send requests, 503 when no
  // database opens or while draining (after SIGTERM). Cost: a stat per database.
  HttpAnswer Health(bool readiness, bool draining) const;

  // The answer to a search stopped for cause: past limits.scanMillis 422 "timeout" (the same
  // search would run as long on any replica: a 4xx, which no balancer runs again elsewhere nor
  // counts against the replica), at the stop 503 "unavailable" (another replica may answer).
  HttpAnswer Stopped(StopCause cause) const;

 private:
  const Databases& databases;
  const Limits& limits;
};

}  // namespace quillory::server
