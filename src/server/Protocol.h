// One connection's side of the DICT protocol (RFC 2229), without the network: command lines in,
// whole replies out. The server runs Answer on its scan threads, one command of a connection at
// a time and in the order they came, and writes each reply with one write.
//
// Answers: DEFINE and MATCH over one database, "*" (all, in SHOW DB order) or "!" (the first
// that has an answer); SHOW DB/DATABASES, STRAT/STRATEGIES, INFO, SERVER; CLIENT, STATUS, HELP,
// QUIT, OPTION MIME; AUTH and SASLAUTH are 502 (not offered). A DEFINE finds a word by the
// search library's lookup (as given, trimmed, case folded, accents left out), every homograph in
// dictionary order. A database whose file cannot be read is answered 420 with the reason, and
// reopened on the next command.
//
// Lifetimes: databases and limits must outlive the ProtocolSession. Not for several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/Databases.h"
#include "server/ServerConfig.h"

namespace quillory::server {

// The server's name in replies: its host name and version.
struct ServerIdentity {
  std::string host;
  std::string version;
};

struct Reply {
  std::string text;    // the whole reply, CRLF ended
  bool close = false;  // the connection ends once it is written (QUIT, query cap)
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
  // limits.maxMatches headwords.
  Reply Answer(std::string_view line);
  // The reply to a line longer than COMMAND_LINE_BYTES (which is not run).
  Reply AnswerOverlong();

  // Counts for the log line.
  std::size_t Commands() const { return commands; }
  std::size_t Defines() const { return defines; }
  std::size_t Matches() const { return matches; }
  const std::string& ClientText() const { return client; }

 private:
  Reply Define(const std::vector<std::string>& words);
  Reply Match(const std::vector<std::string>& words);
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
