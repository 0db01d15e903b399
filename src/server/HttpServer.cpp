#include "server/HttpServer.h"

#include <sys/socket.h>
#include <zlib.h>

#include <atomic>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>

#include "server/AccessLog.h"
#include "server/AddressCaps.h"
#include "server/ClientAddress.h"
#include "server/HttpApi.h"
#include "server/HttpMetrics.h"
#include "server/Listening.h"
#include "server/Loops.h"
#include "server/PageFiles.h"
#include "server/Sessions.h"

namespace quillory::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Everything comes from this server; the page's script is a file of its own, never inline.
constexpr const char* CONTENT_SECURITY_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
// How long a closing connection reads what the client still sends, so that its unread bytes
// do not make the system reset the connection before the answer is read.
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
constexpr std::size_t DRAIN_BYTES = 1 << 20;
// An answer's body buffer kept for the next answer, up to this size: an idle connection holds it.
constexpr std::size_t BODY_KEPT_BYTES = 16 * 1024;
// Refused connections being answered 503 at once, at most; one more is closed unanswered.
constexpr std::size_t MOST_REFUSING = 64;

// body as a gzip stream (zlib), or nothing if zlib fails.
std::optional<std::string> Gzip(std::string_view body) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    return std::nullopt;
  std::string out(deflateBound(&stream, static_cast<uLong>(body.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int finished = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (finished != Z_STREAM_END)
    return std::nullopt;
  return out;
}

// A page file as served: its ETag (the bytes' hash) and its gzip'd bytes made once.
struct Served {
  PageFile file;
  std::string etag;
  std::string gzipped;  // empty when not worth it
};

class HttpConnection;

}  // namespace

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  State(Loops& loops, Pool& pool, const Databases& databases, const Limits& limits,
        const HttpLimits& httpLimits, ServerIdentity identity, LogLines& log,
        const DictMetrics& dictMetrics, AddressCounts scans)
      : loops(loops),
        pool(pool),
        databases(databases),
        limits(limits),
        httpLimits(httpLimits),
        identity(std::move(identity)),
        log(log),
        dictMetrics(dictMetrics),
        perAddress(httpLimits.maxClientsPerAddress),
        scans(std::move(scans)),
        api(databases, limits) {
    for (const PageFile& file : PageFiles()) {
      std::uint64_t hash = 14695981039346656037ULL;
      for (const char c : file.bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
      }
      char hex[17] = {};
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
      Served served{file, std::string("\"p") + hex + "\"", ""};
      if (file.bytes.size() >= GZIP_FROM_BYTES)
        served.gzipped = Gzip(file.bytes).value_or("");
      page.emplace(std::string(file.path), std::move(served));
    }
  }

  void Log(const std::string& line) { log.Write(line); }
  void Accept(tcp::acceptor& acceptor);
  // A refusal counted, and logged (RefusalLog) on the main loop; from any loop.
  void Refused(const std::string& logged);
  // Near the cap: the connection idle longest is closed (SHED_FROM_PERCENT).
  void ShedIdle();

  Loops& loops;
  Pool& pool;
  const Databases& databases;
  const Limits& limits;
  const HttpLimits httpLimits;
  ServerIdentity identity;
  LogLines& log;
  const DictMetrics& dictMetrics;
  AddressCounts perAddress;  // the HTTP connections of each client address
  AddressCounts scans;       // the DICT side's: requests with the pool, of both sides
  HttpApi api;
  HttpMetrics metrics;
  RefusalLog refusals;         // on the main loop
  RefusalLog sheds{"closed"};  // on the main loop
  std::map<std::string, Served, std::less<>> page;
  // The fields every answer starts with.
  const std::string fixedHead = "Server: qlserve/" + identity.version +
                                "\r\nX-Content-Type-Options: nosniff\r\n"
                                "Content-Security-Policy: " +
                                std::string(CONTENT_SECURITY_POLICY) +
                                "\r\nReferrer-Policy: no-referrer\r\n";
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  Sessions<HttpConnection> connections;
  std::atomic<bool> stopping = false;
  std::atomic<bool> draining = false;
};

namespace {

using State = HttpServer::State;
using Request = http::request<http::string_body>;

// Why a request must be refused as RFC 9112 says, or nothing: a Transfer-Encoding whose last
// coding is not chunked leaves the body's end unknown (400, and the connection closed, where
// smuggling would start), and an HTTP/1.1 request needs exactly one Host field.
std::optional<std::string> FramingFault(const Request& request) {
  if (request.find(http::field::transfer_encoding) != request.end() && !request.chunked())
    return "a Transfer-Encoding whose last coding is not chunked";
  const auto hosts = request.count(http::field::host);
  if (hosts > 1 || (hosts == 0 && request.version() >= 11))
    return "an HTTP/1.1 request needs one Host header field";
  return std::nullopt;
}

// What an answer needs to know of its request.
struct Asked {
  Clock::time_point started = Clock::now();
  std::string request = "-";  // the method and the path, for the access line
  std::string peer;           // the client, for the access line: the connection's if empty
  bool head = false;
  bool gzip = false;
  bool keepAlive = false;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  // refusal: why it is answered 503 and closed, or empty; held: its place in its address's
  // count, unless a trusted proxy's PROXY header is to name the client.
  HttpConnection(std::shared_ptr<State> server, tcp::socket socket, std::string refusal,
                 AddressCounts::Hold held)
      : server(std::move(server)),
        stream(std::move(socket)),
        buffer(HEADER_BYTES + BODY_BYTES),
        scanTimer(stream.get_executor()),
        refusal(std::move(refusal)),
        refused(!this->refusal.empty()),
        held(std::move(held)),
        started(Clock::now()) {}

  void Start() {
    boost::system::error_code ignored;
    stream.socket().set_option(tcp::no_delay(true), ignored);
    const auto remote = stream.socket().remote_endpoint(ignored);
    peer = ignored ? "unknown peer" : EndpointText(remote);
    if (!ignored) {
      hop = remote.address();
      awaitingProxy = server->limits.trustedProxies.Trusts(hop);
    }
    if (refused) {
      busy = true;
      Respond(ErrorAnswer(503, "over-capacity", refusal + "; try again in a moment"), Asked{}, "1");
      return;
    }
    Next();
  }

  void Stop() {
    if (!busy)
      Close("server stopping");
    // A busy one closes once its answer is written (keep-alive is off while stopping); its
    // search, under way or queued, is stopped.
    if (scanStop)
      scanStop->request_stop();
  }

  // The connection ends; why, in the log when cut says it cut something short.
  void Close(const std::string& reason, bool cut = false) {
    if (closed)
      return;
    closed = true;
    boost::system::error_code ignored;
    scanTimer.cancel();
    if (scanStop)
      scanStop->request_stop();  // nobody wants its answer
    // The slot is free before the client can see the close, so that it may connect again at
    // once.
    if (!refused)
      --server->metrics.open;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
    if (!refused) {
      if (cut) {
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::ostringstream line;
        line.precision(3);
        line << peer << " (HTTP): " << reason << " after " << std::fixed << seconds << " s";
        server->Log(line.str());
      }
    }
    server->connections.Remove(shared_from_this());
  }

  bool Refused() const { return refused; }
  asio::any_io_executor Executor() { return stream.get_executor(); }

  // Since when (steady clock ticks) the connection has waited for a request; 0 while busy, or
  // once ClaimIdle took it. Any thread.
  Clock::rep IdleSince() const { return idleSince.load(std::memory_order_relaxed); }
  // The main loop's claim to close it as idle: false when it is busy or claimed already.
  bool ClaimIdle() { return idleSince.exchange(0) != 0; }
  // Near the cap: closed, if it still waits for a request and has waited long enough.
  void Shed() {
    if (closed || busy || !waiting ||
        Clock::now() - waitBegan < ShedAfter(server->httpLimits.idleSeconds))
      return;
    ++server->metrics.shed;
    Close("closed idle to make room");
  }

 private:
  // Waits for the next request: idleSeconds for its first byte, then requestSeconds for it all.
  void Next() {
    if (closed)
      return;
    if (server->stopping) {
      Close("server stopping");
      return;
    }
    parser.emplace();
    parser->header_limit(HEADER_BYTES);
    parser->body_limit(BODY_BYTES);
    if (buffer.size() > 0 && !awaitingProxy) {  // a pipelined request has come already
      ReadRequest();
      return;
    }
    stream.expires_after(std::chrono::seconds(server->httpLimits.idleSeconds));
    waiting = true;
    waitBegan = Clock::now();
    idleSince = waitBegan.time_since_epoch().count();
    stream.async_read_some(
        buffer.prepare(std::min<std::size_t>(4096, buffer.max_size() - buffer.size())),
        [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
          self->waiting = false;
          self->idleSince = 0;
          if (self->closed)
            return;
          if (error) {
            self->Close(error == beast::error::timeout ? "idle timeout"
                        : error == asio::error::eof    ? "closed by the client"
                                                       : error.message(),
                        error != beast::error::timeout && error != asio::error::eof);
            return;
          }
          self->buffer.commit(n);
          if (self->awaitingProxy && !self->TakeProxyHeader())
            return;
          self->ReadRequest();
        });
  }

  // From a trusted proxy, a PROXY header before the first request names the client. False when
  // more is to be read first (Next reads it) or the connection closed.
  bool TakeProxyHeader() {
    const auto data = buffer.data();
    const ProxyHeader header =
        ParseProxyHeader(std::string_view(static_cast<const char*>(data.data()), data.size()));
    if (header.state == ProxyHeader::State::NeedMore) {
      Next();
      return false;
    }
    if (header.state == ProxyHeader::State::Invalid) {
      Close("a broken PROXY header", true);
      return false;
    }
    awaitingProxy = false;
    buffer.consume(header.length);
    if (!header.client.empty()) {
      peer = header.client;
      if (const auto named = AddressOf(peer)) {
        hop = *named;
        if (!(held = server->perAddress.Take(hop))) {
          const std::string address = hop.to_string();
          server->Refused(
              "refused an HTTP connection: " + std::to_string(server->perAddress.Most()) +
              " from " + address + " served");
          busy = true;
          Respond(
              ErrorAnswer(503, "over-capacity",
                          "too many HTTP connections from " + address + "; try again in a moment"),
              Asked{}, "1");
          return false;
        }
      }
    }
    return true;
  }

  void ReadRequest() {
    stream.expires_after(std::chrono::seconds(server->httpLimits.requestSeconds));
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                       if (!self->closed)
                         self->Take(error);
                     });
  }

  // The request read, or why not.
  void Take(boost::system::error_code error) {
    if (error == http::error::end_of_stream || error == asio::error::eof ||
        error == asio::error::connection_reset) {
      Close("closed by the client");
      return;
    }
    if (error == beast::error::timeout) {
      Close("request timeout", true);  // the stream has closed the socket: nothing can be said
      return;
    }
    busy = true;
    ++requests;
    if (error) {
      // The request's framing is lost: answer, then close.
      HttpAnswer answer;
      if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        // The parser takes the request line first: without it, the line is what was too long.
        answer = parser->get().target().empty()
                     ? ErrorAnswer(414, "too-long", "the request target is too long")
                     : ErrorAnswer(431, "too-long", "the request's header fields are too long");
      } else if (error == http::error::body_limit) {
        answer = ErrorAnswer(413, "too-long", "the request's body is too long");
      } else {
        answer = ErrorAnswer(400, "bad-request", "not an HTTP/1.1 request: " + error.message());
      }
      Respond(std::move(answer), Asked{}, "");
      return;
    }
    Handle(parser->release());
  }

  void Handle(Request request) {
    Asked asked;
    asked.head = request.method() == http::verb::head;
    const std::string_view method(request.method_string().data(), request.method_string().size());
    const std::string_view full(request.target().data(), request.target().size());
    asked.request = std::string(method) + " " + std::string(full.substr(0, full.find('?')));
    asked.peer = peer;
    if (const auto forwarded = request.find("X-Forwarded-For");
        forwarded != request.end() && server->limits.trustedProxies.Trusts(hop)) {
      const std::string client =
          ForwardedClient(std::string_view(forwarded->value().data(), forwarded->value().size()),
                          server->limits.trustedProxies);
      if (!client.empty())
        asked.peer = client;
    }
    const auto encodings = request[http::field::accept_encoding];
    asked.gzip = TakesGzip(std::string_view(encodings.data(), encodings.size()));
    asked.keepAlive =
        request.keep_alive() && requests < server->limits.maxQueries && !server->stopping;
    if (auto framing = FramingFault(request)) {
      // A proxy in front may have read the request otherwise: nothing after it can be trusted.
      asked.keepAlive = false;
      Respond(ErrorAnswer(400, "bad-request", *framing), asked, "");
      return;
    }
    if (request.method() != http::verb::get && !asked.head) {
      HttpAnswer answer = ErrorAnswer(405, "method-not-allowed", "only GET and HEAD are answered");
      answer.allow = "GET, HEAD";
      Respond(std::move(answer), asked, "");
      return;
    }
    const std::string_view target(request.target().data(), request.target().size());
    if (target.size() > REQUEST_TARGET_BYTES) {
      Respond(ErrorAnswer(414, "too-long", "the request target is too long"), asked, "");
      return;
    }
    if (target.empty() || target.front() != '/') {
      Respond(ErrorAnswer(400, "bad-request", "the target must be a path"), asked, "");
      return;
    }
    const auto question = target.find('?');
    std::string path(target.substr(0, question));
    std::string query(question == std::string_view::npos ? std::string_view()
                                                         : target.substr(question + 1));
    std::string ifNoneMatch(request[http::field::if_none_match]);

    if (HttpApi::Handles(path)) {
      // The client's searches with the pool, of both sides, are capped: another client's find
      // room there.
      AddressCounts::Hold scan;
      if (const auto client = AddressOf(asked.peer);
          client && !(scan = server->scans.Take(*client))) {
        Respond(ErrorAnswer(429, "too-many-searches",
                            "too many searches at once from " + client->to_string() +
                                "; try again once one has been answered"),
                asked, "1");
        return;
      }
      // Off the loop: a route may scan every headword or entry (stopped in time), decode a
      // definition of any size, or open a file replaced; the loop goes on meanwhile.
      scanStop = std::make_shared<std::stop_source>();
      timedOut = false;
      scanTimer.expires_after(std::chrono::milliseconds(server->limits.scanMillis));
      scanTimer.async_wait(
          [self = shared_from_this(), stop = scanStop](boost::system::error_code waited) {
            if (waited)
              return;
            self->timedOut = true;
            stop->request_stop();
          });
      // A scan's client that hangs up stops it; a lookup ends sooner than a watch is worth (an
      // epoll_ctl and a cancel per request).
      const bool watched = HttpApi::MayScan(path);
      if (watched)
        WatchHangUp();
      server->pool.Post([self = shared_from_this(), path = std::move(path),
                         query = std::move(query), ifNoneMatch = std::move(ifNoneMatch),
                         stop = scanStop, asked = std::move(asked), scan = std::move(scan), watched,
                         work = asio::make_work_guard(stream.get_executor())]() mutable {
        // Queued past its connection's end, or the stop, or its time bound (the pool is
        // busy: another replica may answer): never started.
        HttpAnswer answer =
            stop->stop_requested()
                ? ErrorAnswer(503, "unavailable", "the search was stopped before it began")
                : self->server->api.Answer(path, query, ifNoneMatch, stop->get_token());
        scan.Release();
        asio::post(work.get_executor(),
                   [self, answer = std::move(answer), asked = std::move(asked), watched]() mutable {
                     self->scanTimer.cancel();
                     self->scanStop.reset();
                     if (self->closed)
                       return;
                     if (answer.stopped)
                       answer = self->server->api.Stopped(self->timedOut ? StopCause::TimeBound
                                                                         : StopCause::ShuttingDown);
                     boost::system::error_code ignored;
                     if (watched)
                       self->stream.socket().cancel(ignored);  // the watch for a hang-up
                     self->Respond(std::move(answer), std::move(asked), "");
                   });
      });
      return;
    }
    HttpAnswer answer;
    if (path == "/readyz") {
      answer = server->api.Health(true, server->draining);
    } else if (path == "/metrics") {
      answer.contentType = "text/plain; version=0.0.4; charset=utf-8";
      answer.body =
          server->metrics.Render(server->databases, server->dictMetrics, server->identity.version);
      answer.route = "/metrics";
    } else if (const auto found = server->page.find(path); found != server->page.end()) {
      const Served& served = found->second;
      answer.route = "page";
      answer.etag = served.etag;
      if (std::string same = MatchingTag(ifNoneMatch, served.etag); !same.empty()) {
        answer.status = 304;
        answer.etag = std::move(same);
      } else if (asked.gzip && !served.gzipped.empty()) {
        answer.contentType = served.file.type;
        answer.body = served.gzipped;
        Respond(std::move(answer), asked, "", true);
        return;
      } else {
        answer.contentType = served.file.type;
        answer.body = served.file.bytes;
      }
    } else {
      answer = ErrorAnswer(404, "not-found", "no such page: " + path);
    }
    Respond(std::move(answer), asked, "");
  }

  // While a search is with the pool nothing is read, so the socket is watched: a hang-up (the
  // end of the stream, or an error) stops the search and closes; a pipelined request's bytes
  // end the watch and wait their turn.
  void WatchHangUp() {
    stream.socket().async_wait(
        tcp::socket::wait_read, [self = shared_from_this()](boost::system::error_code error) {
          if (self->closed || error == asio::error::operation_aborted || !self->scanStop)
            return;
          char byte = 0;
          const ssize_t peeked =
              error ? -1 : ::recv(self->stream.socket().native_handle(), &byte, 1, MSG_PEEK);
          if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            self->Close("closed by the client during a search");
        });
  }

  // Writes answer; gzipped says that its body is gzip'd already. The head is written as text
  // into a buffer the connection keeps, the body beside it in the same write: a Beast message
  // would allocate each field and walk a serializer per answer (bench/RESULTS.md).
  void Respond(HttpAnswer answer, Asked asked, const std::string& retryAfter,
               bool gzipped = false) {
    server->metrics.Request(answer.route, answer.status,
                            std::chrono::duration<double>(Clock::now() - asked.started).count());
    const unsigned status = answer.status;
    const bool ok = answer.status == 200 || answer.status == 304;
    body = std::move(answer.body);
    if (!gzipped && asked.gzip && answer.status == 200 && body.size() >= GZIP_FROM_BYTES) {
      if (auto packed = Gzip(body); packed && packed->size() < body.size()) {
        body = std::move(*packed);
        gzipped = true;
      }
    }
    std::string& etag = answer.etag;
    if (gzipped && !etag.empty())
      etag.insert(etag.size() - 1, "-gz");  // another body, another tag
    const bool keepAlive = asked.keepAlive && !server->stopping && answer.status < 500;
    const auto reason = http::obsolete_reason(static_cast<http::status>(answer.status));
    head.clear();
    head.append("HTTP/1.1 ").append(std::to_string(answer.status)).append(" ");
    head.append(reason.data(), reason.size()).append("\r\n").append(server->fixedHead);
    auto field = [&](std::string_view name, std::string_view value) {
      head.append(name).append(": ").append(value).append("\r\n");
    };
    if (!answer.allow.empty())
      field("Allow", answer.allow);
    if (!retryAfter.empty())
      field("Retry-After", retryAfter);
    if (ok)
      field("Vary", "Accept-Encoding");
    if (gzipped)
      field("Content-Encoding", "gzip");
    if (!etag.empty() && ok)
      field("ETag", etag);
    field("Cache-Control", ok && !etag.empty() ? "no-cache" : "no-store");
    if (!keepAlive)
      field("Connection", "close");
    if (answer.status != 304) {
      field("Content-Type", answer.contentType);
      field("Content-Length", std::to_string(body.size()));
    }
    head.append("\r\n");
    if (asked.head || answer.status == 304)
      body.clear();
    stream.expires_after(std::chrono::seconds(server->httpLimits.idleSeconds));
    const std::array<asio::const_buffer, 2> message{asio::buffer(head), asio::buffer(body)};
    asio::async_write(
        stream, message,
        [self = shared_from_this(), keepAlive, asked = std::move(asked), status](
            boost::system::error_code error, std::size_t n) {
          self->bytesOut += n;
          self->busy = false;
          if (!self->refused)
            self->server->log.Gather(
                self->stream.get_executor(),
                AccessLine({asked.peer.empty() ? self->peer : asked.peer, "http", asked.request,
                            status, n,
                            std::chrono::duration<double>(Clock::now() - asked.started).count()}));
          // A large body's memory goes back at once; a short one's buffer serves the next.
          if (self->body.capacity() > BODY_KEPT_BYTES)
            std::string().swap(self->body);  // assigning one would keep the buffer
          if (self->closed)
            return;
          if (error) {
            self->Close(error == beast::error::timeout ? "write timeout" : error.message(), true);
            return;
          }
          if (!keepAlive) {
            self->Drain();
            return;
          }
          self->Next();
        });
  }

  // Ends the sending side, then reads (and drops) what still comes for a moment, so that the
  // answer is read before the connection closes.
  void Drain() {
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.expires_after(DRAIN_TIME);
    buffer.clear();
    stream.async_read_some(
        buffer.prepare(std::min<std::size_t>(4096, buffer.max_size())),
        [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
          if (self->closed)
            return;
          self->drained += n;
          self->buffer.clear();
          if (error || self->drained > DRAIN_BYTES) {
            self->Close(self->requests >= self->server->limits.maxQueries
                            ? "request limit reached"
                            : "closed after the answer");
            return;
          }
          self->Drain();
        });
  }

  std::shared_ptr<State> server;
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  asio::steady_timer scanTimer;
  std::shared_ptr<std::stop_source> scanStop;  // while a search is with the pool
  bool timedOut = false;                       // the search under way ran past its bound
  std::string head;                            // the answer being written: its head, and its body
  std::string body;
  std::string refusal;
  bool refused;
  AddressCounts::Hold held;  // the connection's place in its client address's count
  Clock::time_point started;
  std::string peer;
  asio::ip::address hop;       // whom the connection comes from (or the PROXY header names)
  bool awaitingProxy = false;  // from a trusted proxy, before its PROXY header (or its absence)
  bool busy = false;
  bool closed = false;
  bool waiting = false;                   // for a request, nothing of it come
  Clock::time_point waitBegan;            // when that wait began
  std::atomic<Clock::rep> idleSince = 0;  // see IdleSince
  std::size_t requests = 0;
  std::uint64_t bytesOut = 0;
  std::size_t drained = 0;
};

}  // namespace

void HttpServer::State::Accept(tcp::acceptor& acceptor) {
  AcceptEach(
      loops.Main(), acceptor, [this] { return loops.Next(); }, [this] { return stopping.load(); },
      [this](const std::string& line) { Log(line + " (HTTP)"); },
      [this](tcp::socket socket) {
        const std::size_t served = metrics.open;
        std::string refusal;
        std::string logged;
        // A trusted proxy's connection counts under the client its PROXY header names, if any:
        // else its requests name their clients (X-Forwarded-For), whose searches are capped.
        auto [held, crowded] = perAddress.Admit(socket, limits.trustedProxies);
        if (!crowded.empty()) {
          refusal = "too many HTTP connections from " + crowded;
          logged = "refused an HTTP connection: " + std::to_string(perAddress.Most()) + " from " +
                   crowded + " served";
        } else {
          if (NearCap(served, httpLimits.maxClients))
            ShedIdle();
          if (served >= httpLimits.maxClients) {
            refusal = "too many HTTP connections";
            logged = "refused an HTTP connection: " + std::to_string(served) + " clients served";
          }
        }
        const bool refused = !refusal.empty();
        if (refused && connections.Size() - metrics.open >= MOST_REFUSING) {
          // A flood: those beyond are closed unanswered, so that it cannot use up descriptors.
          ++metrics.refused;
          boost::system::error_code ignored;
          socket.close(ignored);
          return;
        }
        if (refused) {
          Refused(logged);
        } else {
          ++metrics.accepted;
          ++metrics.open;
        }
        // A refused connection is answered 503 by a connection of its own, not counted as
        // served.
        auto connection = std::make_shared<HttpConnection>(shared_from_this(), std::move(socket),
                                                           std::move(refusal), std::move(held));
        connections.Add(connection);
        asio::post(connection->Executor(), [connection] { connection->Start(); });
      });
}

void HttpServer::State::Refused(const std::string& logged) {
  ++metrics.refused;
  asio::post(loops.Main(), [self = shared_from_this(), logged] {
    if (const auto line = self->refusals.Refused(logged, Clock::now()))
      self->Log(*line);
  });
}

void HttpServer::State::ShedIdle() {
  auto idlest = connections.ClaimIdlest(ShedAfter(httpLimits.idleSeconds));
  if (!idlest)
    return;
  asio::post(idlest->Executor(), [idlest] { idlest->Shed(); });
  if (const auto line = sheds.Refused("closed the HTTP connection idle longest for room: " +
                                          std::to_string(metrics.open) + " clients served",
                                      Clock::now()))
    Log(*line);
}

HttpServer::HttpServer(Loops& loops, Pool& pool, const Databases& databases, const Limits& limits,
                       const HttpLimits& httpLimits, ServerIdentity identity, LogLines& log,
                       const DictMetrics& dictMetrics, AddressCounts scans)
    : state(std::make_shared<State>(loops, pool, databases, limits, httpLimits, std::move(identity),
                                    log, dictMetrics, std::move(scans))) {}

HttpServer::~HttpServer() = default;

void HttpServer::Adopt(std::unique_ptr<tcp::acceptor> acceptor) {
  state->acceptors.push_back(std::move(acceptor));
}

void HttpServer::Start() {
  for (auto& acceptor : state->acceptors)
    state->Accept(*acceptor);
}

void HttpServer::Drain() {
  state->draining = true;
}

void HttpServer::Stop(std::function<void()> whenEmpty) {
  state->stopping = true;
  boost::system::error_code ignored;
  for (auto& acceptor : state->acceptors)
    acceptor->close(ignored);
  state->connections.WhenEmpty(std::move(whenEmpty));
  state->connections.Each([](HttpConnection& connection) { connection.Stop(); });
}

void HttpServer::CloseAll() {
  state->connections.Each(
      [](HttpConnection& connection) { connection.Close("cut at the stop", true); });
}

}  // namespace quillory::server
