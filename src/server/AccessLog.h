// The access log: one line on standard error per HTTP request and per DICT command answered,
// in one format (qlserve(1), LOG):
//   qlserve: access TIME PEER SIDE "REQUEST" STATUS BYTES SECONDS
// TIME in UTC to the millisecond (2027-01-04T17:10:00.123Z), PEER the client's ADDRESS:PORT
// (the one a trusted proxy names, when it names one), SIDE "dict" or "http", REQUEST what was
// asked without the words looked up (DescribeCommand; for HTTP the method and the path, no
// query), STATUS the reply's first status code (HTTP's status), BYTES those sent for it, SECONDS
// from its turn to its reply written. REQUEST's `"`, `\` and bytes below 0x20 or from 0x7f are
// written \xHH, so that a line is always one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillory::server {

struct Access {
  std::string_view peer;
  const char* side;  // "dict" or "http"
  std::string_view request;
  unsigned status = 0;
  std::uint64_t bytes = 0;
  double seconds = 0;
};

// The line for access, without "qlserve: " and the line feed. Cost linear in its fields.
std::string AccessLine(const Access& access);

// What a DICT command line asks, for the log and the metrics: command is its command word in
// upper case (DEFINE, MATCH, SHOW, CLIENT, STATUS, HELP, QUIT, OPTION, AUTH, SASLAUTH), or
// "other"; summary adds DEFINE's and MATCH's database, MATCH's strategy, SHOW's subject and
// SHOW INFO's database (each at most 64 bytes), never a word looked up nor CLIENT's text.
struct CommandAsked {
  std::string command;
  std::string summary;
};
CommandAsked DescribeCommand(std::string_view line);

}  // namespace quillory::server
