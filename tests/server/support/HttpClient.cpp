/*
 * Reads HTTP answers off a loopback connection and decodes what they carry. Request writes a head
 * and hands over to Read, which feeds received bytes to a Beast parser until one message is whole.
 * Bytes past that message stay in pending, so answers to pipelined requests come out of successive
 * Read calls in order. The reply is filled only after the parser is done, so its status is still 0
 * on the early returns.
 */
#include "server/support/HttpClient.h"

#include <zlib.h>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <utility>

namespace quillory::server::testing {

namespace http = boost::beast::http;

HttpReply HttpClient::Read(bool head) {
  http::response_parser<http::string_body> parser;
  // 64 MiB, above the 8 MiB at which Beast's parser refuses a response by default.
  parser.body_limit(64 << 20);
  parser.skip(head);
  HttpReply reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // One put may stop after the header with the body still in pending, hence the loop. On
    // need_more the unused bytes stay and the next ones are appended behind them.
    while (!pending.empty() && !parser.is_done()) {
      boost::system::error_code error;
      const std::size_t used = parser.put(boost::asio::buffer(pending), error);
      pending.erase(0, used);
      if (error == http::error::need_more)
        break;
      if (error)
        return reply;
    }
    if (parser.is_done())
      break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return reply;
    std::string more = connection.ReadSome(left);
    if (more.empty()) {
      // An empty read means either a timeout or the end of the connection; only the end can
      // complete a body sent without a length.
      if (connection.Ended()) {
        boost::system::error_code error;
        parser.put_eof(error);  // an answer that ends with the connection
        if (!error && parser.is_done())
          break;
      }
      return reply;
    }
    pending += more;
  }
  auto message = parser.release();
  reply.status = static_cast<int>(message.result_int());
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A header sent twice keeps its last value.
    reply.headers[name] = std::string(field.value());
  }
  reply.body = std::move(message.body());
  reply.keepAlive = message.keep_alive();
  return reply;
}

HttpReply HttpClient::Request(const std::string& method, const std::string& target,
                              const std::string& extra) {
  Send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
  return Read(method == "HEAD");
}

bool HttpClient::ClosedWithin(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!connection.Ended()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    // ReadSome returns as soon as bytes come, so the time left is worked out anew each round.
    connection.ReadSome(left);
  }
  return true;
}

std::string Encoded(std::string_view text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      // "/" is 0x2F: 2 and 15 give "%2F". The unsigned byte keeps the index within 0 to 15 for
      // bytes from 0x80 up.
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    }
  }
  return out;
}

std::string Gunzip(std::string_view packed) {
  z_stream stream{};
  // 15 is the largest window; adding 16 makes zlib accept only the gzip wrapper.
  if (inflateInit2(&stream, 15 + 16) != Z_OK)
    return "";
  std::string out;
  char chunk[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  // Input cut short ends the loop with Z_BUF_ERROR, so a partial result is dropped.
  return status == Z_STREAM_END ? out : "";
}

}  // namespace quillory::server::testing
