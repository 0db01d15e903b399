#include "server/Server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "server/AccessLog.h"
#include "server/ClientAddress.h"
#include "server/HttpMetrics.h"
#include "server/HttpServer.h"
#include "server/Listening.h"

namespace quillory::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

class Connection;

// What every connection shares; touched on the loop's thread only (the pool answers commands
// and hands each reply back to the loop).
struct Core {
  Core(Databases& databases, Limits limits, ServerIdentity identity, std::ostream& out)
      : databases(databases),
        limits(limits),
        identity(std::move(identity)),
        log(loop, out),
        pool(this->limits.scanThreads) {}
  Databases& databases;
  Limits limits;
  ServerIdentity identity;
  asio::io_context loop{1};
  LoopLog log;  // the HTTP side's too
  asio::thread_pool pool;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::set<std::shared_ptr<Connection>> connections;
  DictMetrics metrics;
  asio::steady_timer stopDeadline{loop};
  bool stopping = false;
  std::uint64_t accepted = 0;

  // Before the loop runs (the listening lines), a line goes out at once.
  void Log(const std::string& line) {
    log << "qlserve: " << line << '\n' << std::flush;
    if (!running)
      log.WriteOut();
  }
  bool running = false;
  LogLine Logger() {
    return [this](const std::string& line) { Log(line); };
  }
  void Accept(tcp::acceptor& acceptor);
  void Closed(const std::shared_ptr<Connection>& connection);

  // The commands' time bounds are looked at by one timer, which ticks while any command is
  // with the pool: a clock read per command rather than a timer set and cancelled.
  asio::steady_timer boundsTimer{loop};
  bool watchingBounds = false;
  void WatchBounds();
};

// The hand-over between a reply's stream, made on a thread of its own, and the loop that
// sends it: one part is sent while the next is made, and the stream waits for the client.
class StreamChannel : public ReplySink {
 public:
  // send is called on the stream's thread with each part; Sent must be called once it is sent.
  explicit StreamChannel(std::function<void(std::string)> send) : send(std::move(send)) {}

  bool Put(std::string& part) override {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !sending || cancelled; });
    if (cancelled)
      return false;
    sending = true;
    send(std::move(part));
    part.clear();
    return true;
  }
  // Waits until the last part is sent, or the reply is cancelled.
  void Drain() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !sending || cancelled; });
  }
  void Sent() {
    Change([&] { sending = false; });
  }
  void Cancel() {
    Change([&] { cancelled = true; });
  }

 private:
  template <typename F>
  void Change(F&& change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    changed.notify_all();
  }
  std::function<void(std::string)> send;
  std::mutex mutex;
  std::condition_variable changed;
  bool sending = true;  // the reply's start, sent by the loop, comes first
  bool cancelled = false;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Core& core, tcp::socket socket, std::string messageId)
      : core(core),
        socket(std::move(socket)),
        idle(core.loop),
        total(core.loop),
        protocol(core.databases, core.limits, core.identity, std::move(messageId)),
        started(Clock::now()) {}

  void Start() {
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto remote = socket.remote_endpoint(ignored);
    peer = ignored ? "unknown peer" : EndpointText(remote);
    awaitingProxy = !ignored && core.limits.trustedProxies.Trusts(remote.address());
    ArmIdle();
    total.expires_after(std::chrono::seconds(core.limits.sessionSeconds));
    total.async_wait([self = shared_from_this()](boost::system::error_code error) {
      if (!error)
        self->Close("session timeout", true);
    });
    Send(Reply{protocol.Banner(), false});
    Read();
  }

  ~Connection() {
    if (stream)
      stream->Cancel();
    if (streamThread.joinable())
      streamThread.join();
  }

  // Stops the command with the pool once it has run past the time bound.
  bool CheckBound(Clock::time_point now) {
    if (!answering)
      return false;
    if (now - commandStarted >= std::chrono::milliseconds(core.limits.scanMillis) && !stopCause) {
      stopCause = StopCause::TimeBound;
      commandStop.request_stop();
    }
    return true;
  }

  // The server is stopping: the reply under way is finished (a search under way is stopped
  // and answered 421), then the connection ends.
  void Stop() {
    if (!busy) {
      Send(Reply{"421 server shutting down\r\n", true});
    } else if (answering) {
      stopCause = StopCause::ShuttingDown;
      commandStop.request_stop();
    }
  }

  // The connection ends; why, in the log when cut says it cut something short (a session at
  // its limit, a reply unwritten), as the ends a client asks for or expects are not.
  void Close(const std::string& reason, bool cut = false) {
    if (closed)
      return;
    closed = true;
    // Nothing more is wanted: a search under way stops, and a stream ends.
    commandStop.request_stop();
    if (stream)
      stream->Cancel();
    boost::system::error_code ignored;
    idle.cancel();
    total.cancel();
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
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
  void ArmIdle() {
    idle.expires_after(std::chrono::seconds(core.limits.idleSeconds));
    idle.async_wait([self = shared_from_this()](boost::system::error_code error) {
      if (error)
        return;
      if (self->busy)  // a command at work is not idleness
        self->ArmIdle();
      else
        self->Close("idle timeout");
    });
  }

  void Read() {
    if (reading || closed || core.stopping || queued.size() >= PIPELINE_LINES)
      return;
    reading = true;
    socket.async_read_some(
        asio::buffer(chunk),
        [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
          self->reading = false;
          if (self->closed)
            return;
          if (error) {
            // Replies under way are dropped: the client is gone.
            self->Close(error == asio::error::eof ? "closed by the client" : error.message(),
                        error != asio::error::eof && self->busy);
            return;
          }
          if (!self->Arrived(std::string_view(self->chunk.data(), n)))
            return;
          self->ArmIdle();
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
    if (!header.client.empty())
      peer = header.client;
    awaitingProxy = false;
    const std::string rest = proxyBytes.substr(header.length);
    proxyBytes.clear();
    proxyBytes.shrink_to_fit();
    Take(rest);
    return true;
  }

  // Splits what came into lines; a line past the limit is dropped to its line feed and
  // answered 500 there, so its tail never runs as a command.
  void Take(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\n') {
        if (discarding) {
          queued.push_back({std::string(), true});
          discarding = false;
        } else {
          if (!partial.empty() && partial.back() == '\r')
            partial.pop_back();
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

  void Pump() {
    if (busy || closed || queued.empty())
      return;
    busy = true;
    answering = true;
    auto [line, overlong] = std::move(queued.front());
    queued.pop_front();
    asked = overlong ? CommandAsked{"other", "overlong"} : DescribeCommand(line);
    bytesBefore = bytesOut;
    if (commandStop.stop_requested())  // the source is kept while nothing stopped it
      commandStop = std::stop_source();
    stopCause.reset();
    commandStarted = Clock::now();
    core.WatchBounds();
    asio::post(core.pool, [self = shared_from_this(), line = std::move(line), overlong = overlong,
                           stop = commandStop.get_token()] {
      Reply reply = overlong ? self->protocol.AnswerOverlong() : self->protocol.Answer(line, stop);
      asio::post(self->core.loop, [self, reply = std::move(reply)]() mutable {
        self->answering = false;
        if (reply.stopped)
          reply = self->protocol.Stopped(self->stopCause.value_or(StopCause::ShuttingDown));
        self->code = CodeOf(reply.text);
        self->inCommand = true;
        self->Send(std::move(reply));
      });
    });
  }

  // Writes reply's text with one write call where the socket takes it; a reply with a rest
  // goes on through its stream.
  void Send(Reply reply) {
    if (closed)
      return;
    busy = true;
    closeAfter = reply.close;
    if (reply.rest && !StartStream(std::move(reply.rest)))
      return;
    Write(std::move(reply.text));
  }

  void Write(std::string text) {
    if (closed)
      return;
    out = std::move(text);
    asio::async_write(socket, asio::buffer(out),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
                        self->bytesOut += n;
                        self->core.metrics.bytesSent += n;
                        self->out.clear();
                        if (self->closed)
                          return;
                        if (error) {
                          self->Close(error.message(), true);
                          return;
                        }
                        if (self->stream)
                          self->stream->Sent();
                        else
                          self->Finished();
                      });
  }

  // The reply is written: the next command's turn.
  void Finished() {
    busy = false;
    out.shrink_to_fit();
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
    Read();
  }

  // Runs rest on a thread of its own, which waits for the client between parts; each part
  // comes back to the loop to be written. False (the connection closed) when there is no
  // thread to be had.
  bool StartStream(std::unique_ptr<ReplyStream> rest) {
    const std::weak_ptr<Connection> weak = shared_from_this();
    asio::io_context& loop = core.loop;
    stream = std::make_shared<StreamChannel>([weak, &loop](std::string part) {
      asio::post(loop, [weak, part = std::move(part)]() mutable {
        if (auto self = weak.lock())
          self->Write(std::move(part));
      });
    });
    streamWork.emplace(loop.get_executor());
    try {
      streamThread = std::thread([channel = stream, rest = std::move(rest), weak, &loop]() mutable {
        rest->Produce(*channel);
        rest.reset();  // the dictionaries it held are let go here, not on the loop
        channel->Drain();
        asio::post(loop, [weak] {
          if (auto self = weak.lock())
            self->StreamDone();
        });
      });
    } catch (const std::system_error& error) {
      stream.reset();
      streamWork.reset();
      Close(std::string("cannot stream a reply: ") + error.what(), true);
      return false;
    }
    return true;
  }

  void StreamDone() {
    if (streamThread.joinable())
      streamThread.join();
    stream.reset();
    streamWork.reset();
    if (!closed)
      Finished();
  }

  // The command's reply is written: its access line and its counts.
  void Answered() {
    inCommand = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - commandStarted).count();
    core.metrics.Command(asked.command, code, seconds);
    core.Log(AccessLine({peer, "dict", asked.summary, code, bytesOut - bytesBefore, seconds}));
  }

  // The status code a reply's text starts with, or 0.
  static unsigned CodeOf(const std::string& text) {
    unsigned code = 0;
    for (std::size_t i = 0; i < 3 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      code = code * 10 + static_cast<unsigned>(text[i] - '0');
    return code;
  }

  Core& core;
  tcp::socket socket;
  asio::steady_timer idle;
  asio::steady_timer total;
  Clock::time_point commandStarted;  // when the command with the pool was handed over
  std::stop_source commandStop;      // stops that command's search
  std::optional<StopCause> stopCause;
  ProtocolSession protocol;  // used by one pool thread at a time, while answering
  Clock::time_point started;
  std::string peer;
  bool awaitingProxy = false;  // from a trusted proxy, before its PROXY header (or its absence)
  std::string proxyBytes;      // what came of it so far
  std::array<char, 4096> chunk{};
  std::string partial;
  bool discarding = false;
  std::deque<std::pair<std::string, bool>> queued;  // lines and whether each was too long
  std::string out;
  // The reply being streamed, its thread, and what keeps the loop running for it.
  std::shared_ptr<StreamChannel> stream;
  std::thread streamThread;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> streamWork;
  bool reading = false;
  bool busy = false;       // a command is answered or its reply written
  bool answering = false;  // the command is with the pool
  bool closed = false;
  bool closeAfter = false;
  std::uint64_t bytesOut = 0;
  // The command whose reply is under way, for its access line.
  CommandAsked asked;
  unsigned code = 0;
  std::uint64_t bytesBefore = 0;
  bool inCommand = false;
};

void Core::Accept(tcp::acceptor& acceptor) {
  AcceptEach(
      loop, acceptor, [this] { return stopping; }, [this](const std::string& line) { Log(line); },
      [this](tcp::socket socket) {
        if (connections.size() >= limits.maxClients) {
          // A short line on a fresh socket: it goes out at once, never blocks.
          boost::system::error_code ignored;
          socket.non_blocking(true, ignored);
          static const std::string full =
              "420 server temporarily unavailable: too many clients\r\n";
          socket.write_some(asio::buffer(full), ignored);
          socket.close(ignored);
          ++metrics.refused;
          Log("refused a connection: " + std::to_string(connections.size()) + " clients served");
          return;
        }
        ++accepted;
        ++metrics.accepted;
        ++metrics.open;
        const std::string messageId =
            "<" + std::to_string(::getpid()) + "." + std::to_string(accepted) + "." +
            std::to_string(std::time(nullptr)) + "@" + identity.host + ">";
        auto connection = std::make_shared<Connection>(*this, std::move(socket), messageId);
        connections.insert(connection);
        connection->Start();
      });
}

void Core::WatchBounds() {
  if (watchingBounds)
    return;
  watchingBounds = true;
  // A tenth of the bound, between 1 and 100 ms: a command is stopped that late at most.
  const auto tick = std::chrono::milliseconds(std::clamp(limits.scanMillis / 10, 1u, 100u));
  boundsTimer.expires_after(tick);
  boundsTimer.async_wait([this](boost::system::error_code error) {
    watchingBounds = false;
    if (error)
      return;
    bool any = false;
    const auto now = Clock::now();
    for (const auto& connection : connections)
      any = connection->CheckBound(now) || any;
    if (any)
      WatchBounds();
  });
}

void Core::Closed(const std::shared_ptr<Connection>& connection) {
  connections.erase(connection);
  if (stopping && connections.empty())
    stopDeadline.cancel();
}

}  // namespace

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
  asio::steady_timer httpDeadline{core.loop};

  // Looks every 50 ms whether the HTTP connections have all closed; cuts them at cut.
  void AwaitHttpStop(Clock::time_point cut) {
    if (http->Connections() == 0)
      return;
    if (Clock::now() >= cut) {
      http->CloseAll();
      return;
    }
    httpDeadline.expires_after(std::chrono::milliseconds(50));
    httpDeadline.async_wait([this, cut](boost::system::error_code waited) {
      if (!waited)
        AwaitHttpStop(cut);
    });
  }
};

Server::Server(Databases& databases, Limits limits, ServerIdentity identity, std::ostream& log,
               std::function<void()> reload)
    : state(std::make_unique<State>(databases, limits, std::move(identity), log)) {
  state->reload = std::move(reload);
}

Server::~Server() {
  state->core.pool.join();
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
      auto acceptor = std::make_unique<tcp::acceptor>(core.loop);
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
    auto bound = Bind(core.loop, address, "", core.Logger(), core.acceptors);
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
    state->http = std::make_unique<HttpServer>(core.loop, core.pool, core.databases, core.limits,
                                               limits, core.identity, core.log, core.metrics);
  for (const std::string& address : addresses) {
    std::vector<std::unique_ptr<tcp::acceptor>> bound;
    auto listening = Bind(core.loop, address, " (HTTP)", core.Logger(), bound);
    if (!listening)
      return listening;
    for (auto& acceptor : bound)
      state->http->Adopt(std::move(acceptor));
  }
  return {};
}

void Server::Run() {
  Core& core = state->core;
  asio::signal_set stops(core.loop, SIGTERM, SIGINT);
  asio::signal_set hangups(core.loop, SIGHUP);
  asio::steady_timer drainTimer(core.loop);
  // The stop: accepting ends, the replies under way are written, the connections close.
  auto stopNow = [&](const std::string& why) {
    if (core.stopping)
      return;
    core.Log("stopping " + why);
    core.stopping = true;
    hangups.cancel();
    stops.cancel();
    drainTimer.cancel();
    boost::system::error_code ignored;
    for (auto& acceptor : core.acceptors)
      acceptor->close(ignored);
    const auto connections = core.connections;  // Stop may close and remove
    for (const auto& connection : connections)
      connection->Stop();
    if (state->http) {
      // Answers under way are written for a few seconds at most, as on the DICT side.
      state->http->Stop();
      state->AwaitHttpStop(Clock::now() + std::chrono::seconds(5));
    }
    if (core.connections.empty())
      return;
    // Replies that cannot be written in a few seconds (a client that does not read) are cut.
    core.stopDeadline.expires_after(std::chrono::seconds(5));
    core.stopDeadline.async_wait([&core](boost::system::error_code waited) {
      if (waited)
        return;
      const auto left = core.connections;
      for (const auto& connection : left)
        connection->Close("cut at the stop", true);
    });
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
      core.log.WriteOut();  // before what the reload writes to the log directly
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
  core.running = true;
  core.loop.run();
  core.pool.join();
  core.log.WriteOut();
}

}  // namespace quillory::server
