// One connection's side of the DICT protocol (RFC 2229), without the network: command lines in,
// replies out. The server runs Answer on its scan threads, one command of a connection at a
// time and in the order they came, and writes each reply with one write; a reply too large to
// build whole (a DEFINE of definitions of many megabytes) comes with the rest as a ReplyStream,
// whose parts the server has made as the client takes the ones before.
//
// Answers: DEFINE and MATCH over one database, "*" (all, in SHOW DB order) or "!" (the first
// that has an answer); SHOW DB/DATABASES, STRAT/STRATEGIES, INFO, SERVER; CLIENT, STATUS, HELP,
// QUIT, OPTION MIME; AUTH and SASLAUTH are 502 (not offered). A DEFINE finds a word by the
// search library's lookup (as given, trimmed, case folded, accents left out), every homograph in
// dictionary order. A database whose file cannot be read is answered 420 with the reason, and
// reopened on the next command. A search stopped by the caller's stop_token is answered by
// Stopped, with the cause the server gives.
//
// Lifetimes: databases and limits must outlive the ProtocolSession; a ReplyStream holds what it
// reads (the dictionaries it streams from) and may outlive both. Not for several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/Databases.h"
#include "server/ServerLimits.h"

namespace quillory::server {

// The server's name in replies: its host name and version.
struct ServerIdentity {
  std::string host;
  std::string version;
};

// The size a streamed reply is handed over in (each part may pass it by one piece's text).
inline constexpr std::size_t STREAM_PART_BYTES = 64 * 1024;
// A reply is built whole up to this size; past it, the rest is streamed: so a client costs
// two parts at most, the one written and the one made.
inline constexpr std::size_t REPLY_BUFFER_BYTES = STREAM_PART_BYTES;

// The rest of a reply too large to build whole, made a part at a time as the client takes
// the parts before. Memory: one part and a piece of the reader's decoding, whatever the
// definitions' lengths; the server holds at most the part being written beside it.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // Appends the next part (about STREAM_PART_BYTES, passed by at most one piece's text) to
  // part; false when it is the last. Called one call at a time (on any thread), never after
  // false. Cost: decoding about one part's bytes from the file.
  virtual bool Next(std::string& part) = 0;
};

struct Reply {
  Reply() = default;
  explicit Reply(std::string text, bool close = false) : text(std::move(text)), close(close) {}
  std::string text;    // the reply, CRLF ended; its start when rest is set
  bool close = false;  // the connection ends once it is written (QUIT, query cap)
  // The command's search was stopped (its stop_token); the server answers Stopped instead.
  bool stopped = false;
  std::unique_ptr<ReplyStream> rest;  // the remainder of the reply, after text
};

// Why a command was stopped.
enum class StopCause {
  TimeBound,     // it ran past limits.scanMillis
  ShuttingDown,  // SIGTERM or SIGINT
};

class ProtocolSession {
 public:
  ProtocolSession(const Databases& databases, const Limits& limits, ServerIdentity identity,
                  std::string messageId);

  // The 220 greeting with the capabilities and this connection's msg-id.
  std::string Banner() const;

  // The reply to line (without its CRLF). Cost: a SHOW or a DEFINE of one word is a few
  // lookups per database; a MATCH with a scanning strategy reads every headword of each
  // database it names; the reply holds at most limits.maxDefinitions definitions or
  // limits.maxMatches headwords. Memory: at most about REPLY_BUFFER_BYTES of definitions, the
  // rest left to the reply's stream. A stop requested on stop ends the search within
  // milliseconds, and the reply is marked stopped.
  Reply Answer(std::string_view line, std::stop_token stop = {});
  // The reply to a line longer than COMMAND_LINE_BYTES (which is not run).
  Reply AnswerOverlong();
  // The reply to a command stopped for cause (420 past the time bound, 421 at a stop).
  Reply Stopped(StopCause cause) const;

  // Counts for the log line.
  std::size_t Commands() const { return commands; }
  const std::string& ClientText() const { return client; }

 private:
  Reply Define(const std::vector<std::string>& words, const std::stop_token& stop);
  Reply Match(const std::vector<std::string>& words, const std::stop_token& stop);
  Reply Show(const std::vector<std::string>& words);
  Reply ShowDatabases();
  Reply ShowInfo(const std::string& name);

  const Databases& databases;
  const Limits& limits;
  ServerIdentity identity;
  std::string messageId;
  bool mime = false;
  std::string client;
  std::size_t commands = 0;
  std::size_t defines = 0;
  std::size_t matches = 0;
};

}  // namespace quillory::server
