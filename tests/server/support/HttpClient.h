// A plain HTTP/1.1 client over loopback for the tests: requests written as raw bytes (so a test
// can send anything, a byte at a time if it likes), answers read with Beast's parser, every
// wait bounded.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "server/support/ServerHarness.h"

namespace quillory::server::testing {

struct HttpReply {
  int status = 0;  // 0: no whole answer came (the connection ended, or 5 s passed)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // as sent (gzip'd if it was)
  bool keepAlive = false;
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

class HttpClient {
 public:
  // From the loopback address `from`, as DictClient.
  explicit HttpClient(unsigned short port, const char* from = "127.0.0.1")
      : connection(port, from) {}
  bool Connected() const { return connection.Connected(); }
  void Send(std::string_view bytes) { connection.Send(bytes); }
  // Reads one answer; head: to a HEAD request (no body follows whatever the length says).
  HttpReply Read(bool head = false);
  // Sends "METHOD target" with Host and the extra header lines (each CRLF ended), reads the
  // answer.
  HttpReply Request(const std::string& method, const std::string& target,
                    const std::string& extra = "");
  HttpReply Get(const std::string& target, const std::string& extra = "") {
    return Request("GET", target, extra);
  }
  // Whether the server closes the connection within timeout (what it sends is dropped).
  bool ClosedWithin(std::chrono::milliseconds timeout);

 private:
  DictClient connection;  // the socket: the DICT tests' loopback connection
  std::string pending;    // bytes read past the last answer (pipelining)
};

// A request target's query value, percent-encoded (every byte outside A-Z a-z 0-9 -._~).
std::string Encoded(std::string_view text);

// The bytes of a gzip stream, or "" if they are not one.
std::string Gunzip(std::string_view packed);

}  // namespace quillory::server::testing
