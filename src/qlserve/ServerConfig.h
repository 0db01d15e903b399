// What a server is told: where to listen, which dictionaries to offer and its limits, from the
// command line and a configuration file. SIGHUP applies the databases alone; every other
// setting takes a restart (RestartSettingsChanged tells which of them a new file changes).
//
// The configuration file is lines of "key value", blank lines and "#" comments:
//   listen HOST:PORT          (again for more; [ADDRESS]:PORT for IPv6)
//   database [NAME=]PATH      (a relative PATH is taken from the file's folder)
//   max-clients N             connections served at once; one more is answered 420, and near
//                             it the one idle longest is closed with a 421 (2000)
//   max-clients-per-address N the same for one client address (32)
//   max-scans-per-address N   commands and HTTP requests of one client address with the pool at
//                             once, over both sides; one more is answered 420 (429 over HTTP)
//                             (0: half of scan-threads, at least 4)
//   idle-timeout SECONDS      a connection that sends no whole line while waiting for one, or
//                             whose reply makes no headway, this long is closed (300)
//   session-timeout SECONDS   a connection is closed after this long whatever it does (3600)
//   max-queries N             commands per connection, after which it is closed (10000)
//   max-matches N             headwords at most in one MATCH answer (1000)
//   max-definitions N         definitions at most in one DEFINE answer (100)
//   threads N                 event loops, one thread each (the processors the process may run
//                             on: its CPU affinity)
//   scan-threads N            threads that answer the commands, off the network loops (as many
//                             as threads)
//   scan-timeout SECONDS      a command's search is stopped after this long, and answered 420
//                             (422 over HTTP); a decimal fraction allowed (10)
//   table-memory MIB          the headword tables the scanning strategies make, kept or being
//                             made or read, over all databases; least recently used dropped
//                             first (256)
//   http HOST:PORT            answer HTTP there too (again for more; docs/http.md); off if none
//   http-max-clients N        HTTP connections served at once, beside the DICT ones (2000)
//   http-max-clients-per-address N
//                             the same for one client address (64)
//   http-idle-timeout SECONDS an HTTP connection idle between requests is closed (60)
//   http-request-timeout SECONDS
//                             a request must arrive whole this long after its first byte (10)
//   languages LIST            the hunspell languages whose base forms lookups try, for every
//                             database without its own (names by commas, or none; default
//                             the locale's language, else en_US, where installed)
//   database-languages NAME LIST
//                             the same for the database NAME alone
//   drain-seconds SECONDS     after SIGTERM, how long /readyz answers 503 while everything is
//                             served as before, then the stop (5; 0: none)
//   file-check SECONDS        how long a dictionary's open file is served before it is
//                             looked at again for a replacement (1; a decimal fraction
//                             allowed; 0: on every command and request)
//   trusted-proxies ADDRESS[/BITS]...
//                             proxies whose PROXY header or X-Forwarded-For names the client
//                             (again for more; none)
#pragma once

#include <quillory/reader.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/Databases.h"
#include "server/ServerLimits.h"

namespace quillory::server {

struct ServerConfig {
  std::vector<std::string> listen;          // HOST:PORT each; empty: see ServesDict
  std::vector<std::string> http;            // HOST:PORT each; empty: no HTTP
  std::vector<std::string> trustedProxies;  // as written, each in limits.trustedProxies too
  std::vector<DatabaseSource> databases;
  Limits limits;
  HttpLimits httpLimits;
  // languages, and database-languages by database name; put into the databases by
  // ApplyLanguages.
  std::optional<std::vector<std::string>> languages;
  std::vector<std::pair<std::string, std::vector<std::string>>> databaseLanguages;
};

// Gives each database its languages: its own, else config.languages. A database-languages
// naming no database is an error.
Status ApplyLanguages(ServerConfig& config);

// "[NAME=]PATH" as a database; a relative path is taken from folder (when not empty).
DatabaseSource DatabaseArgument(const std::string& argument, const std::string& folder);

// Why clients could not ask for a database of this name, or nothing: "*" and "!" mean several
// databases, and a DICT command's words end at blanks. The message names it and says so.
std::optional<std::string> UnaskableName(const std::string& name);

// Reads the configuration file at path into config (adding to its lists). A file that cannot
// be read is an error; so is every line with an unknown key or a value that is not a count or
// an address, each named in the error's message ("FILE:LINE: why", one a line).
Status ReadConfigFile(const std::string& path, ServerConfig& config);

// The keys of the settings that only a restart applies (all but "database") whose values
// differ between running and fresh, in the order qlserve(1) lists them.
std::vector<std::string> RestartSettingsChanged(const ServerConfig& running,
                                                const ServerConfig& fresh);

// Whether config serves DICT: it names a DICT address, or systemd passed sockets (which are
// DICT's), or it names no address of either kind (DEFAULT_LISTEN then). An HTTP address alone
// serves HTTP alone.
bool ServesDict(const ServerConfig& config, bool socketsPassed);

}  // namespace quillory::server
