#include "server/Server.h"

#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <sstream>

#include "server/AccessLog.h"
#include "server/AddressCaps.h"
#include "server/ClientAddress.h"
#include "server/HttpMetrics.h"
#include "server/HttpServer.h"
#include "server/Listening.h"
#include "server/Loops.h"
#include "server/Pool.h"
#include "server/Sessions.h"

namespace quillory::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// How long the stop lets the replies under way be written, on both sides.
constexpr auto STOP_TIME = std::chrono::seconds(5);

class Connection;

// What every DICT connection shares. The connections live on every loop; the pool answers commands
// and makes streamed parts, and hands each back to the connection's loop. limits with the threads
// it leaves to the machine counted.
Limits Counted(Limits limits) {
  if (limits.threads == 0)
    limits.threads = CoresAllowed();
  if (limits.scanThreads == 0)
    limits.scanThreads = limits.threads;
  if (limits.maxScansPerAddress == 0)
    limits.maxScansPerAddress = std::max<std::size_t>(4, limits.scanThreads / 2);
  return limits;
}

struct Core {
  Core(Databases& databases, Limits limits, ServerIdentity identity, std::ostream& log)
      : databases(databases),
        limits(Counted(limits)),
        identity(std::move(identity)),
        log(log),
        loops(this->limits.threads),
        pool(this->limits.scanThreads, loops),
        perAddress(this->limits.maxClientsPerAddress),
        scans(this->limits.maxScansPerAddress) {
    // A search across databases runs them on the pool side by side.
    databases.UseHelpers({[this](std::function<void()> task) { pool.Post(std::move(task)); },
                          this->limits.scanThreads});
  }
  ~Core() { databases.UseHelpers({}); }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  Databases& databases;
  Limits limits;
  ServerIdentity identity;
  LogLines log;
  Loops loops;
  Pool pool;
  AddressCounts perAddress;  // the DICT connections of each client address
  AddressCounts scans;       // the commands and requests with the pool, of both sides
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::atomic<bool> stopping = false;
  std::uint64_t accepted = 0;    // on the main loop
  RefusalLog refusals;           // on the main loop
  RefusalLog sheds{"closed"};    // on the main loop
  std::atomic<int> streams = 0;  // replies being streamed
  Sessions<Connection> connections;
  DictMetrics metrics;

  void Log(const std::string& line) { log.Write(line); }
  LogLine Logger() {
    return [this](const std::string& line) { Log(line); };
  }
  void Accept(tcp::acceptor& acceptor);
  // Answers "420 server temporarily unavailable: WHY" on a fresh socket and closes it.
  void Refuse(tcp::socket& socket, const std::string& why, const std::string& logged);
  // A refusal counted, and logged (RefusalLog) on the main loop; from any loop.
  void Refused(const std::string& logged);
  // Near the cap: the connection idle longest is told 421 and closed (SHED_FROM_PERCENT).
  void ShedIdle();
  void Closed(const std::shared_ptr<Connection>& connection);
  void StreamStarted() { ++streams; }
  // Once no reply is streamed, the parts' memory freed on every thread's heap goes back to
  // the system (glibc keeps it otherwise); on the pool, as it walks each heap.
  void StreamEnded() {
#ifdef __GLIBC__
    if (--streams == 0)
      pool.Post([] { ::malloc_trim(0); });
#endif
  }
};

// Where a connection stands. Reading goes on beside each (for pipelined lines and to see a
// client hang up) until PIPELINE_LINES lines wait.
enum class Phase {
  Waiting,    // for a command line: idle-timeout runs
  Answering,  // the command is with the pool
  Writing,    // a reply, or a part of one, is being written: idle-timeout bounds each write
  Streaming,  // the next part of a streamed reply is being made on the pool
  Closed,
};

// A reply's rest, made a part at a time on the pool while the part before is written: two
// parts at most are held.
struct Streamed {
  std::shared_ptr<ReplyStream> rest;
  std::string made;     // the part made and not yet written
  bool making = false;  // a part is being made on the pool
  bool last = false;    // made is the last part
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // held: the connection's place in its address's count, unless a trusted proxy's PROXY header
  // is to name the client.
  Connection(Core& core, tcp::socket socket, std::string messageId, AddressCounts::Hold held)
      : core(core),
        held(std::move(held)),
        stream(std::move(socket)),
        bound(stream.get_executor()),
        protocol(core.databases, core.limits, core.identity, std::move(messageId)),
        started(Clock::now()),
        sessionEnd(started + std::chrono::seconds(core.limits.sessionSeconds)) {}

  void Start() {
    boost::system::error_code ignored;
    stream.socket().set_option(tcp::no_delay(true), ignored);
    const auto remote = stream.socket().remote_endpoint(ignored);
    peer = ignored ? "unknown peer" : EndpointText(remote);
    if (!ignored)
      client = remote.address();
    awaitingProxy = !ignored && core.limits.trustedProxies.Trusts(remote.address());
    Send(Reply{protocol.Banner(), false});
    Read();
  }

  asio::any_io_executor Executor() { return stream.get_executor(); }

  // Since when (steady clock ticks) the connection has waited for a command; 0 while busy, or
  // once ClaimIdle took it. Any thread.
  Clock::rep IdleSince() const { return idleSince.load(std::memory_order_relaxed); }
  // The main loop's claim to close it as idle: false when it is busy or claimed already.
  bool ClaimIdle() { return idleSince.exchange(0) != 0; }

  // Near the cap: told 421 and closed, if it still waits for a command and has waited long
  // enough (it may have become busy since it was claimed).
  void Shed() {
    if (phase != Phase::Waiting || !queued.empty() || refusal ||
        Clock::now() - waitBegan < ShedAfter(core.limits.idleSeconds))
      return;
    ++core.metrics.shed;
    Send(Reply{"421 server busy: closing idle connections to make room\r\n", true});
  }

  // The server is stopping: the reply under way is finished (a search under way is stopped
  // and answered 421), then the connection ends.
  void Stop() {
    if (phase == Phase::Waiting) {
      Send(Reply{"421 server shutting down\r\n", true});
    } else if (phase == Phase::Answering) {
      stopCause = StopCause::ShuttingDown;
      commandStop.request_stop();
    }
  }

  // The connection ends; why, in the log when cut says the server cut it (a timeout, an error,
  // the stop's deadline), as the ends a client asks for (QUIT, a hang-up) are not.
  void Close(const std::string& reason, bool cut = false) {
    if (phase == Phase::Closed)
      return;
    phase = Phase::Closed;
    // Nothing more is wanted: a search under way stops, a part being made is dropped.
    commandStop.request_stop();
    EndStream();
    bound.cancel();
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
    if (cut) {
      const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
      std::ostringstream line;
      line.precision(3);
      line << peer << ": " << reason << " after " << std::fixed << seconds << " s";
      core.Log(line.str());
    }
    --core.metrics.open;
    core.Closed(shared_from_this());
  }

 private:
  // The stream's expiry for the next operation: after `after`, and never past the session's
  // end.
  void ExpireAfter(std::chrono::seconds after) {
    stream.expires_at(std::min(Clock::now() + after, sessionEnd));
  }

  // Why a timed-out operation ended the connection.
  std::string TimedOut() const {
    if (Clock::now() >= sessionEnd)
      return "session timeout";
    return phase == Phase::Writing ? "write timeout" : "idle timeout";
  }

  // A read while waiting for a command runs out idle-timeout after the wait began, however
  // many bytes of a line come meanwhile; one begun while busy only at the session's end (a
  // command at work is not idleness), and is started again when the wait begins.
  void Read() {
    if (reading || phase == Phase::Closed || core.stopping || queued.size() >= PIPELINE_LINES)
      return;
    reading = true;
    idleRead = phase == Phase::Waiting;
    stream.expires_at(idleRead ? std::min(waitEnd, sessionEnd) : sessionEnd);
    stream.async_read_some(
        asio::buffer(chunk),
        [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
          self->reading = false;
          if (self->phase == Phase::Closed)
            return;
          if (error == asio::error::operation_aborted) {  // restarted as the wait begins
            self->Read();
            return;
          }
          if (error) {
            // Replies under way are dropped: the client is gone.
            self->Close(error == beast::error::timeout ? self->TimedOut()
                        : error == asio::error::eof    ? "closed by the client"
                                                       : error.message(),
                        error != asio::error::eof);
            return;
          }
          if (!self->Arrived(std::string_view(self->chunk.data(), n)))
            return;
          self->Pump();
          self->Read();
        });
  }

  // What came: from a trusted proxy a PROXY header first, which names the client; then command
  // lines. False when the connection closed (a broken header).
  bool Arrived(std::string_view bytes) {
    if (!awaitingProxy) {
      Take(bytes);
      return true;
    }
    proxyBytes.append(bytes);
    const ProxyHeader header = ParseProxyHeader(proxyBytes);
    if (header.state == ProxyHeader::State::NeedMore)
      return true;
    if (header.state == ProxyHeader::State::Invalid) {
      Close("a broken PROXY header", true);
      return false;
    }
    awaitingProxy = false;
    if (!header.client.empty()) {
      peer = header.client;
      client = AddressOf(header.client);
      if (client && !(held = core.perAddress.Take(*client))) {
        // The banner is out already: the refusal is the reply to whatever comes first.
        const std::string address = client->to_string();
        refusal = "420 server temporarily unavailable: too many connections from " + address;
        core.Refused("refused a connection: " + std::to_string(core.perAddress.Most()) + " from " +
                     address + " served");
        std::string().swap(proxyBytes);
        return true;
      }
    }
    const std::string rest = proxyBytes.substr(header.length);
    std::string().swap(proxyBytes);
    Take(rest);
    return true;
  }

  // Splits what came into lines; a line past the limit is dropped to its line feed and
  // answered 500 there, so its tail never runs as a command.
  void Take(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\n') {
        if (discarding) {
          // Queued as an empty line with the overlong mark rather than answered at once, so that
          // its 500 keeps its place among the replies to earlier commands.
          queued.push_back({std::string(), true});
          discarding = false;
        } else {
          if (!partial.empty() && partial.back() == '\r')
            partial.pop_back();
          // Catches a line one byte too long that had no CR: it fits the allowance below, which
          // leaves room for a CR, but not the limit itself.
          const bool overlong = partial.size() > COMMAND_LINE_BYTES;
          queued.push_back({overlong ? std::string() : std::move(partial), overlong});
        }
        partial.clear();
        continue;
      }
      if (discarding)
        continue;
      partial += c;
      if (partial.size() > COMMAND_LINE_BYTES + 1) {  // + 1: the CR before the line feed
        discarding = true;
        partial.clear();
        partial.shrink_to_fit();
      }
    }
  }

  // Hands the next line to the pool, its search stopped past the time bound.
  void Pump() {
    if (phase != Phase::Waiting)
      return;
    if (refusal) {
      idleSince = 0;
      Send(Reply{std::exchange(*refusal, "") + "\r\n", true});
      return;
    }
    if (queued.empty())
      return;
    idleSince = 0;
    auto [line, overlong] = std::move(queued.front());
    queued.pop_front();
    asked = overlong ? CommandAsked{"other", "overlong"} : DescribeCommand(line);
    bytesBefore = bytesOut;
    commandStarted = Clock::now();
    AddressCounts::Hold scan;
    if (client && !(scan = core.scans.Take(*client))) {
      code = 420;
      inCommand = true;
      Send(Reply{"420 server temporarily unavailable: too many searches at once from " +
                 client->to_string() + "\r\n"});
      return;
    }
    phase = Phase::Answering;
    if (commandStop.stop_requested())  // the source is kept while nothing stopped it
      commandStop = std::stop_source();
    stopCause.reset();
    bound.expires_after(std::chrono::milliseconds(core.limits.scanMillis));
    bound.async_wait([self = shared_from_this()](boost::system::error_code error) {
      if (error || self->phase != Phase::Answering)
        return;
      self->stopCause = StopCause::TimeBound;
      self->commandStop.request_stop();
    });
    core.pool.Post([self = shared_from_this(), line = std::move(line), overlong = overlong,
                    stop = commandStop.get_token(), scan = std::move(scan),
                    work = asio::make_work_guard(stream.get_executor())]() mutable {
      Reply reply = overlong ? self->protocol.AnswerOverlong() : self->protocol.Answer(line, stop);
      scan.Release();
      asio::post(work.get_executor(), [self, reply = std::move(reply)]() mutable {
        if (self->phase == Phase::Closed)
          return;
        self->bound.cancel();
        if (reply.stopped)
          reply = self->protocol.Stopped(self->stopCause.value_or(StopCause::ShuttingDown));
        self->code = CodeOf(reply.text);
        self->inCommand = true;
        self->Send(std::move(reply));
      });
    });
  }

  // Writes reply's text with one write call where the socket takes it; a reply with a rest
  // has its parts made on the pool meanwhile.
  void Send(Reply reply) {
    if (phase == Phase::Closed)
      return;
    closeAfter = reply.close;
    if (reply.rest) {
      streamed.emplace();
      streamed->rest = std::move(reply.rest);
      core.StreamStarted();
      MakePart();
    }
    Write(std::move(reply.text));
  }

  void MakePart() {
    streamed->making = true;
    core.pool.Post([self = shared_from_this(), rest = streamed->rest,
                    work = asio::make_work_guard(stream.get_executor())] {
      std::string part;
      const bool more = rest->Next(part);
      part.shrink_to_fit();  // held while a client that does not read keeps it
      asio::post(work.get_executor(), [self, part = std::move(part), more]() mutable {
        self->PartMade(std::move(part), !more);
      });
    });
  }

  void PartMade(std::string part, bool last) {
    if (phase == Phase::Closed || !streamed)
      return;
    streamed->making = false;
    streamed->made = std::move(part);
    streamed->last = last;
    if (phase == Phase::Streaming)  // the part before is written already
      WriteMade();
  }

  // The part made goes out, and the one after it is made meanwhile.
  void WriteMade() {
    std::string part;
    part.swap(streamed->made);
    if (streamed->last)
      EndStream();
    else
      MakePart();
    Write(std::move(part));
  }

  void EndStream() {
    if (!streamed)
      return;
    streamed.reset();
    core.StreamEnded();
  }

  void Write(std::string text) {
    phase = Phase::Writing;
    out = std::move(text);
    ExpireAfter(std::chrono::seconds(core.limits.idleSeconds));
    asio::async_write(
        stream, asio::buffer(out),
        [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
          self->bytesOut += n;
          self->core.metrics.bytesSent += n;
          // A part's memory goes back at once; a short reply's buffer serves the next.
          if (self->out.capacity() > STREAM_PART_BYTES)
            std::string().swap(self->out);  // assigning one would keep the buffer
          else
            self->out.clear();
          if (self->phase == Phase::Closed)
            return;
          if (error) {
            self->Close(error == beast::error::timeout ? self->TimedOut() : error.message(), true);
            return;
          }
          if (!self->streamed) {
            self->Finished();
          } else if (self->streamed->making) {
            self->phase = Phase::Streaming;
          } else {
            self->WriteMade();
          }
        });
  }

  // The reply is written: the next command's turn.
  void Finished() {
    phase = Phase::Waiting;
    if (inCommand)
      Answered();
    if (closeAfter) {
      Close("closed by QUIT or a limit");
      return;
    }
    if (core.stopping) {
      Stop();
      return;
    }
    Pump();
    if (phase != Phase::Waiting)
      return;
    waitBegan = Clock::now();
    waitEnd = waitBegan + std::chrono::seconds(core.limits.idleSeconds);
    idleSince = waitBegan.time_since_epoch().count();
    if (reading && !idleRead) {
      // The read begun while busy is bound by the session alone: begun again, bound by the
      // wait.
      boost::system::error_code ignored;
      stream.socket().cancel(ignored);
      return;
    }
    Read();
  }

  // The command's reply is written: its access line and its counts.
  void Answered() {
    inCommand = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - commandStarted).count();
    core.metrics.Command(asked.command, code, seconds);
    core.log.Gather(stream.get_executor(), AccessLine({peer, "dict", asked.summary, code,
                                                       bytesOut - bytesBefore, seconds}));
  }

  // The status code a reply's text starts with, or 0.
  static unsigned CodeOf(const std::string& text) {
    unsigned code = 0;
    for (std::size_t i = 0; i < 3 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      code = code * 10 + static_cast<unsigned>(text[i] - '0');
    return code;
  }

  Core& core;
  AddressCounts::Hold held;                 // the connection's place in its client address's count
  std::optional<asio::ip::address> client;  // as trusted-proxies yields it, for the caps
  std::optional<std::string> refusal;       // past the address's cap: the reply, then the end
  std::atomic<Clock::rep> idleSince = 0;    // see IdleSince
  Clock::time_point waitBegan;              // when the wait for a command line began
  beast::tcp_stream stream;
  asio::steady_timer bound;      // stops the command with the pool at its time bound
  std::stop_source commandStop;  // stops that command's search
  std::optional<StopCause> stopCause;
  ProtocolSession protocol;  // used by one pool thread at a time, while answering
  Clock::time_point started;
  Clock::time_point sessionEnd;
  Clock::time_point waitEnd;  // when the wait for a command line runs out
  std::string peer;
  bool awaitingProxy = false;  // from a trusted proxy, before its PROXY header (or its absence)
  std::string proxyBytes;      // what came of it so far
  std::array<char, 4096> chunk{};
  std::string partial;
  bool discarding = false;
  std::deque<std::pair<std::string, bool>> queued;  // lines and whether each was too long
  std::string out;
  std::optional<Streamed> streamed;
  Phase phase = Phase::Writing;  // the banner first
  bool reading = false;
  bool idleRead = false;  // the read under way runs out with the wait, not the session
  bool closeAfter = false;
  std::uint64_t bytesOut = 0;
  // The command whose reply is under way, for its access line.
  CommandAsked asked;
  Clock::time_point commandStarted;
  unsigned code = 0;
  std::uint64_t bytesBefore = 0;
  bool inCommand = false;
};

void Core::Accept(tcp::acceptor& acceptor) {
  AcceptEach(
      loops.Main(), acceptor, [this] { return loops.Next(); }, [this] { return stopping.load(); },
      [this](const std::string& line) { Log(line); },
      [this](tcp::socket socket) {
        const std::size_t served = connections.Size();
        // A trusted proxy's connection counts under the client its PROXY header names, if any.
        auto [held, refused] = perAddress.Admit(socket, limits.trustedProxies);
        if (!refused.empty()) {
          Refuse(socket, "too many connections from " + refused,
                 "refused a connection: " + std::to_string(perAddress.Most()) + " from " + refused +
                     " served");
          return;
        }
        if (NearCap(served, limits.maxClients))
          ShedIdle();
        if (served >= limits.maxClients) {
          Refuse(socket, "too many clients",
                 "refused a connection: " + std::to_string(served) + " clients served");
          return;
        }
        ++accepted;
        ++metrics.accepted;
        ++metrics.open;
        const std::string messageId =
            "<" + std::to_string(::getpid()) + "." + std::to_string(accepted) + "." +
            std::to_string(std::time(nullptr)) + "@" + identity.host + ">";
        auto connection =
            std::make_shared<Connection>(*this, std::move(socket), messageId, std::move(held));
        connections.Add(connection);
        asio::post(connection->Executor(), [connection] { connection->Start(); });
      });
}

void Core::Refuse(tcp::socket& socket, const std::string& why, const std::string& logged) {
  // A short line on a fresh socket: it goes out at once, never blocks.
  boost::system::error_code ignored;
  socket.non_blocking(true, ignored);
  const std::string line = "420 server temporarily unavailable: " + why + "\r\n";
  socket.write_some(asio::buffer(line), ignored);
  socket.close(ignored);
  Refused(logged);
}

void Core::Refused(const std::string& logged) {
  ++metrics.refused;
  asio::post(loops.Main(), [this, logged] {
    if (const auto line = refusals.Refused(logged, Clock::now()))
      Log(*line);
  });
}

void Core::ShedIdle() {
  auto idlest = connections.ClaimIdlest(ShedAfter(limits.idleSeconds));
  if (!idlest)
    return;
  asio::post(idlest->Executor(), [idlest] { idlest->Shed(); });
  if (const auto line = sheds.Refused("closed the connection idle longest for room: " +
                                          std::to_string(connections.Size()) + " clients served",
                                      Clock::now()))
    Log(*line);
}

void Core::Closed(const std::shared_ptr<Connection>& connection) {
  connections.Remove(connection);
}

}  // namespace

// LISTEN_PID must name this process, so variables inherited from a parent that was itself
// activated are ignored. LISTEN_FDS=2 gives descriptors 3 and 4; text that is not a number counts
// as 0 and gives none.
std::vector<int> ActivatedSockets() {
  std::vector<int> sockets;
  const char* pid = std::getenv("LISTEN_PID");
  const char* count = std::getenv("LISTEN_FDS");
  if (pid == nullptr || count == nullptr || std::atol(pid) != static_cast<long>(::getpid()))
    return sockets;
  const int n = std::atoi(count);
  for (int fd = 3; fd < 3 + n; ++fd)
    sockets.push_back(fd);
  return sockets;
}

struct Server::State {
  State(Databases& databases, Limits limits, ServerIdentity identity, std::ostream& log)
      : core(databases, limits, std::move(identity), log) {}
  Core core;
  std::function<void()> reload;
  std::unique_ptr<HttpServer> http;  // when asked for
  // The one deadline of the stop, for both sides: what is not written by then is cut.
  asio::steady_timer stopDeadline{core.loops.Main()};
  int sidesOpen = 0;  // while stopping, on the main loop: the sides with connections left

  void Stop();
  // Called from any loop once a side has no connection left.
  void SideEmpty() {
    asio::post(core.loops.Main(), [this] {
      if (--sidesOpen == 0)
        stopDeadline.cancel();
    });
  }
};

// Stops accepting on both sides; every connection finishes the reply under way (a search
// under way stopped) and closes, for at most STOP_TIME, after which what is left is cut; then
// the loops end.
void Server::State::Stop() {
  boost::system::error_code ignored;
  for (auto& acceptor : core.acceptors)
    acceptor->close(ignored);
  sidesOpen = http ? 2 : 1;
  stopDeadline.expires_after(STOP_TIME);
  stopDeadline.async_wait([this](boost::system::error_code waited) {
    if (waited)
      return;
    core.connections.Each(
        [](Connection& connection) { connection.Close("cut at the stop", true); });
    if (http)
      http->CloseAll();
  });
  core.stopping = true;
  core.connections.WhenEmpty([this] { SideEmpty(); });
  core.connections.Each([](Connection& connection) { connection.Stop(); });
  if (http)
    http->Stop([this] { SideEmpty(); });
  core.loops.Release();
}

Server::Server(Databases& databases, Limits limits, ServerIdentity identity, std::ostream& log,
               std::function<void()> reload)
    : state(std::make_unique<State>(databases, limits, std::move(identity), log)) {
  state->reload = std::move(reload);
}

Server::~Server() {
  state->core.pool.Join();
}

Status Server::Listen(const std::vector<std::string>& addresses) {
  Core& core = state->core;
  auto fail = [](const std::string& what) -> Status {
    return ReadError{what, 0, ErrorKind::System};
  };
  if (addresses.empty()) {
    for (const int fd : ActivatedSockets()) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail("a socket passed by systemd cannot be used: descriptor " + std::to_string(fd));
      auto acceptor = std::make_unique<tcp::acceptor>(core.loops.Main());
      boost::system::error_code error;
      acceptor->assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, error);
      if (error)
        return fail("a socket passed by systemd cannot be used: " + error.message());
      core.Log("listening on " + EndpointText(acceptor->local_endpoint(error)) +
               " (passed by systemd)");
      core.acceptors.push_back(std::move(acceptor));
    }
    if (!core.acceptors.empty())
      return {};
  }
  std::vector<std::string> wanted = addresses;
  if (wanted.empty())
    wanted.push_back(DEFAULT_LISTEN);
  for (const std::string& address : wanted) {
    auto bound = Bind(core.loops.Main(), address, "", core.Logger(), core.acceptors);
    if (!bound)
      return bound;
  }
  return {};
}

Status Server::ListenHttp(const std::vector<std::string>& addresses, const HttpLimits& limits) {
  Core& core = state->core;
  if (addresses.empty())
    return {};
  if (!state->http)
    state->http =
        std::make_unique<HttpServer>(core.loops, core.pool, core.databases, core.limits, limits,
                                     core.identity, core.log, core.metrics, core.scans);
  for (const std::string& address : addresses) {
    std::vector<std::unique_ptr<tcp::acceptor>> bound;
    auto listening = Bind(core.loops.Main(), address, " (HTTP)", core.Logger(), bound);
    if (!listening)
      return listening;
    for (auto& acceptor : bound)
      state->http->Adopt(std::move(acceptor));
  }
  return {};
}

void Server::Run() {
  Core& core = state->core;
  asio::signal_set stops(core.loops.Main(), SIGTERM, SIGINT);
  asio::signal_set hangups(core.loops.Main(), SIGHUP);
  asio::steady_timer drainTimer(core.loops.Main());
  // The stop, once: accepting ends, the replies under way are written, the connections close.
  auto stopNow = [&](const std::string& why) {
    if (core.stopping)
      return;
    core.Log("stopping " + why);
    hangups.cancel();
    stops.cancel();
    drainTimer.cancel();
    state->Stop();
  };
  // SIGTERM drains first (limits.drainSeconds): /readyz turns 503 so that balancers take the
  // replica out while it still serves everything. SIGINT, or a second SIGTERM, stops at once.
  bool draining = false;
  std::function<void()> awaitStop = [&] {
    stops.async_wait([&](boost::system::error_code error, int signal) {
      if (error)
        return;
      const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
      if (signal != SIGTERM || draining || core.limits.drainSeconds == 0) {
        stopNow("on " + name);
        return;
      }
      draining = true;
      core.Log("draining for " + std::to_string(core.limits.drainSeconds) + " s on " + name +
               ": /readyz answers 503, everything else as before");
      if (state->http)
        state->http->Drain();
      drainTimer.expires_after(std::chrono::seconds(core.limits.drainSeconds));
      drainTimer.async_wait([&](boost::system::error_code waited) {
        if (!waited)
          stopNow("on SIGTERM after the drain");
      });
      awaitStop();
    });
  };
  awaitStop();
  std::function<void()> awaitHangup = [&] {
    hangups.async_wait([&](boost::system::error_code error, int) {
      if (error)
        return;
      core.Log("reading the configuration again on SIGHUP");
      if (state->reload)
        state->reload();
      awaitHangup();
    });
  };
  awaitHangup();
  for (auto& acceptor : core.acceptors)
    core.Accept(*acceptor);
  if (state->http)
    state->http->Start();
  core.Log("serving on " + std::to_string(core.loops.Count()) + " loops, " +
           std::to_string(core.limits.scanThreads) + " pool threads");
  core.loops.Run();
  core.pool.Join();
}

}  // namespace quillory::server
