// The HTTP side of qlserve (docs/http.md): HTTP/1.1 with Boost.Beast on the DICT side's event
// loops. The dictionary routes are HttpApi's and run on the DICT side's pool of threads, so
// that no lookup, scan or reopened file holds up a loop; the lookup page and /metrics are
// answered on the loops themselves.
//
// Each connection reads one request at a time and answers it before reading the next (so
// pipelined requests are answered in order), keeps the connection while the client wants it,
// for at most limits.maxQueries requests. Bounds: a request target of REQUEST_TARGET_BYTES
// (414), a head of HEADER_BYTES (431), a body of BODY_BYTES (413); a connection waiting for a
// request is closed after httpLimits.idleSeconds, one whose request has begun and is not whole
// httpLimits.requestSeconds later is closed (a client that sends a byte a minute holds its slot
// for that long only); a scan is stopped after limits.scanMillis, when its client hangs
// up or its connection closes, and at the stop; one still queued for the pool then never starts.
// A scan stopped at its bound is answered 422, which no balancer runs again elsewhere (the same
// search would take as long there); one stopped otherwise 503. Connections beyond
// httpLimits.maxClients, a cap of the HTTP side's own beside the DICT one, or beyond
// httpLimits.maxClientsPerAddress of one client address, get a 503 and are closed; near the cap
// the connection idle longest is closed for each one accepted (SHED_FROM_PERCENT). Requests of
// a client address with the pool beyond limits.maxScansPerAddress (scans, shared with the DICT
// side, which counts its commands there) are answered 429. Answers of GZIP_FROM_BYTES or more go
// gzip'd (zlib) to a client that takes it.
//
// Each request answered adds an access line (AccessLog.h) to those log gathers on its loop; a
// connection's end is logged only when it cut something short (a request unfinished, an answer
// unwritten).
//
// Lifetimes: loops, pool, databases, limits, log and dictMetrics (the DICT side's counts,
// given at /metrics too) must outlive the HttpServer. Each connection lives on one of the
// loops; the members run on the main loop's thread.
#pragma once

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>

#include "server/AddressCaps.h"
#include "server/Databases.h"
#include "server/HttpMetrics.h"
#include "server/Listening.h"
#include "server/Loops.h"
#include "server/Pool.h"
#include "server/Protocol.h"
#include "server/ServerLimits.h"

namespace quillory::server {

inline constexpr std::size_t HEADER_BYTES = 16384;
inline constexpr std::size_t BODY_BYTES = 4096;

class HttpServer {
 public:
  HttpServer(Loops& loops, Pool& pool, const Databases& databases, const Limits& limits,
             const HttpLimits& httpLimits, ServerIdentity identity, LogLines& log,
             const DictMetrics& dictMetrics, AddressCounts scans);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves on acceptor (bound and listening) from Start on.
  void Adopt(std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor);
  void Start();
  // SIGTERM's drain: /readyz answers 503 from now on; everything else is served as before.
  void Drain();
  // Stops accepting; idle connections close now, the others after the answer under way (a
  // search under way is stopped, one queued never starts). whenEmpty is called once the last
  // connection has closed (at once when there is none).
  void Stop(std::function<void()> whenEmpty);
  // Closes every connection at once (the stop's deadline).
  void CloseAll();

  struct State;  // shared with the connections, which may outlive the HttpServer

 private:
  std::shared_ptr<State> state;
};

}  // namespace quillory::server
