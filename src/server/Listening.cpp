/*
 * Opens the listening sockets, runs the accept loop and writes the log both report to. Bind turns
 * an address into acceptors; AcceptEach then keeps one accept outstanding on an acceptor by
 * calling itself again from its own completion handler. Log lines take one of two ways: written at
 * once under a mutex, or gathered in a buffer of the calling thread that a posted task writes out
 * later. That buffer is shared by the LogLines objects used on a thread, so each checks that it is
 * the owner before touching the lines. RefusalLog only decides what to log, with the time passed
 * in.
 */
#include "server/Listening.h"

#include <chrono>
#include <sstream>

#include "server/ServerLimits.h"

namespace quillory::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string EndpointText(const tcp::endpoint& endpoint) {
  std::ostringstream text;
  if (endpoint.address().is_v6())
    text << '[' << endpoint.address().to_string() << "]:" << endpoint.port();
  else
    text << endpoint.address().to_string() << ':' << endpoint.port();
  return text.str();
}

// Stops at the first endpoint that fails, so one bad entry fails the whole address; acceptors made
// for earlier entries stay in into.
Status Bind(asio::io_context& loop, const std::string& address, const std::string& what,
            const LogLine& log, std::vector<std::unique_ptr<tcp::acceptor>>& into) {
  auto fail = [](const std::string& text) -> Status {
    return ReadError{text, 0, ErrorKind::System};
  };
  const std::optional<HostPort> split = SplitHostPort(address);
  if (!split)
    return fail("cannot listen on \"" + address + "\": give HOST:PORT");
  tcp::resolver resolver(loop);
  boost::system::error_code error;
  const auto found =
      resolver.resolve(split->host, std::to_string(split->port),
                       tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error)
    return fail("cannot listen on " + address + ": " + error.message());
  for (const auto& entry : found) {
    auto acceptor = std::make_unique<tcp::acceptor>(loop);
    const tcp::endpoint endpoint = entry.endpoint();
    // Each step below runs only while error is clear, so the message at the end tells of the first
    // failure.
    acceptor->open(endpoint.protocol(), error);
    if (!error)
      acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    // Without this an IPv6 wildcard socket may take the IPv4 port too, and binding the IPv4 entry
    // of the same name would then fail.
    if (!error && endpoint.address().is_v6())
      acceptor->set_option(asio::ip::v6_only(true), error);
    if (!error)
      acceptor->bind(endpoint, error);
    if (!error)
      acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error)
      return fail("cannot listen on " + EndpointText(endpoint) + ": " + error.message());
    log("listening on " + EndpointText(acceptor->local_endpoint(error)) + what);
    into.push_back(std::move(acceptor));
  }
  return {};
}

namespace {

// The lines a thread has gathered and not written yet, and the log they are for.
struct Gathered {
  LogLines* owner = nullptr;  // null while none wait
  std::string lines;
};
thread_local Gathered gathered;

void AppendLine(std::string& lines, std::string_view line) {
  lines.append("qlserve: ").append(line).append(1, '\n');
}

}  // namespace

void LogLines::WriteGathered() {
  // A posted task can find nothing to do: Write, or another log's Gather, may have written its
  // lines already.
  if (gathered.owner != this || gathered.lines.empty())
    return;
  {
    // The lock guards only the stream; the gathered lines belong to this thread.
    std::lock_guard lock(mutex);
    out.write(gathered.lines.data(), static_cast<std::streamsize>(gathered.lines.size()));
    out.flush();
  }
  gathered.lines.clear();
  gathered.owner = nullptr;
}

void LogLines::Write(std::string_view line) {
  if (gathered.owner == this) {  // after what this thread gathered, in one write with it
    AppendLine(gathered.lines, line);
    WriteGathered();
    return;
  }
  std::string whole;
  AppendLine(whole, line);
  std::lock_guard lock(mutex);
  out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  out.flush();
}

void LogLines::Gather(const asio::any_io_executor& loop, std::string_view line) {
  if (gathered.owner != this) {
    if (gathered.owner != nullptr)  // another server's lines on this thread: theirs first
      gathered.owner->WriteGathered();
    gathered.owner = this;
  }
  // Only the line that starts a batch posts a task: three lines gathered in one turn make one task
  // and one write.
  const bool first = gathered.lines.empty();
  AppendLine(gathered.lines, line);
  if (first)
    asio::post(loop, [this] { WriteGathered(); });
}

void AcceptEach(asio::io_context& loop, tcp::acceptor& acceptor,
                std::function<asio::any_io_executor()> next, std::function<bool()> stopping,
                LogLine log, std::function<void(tcp::socket)> take) {
  // next is copied, not moved, into the handler: next() is an argument of the same call, and
  // arguments are evaluated in no fixed order.
  acceptor.async_accept(next(), [&loop, &acceptor, next, stopping = std::move(stopping),
                                 log = std::move(log), take = std::move(take)](
                                    boost::system::error_code error, tcp::socket socket) mutable {
    // A socket accepted while stopping is closed here as it goes out of scope.
    if (stopping() || error == asio::error::operation_aborted)
      return;
    if (error) {
      log("cannot accept: " + error.message());
      // The handler holds the timer by shared_ptr, since destroying it would cancel the wait.
      auto pause = std::make_shared<asio::steady_timer>(loop, std::chrono::milliseconds(100));
      pause->async_wait([&loop, &acceptor, next = std::move(next), stopping = std::move(stopping),
                         log = std::move(log), take = std::move(take),
                         pause](boost::system::error_code) mutable {
        if (!stopping())
          AcceptEach(loop, acceptor, std::move(next), std::move(stopping), std::move(log),
                     std::move(take));
      });
      return;
    }
    take(std::move(socket));
    AcceptEach(loop, acceptor, std::move(next), std::move(stopping), std::move(log),
               std::move(take));
  });
}

std::optional<std::string> RefusalLog::Refused(const std::string& line,
                                               std::chrono::steady_clock::time_point now) {
  // Refusals at 0, 3, 7 and 12 s: the first is logged, the next two are counted, and the last
  // gives its line with "; 2 more refused since the last such line". Counted ones leave last
  // alone, so a steady stream still gets a line per INTERVAL.
  if (last && now - *last < INTERVAL) {
    ++unlogged;
    return std::nullopt;
  }
  last = now;
  const std::uint64_t more = std::exchange(unlogged, 0);
  if (more == 0) {
    return line;
  }
  return line + "; " + std::to_string(more) + " more " + done + " since the last such line";
}

}  // namespace quillory::server
