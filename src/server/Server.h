// qlserve's service: the listeners of both sides (DICT here, HTTP in HttpServer.h), the event
// loop, the pool of threads that answers the commands (lookups, and the scans that read every
// headword) and makes streamed replies, and the signals, with one stop for both sides.
//
// Each DICT connection (a Beast stream, as the HTTP side's) reads command lines of at most
// COMMAND_LINE_BYTES (a longer one is answered 500 and dropped up to its line feed, never run in
// pieces), answers them one at a time in the order they came (pipelining), and writes each
// reply whole with one write on a socket with TCP_NODELAY. Reading stops while PIPELINE_LINES
// commands wait. A reply too large to build whole (ReplyStream) has its parts made on the pool,
// each while the one before is written, so a client that reads slowly makes us hold two parts
// and holds up no other connection.
//
// Time bounds are the stream's expiries: a connection waiting for a command line is closed
// idle-timeout after the wait began, however many bytes of an unfinished line come meanwhile;
// a write that makes no headway for idle-timeout closes it; nothing outlasts session-timeout.
// Each command's search is stopped (std::stop_token) when it runs past limits.scanMillis
// (answered 420), when its client goes away, and at SIGTERM or SIGINT (answered 421).
//
// Fairness: past limits.maxClients a connection is answered 420 and closed, and so is one past
// limits.maxClientsPerAddress of its client address (AddressCaps.h; a trusted proxy's counts
// under the client its PROXY header names, once it has come, so that refusal follows the
// banner); near the cap the connection idle longest is told 421 and closed for each one accepted
// (SHED_FROM_PERCENT). A command of an address with limits.maxScansPerAddress commands and HTTP
// requests on the pool already is answered 420 without running.
//
// The stop (SIGTERM, SIGINT): both sides stop accepting, every connection finishes the reply
// under way and closes, and what is left after STOP_TIME is cut.
//
// Lifetimes: databases must outlive the Server. Threads: the members from one thread; Run
// serves on it and on a thread of each other loop (limits.threads), beside the pool.
#pragma once

#include <quillory/reader.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "server/Databases.h"
#include "server/Protocol.h"
#include "server/ServerLimits.h"

namespace quillory::server {

inline constexpr std::size_t PIPELINE_LINES = 64;

class Server {
 public:
  // log receives an access line per command (and the server's own events); reload is called on
  // SIGHUP (on the main loop's thread) to put a new configuration in place.
  Server(Databases& databases, Limits limits, ServerIdentity identity, std::ostream& log,
         std::function<void()> reload);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens on each HOST:PORT (a host name is resolved; each of its addresses is
  // bound), or takes the sockets systemd passed (LISTEN_FDS) when addresses is empty and there
  // are any. Logs "qlserve: listening on HOST:PORT" for each, with the port the system chose
  // for port 0. Cost: a resolve per address.
  Status Listen(const std::vector<std::string>& addresses);

  // Answers HTTP (HttpServer.h) on each HOST:PORT too, on the same loop and pool, logging
  // "qlserve: listening on HOST:PORT (HTTP)" for each. Nothing when addresses is empty.
  Status ListenHttp(const std::vector<std::string>& addresses, const HttpLimits& limits);

  // Serves until SIGTERM or SIGINT, then stops accepting on both sides, lets the replies
  // under way be written (for at most STOP_TIME, 5 s, one deadline for both) and returns.
  // SIGTERM drains first, for limits.drainSeconds: /readyz answers 503 while everything else
  // is served as before; a second SIGTERM, or SIGINT, ends the drain.
  void Run();

 private:
  struct State;
  std::unique_ptr<State> state;
};

// The sockets systemd handed over (LISTEN_PID is this process, LISTEN_FDS of them from 3).
std::vector<int> ActivatedSockets();

}  // namespace quillory::server
