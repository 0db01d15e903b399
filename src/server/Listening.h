// The listening sockets of both sides (DICT and HTTP): binding an address, accepting on it, and
// an endpoint as the log writes it.
//
// Threads: Bind and AcceptEach on the main loop's thread; LogLines from any.
#pragma once

#include <quillory/reader.h>

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::server {

using LogLine = std::function<void(const std::string&)>;

// The server's log: "qlserve: LINE" lines, whole, from any thread. The access lines, one per
// request or command, are gathered on each loop and written once per turn of it (a write and
// the lock per line cost a fifth of a DICT DEFINE's time: bench/RESULTS.md).
class LogLines {
 public:
  explicit LogLines(std::ostream& out) : out(out) {}
  // Writes line now, after the lines the calling thread has gathered for this log.
  void Write(std::string_view line);
  // Adds line to those the calling thread has gathered, written together by a task posted to
  // loop once it runs (after the handlers its turn has made ready). Precondition: called on
  // loop's own thread (one thread runs it), the LogLines living until loop runs out of work,
  // which it cannot do with the task outstanding: no line is lost at the stop.
  void Gather(const boost::asio::any_io_executor& loop, std::string_view line);

 private:
  void WriteGathered();  // the calling thread's lines for this log, if any, under the lock
  std::mutex mutex;
  std::ostream& out;
};

// "1.2.3.4:56", or "[::1]:56" for IPv6.
std::string EndpointText(const boost::asio::ip::tcp::endpoint& endpoint);

// Binds and listens on each address HOST:PORT resolves to, adding the acceptors to into and
// logging "listening on ADDRESS:PORT" with what after it (" (HTTP)"). Cost: a resolve.
Status Bind(boost::asio::io_context& loop, const std::string& address, const std::string& what,
            const LogLine& log, std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>>& into);

// Accepts on acceptor until stopping() or the acceptor closes, handing each socket, made on the
// executor next() gives, to take. An accept error (out of descriptors, say) is logged and
// accepting resumes 100 ms later rather than spinning. acceptor must outlive the loop's run.
void AcceptEach(boost::asio::io_context& loop, boost::asio::ip::tcp::acceptor& acceptor,
                std::function<boost::asio::any_io_executor()> next, std::function<bool()> stopping,
                LogLine log, std::function<void(boost::asio::ip::tcp::socket)> take);

// The log lines of refused connections (or of others closed for room), kept from flooding the
// log: the first is logged, then one in each INTERVAL at most, which counts those done unlogged
// since the line before ("N more DONE since the last such line").
class RefusalLog {
 public:
  static constexpr std::chrono::seconds INTERVAL{10};
  explicit RefusalLog(std::string done = "refused") : done(std::move(done)) {}

  // What to log for a refusal whose own line is `line`, or nothing when it is only counted.
  std::optional<std::string> Refused(const std::string& line,
                                     std::chrono::steady_clock::time_point now);

 private:
  std::string done;
  std::optional<std::chrono::steady_clock::time_point> last;
  std::uint64_t unlogged = 0;
};

}  // namespace quillory::server
