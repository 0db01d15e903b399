/*
 * Reads the server's configuration file, one "key value" setting per line, into a ServerConfig.
 * ReadConfigFile strips comments and blanks from each line, splits it at the first space or tab
 * and hands the value to the parser its key calls for. The number parsers accept a text only when
 * all of it is consumed, so trailing characters make a setting fail. Reading ends at the first bad
 * line, with an error that names the file and the line number.
 */
#include "server/ServerConfig.h"

#include <charconv>
#include <fstream>
#include <limits>

namespace quillory::server {

namespace {

// Parses as unsigned long long first, then checks the range of Count, so 65536 for an unsigned
// short is refused instead of wrapping to 0. A sign, a leading blank or an empty text fails too,
// and value is then left as it was. Zero passes; callers that need more check it themselves.
template <typename Count>
bool ParseCount(const std::string& text, Count& value) {
  unsigned long long parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() ||
      parsed > std::numeric_limits<Count>::max())
    return false;
  value = static_cast<Count>(parsed);
  return true;
}

// "SECONDS" with an optional decimal fraction, as milliseconds: at least 1, at most a day.
bool ParseMillis(const std::string& text, unsigned& millis) {
  double seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Written as !(seconds >= 0.001) so that a NaN, which from_chars can parse, is refused as well.
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0.001) ||
      seconds > 86400)
    return false;
  // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0126 gives 13.1, so 13.
  millis = static_cast<unsigned>(seconds * 1000 + 0.5);
  return true;
}

// Dropping '\r' lets files with CRLF line ends read the same as others.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// Takes NAME=PATH or a bare PATH. With folder "/etc/q", "wn=d/wn" gives the name "wn" and the path
// "/etc/q/d/wn", while "/a=b/wn" is all path because its first '/' comes before the '='. With no
// '/' at all, find returns npos, which is greater than any position, so the name still counts.
DatabaseSource DatabaseArgument(const std::string& argument, const std::string& folder) {
  DatabaseSource source;
  const auto equals = argument.find('=');
  // A '=' inside a path's folders is not a name's end.
  if (equals != std::string::npos && argument.find('/') > equals && equals > 0) {
    source.name = argument.substr(0, equals);
    source.path = argument.substr(equals + 1);
  } else {
    source.path = argument;
  }
  if (!folder.empty() && !source.path.empty() && source.path.front() != '/')
    source.path = folder + "/" + source.path;
  // Covers a bare path; the name is derived after the folder is joined on.
  if (source.name.empty())
    source.name = DatabaseNameOf(source.path);
  return source;
}

// Settings go into config as they are read, so after an error it holds those of the earlier lines.
// Repeated listen, http and database lines add up; for the other keys the last one wins.
Result<bool> ReadConfigFile(const std::string& path, ServerConfig& config) {
  std::ifstream file(path);
  if (!file)
    return ReadError{"cannot read the configuration file " + path, 0, ErrorKind::System};
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string line;
  unsigned number = 0;
  while (std::getline(file, line)) {
    ++number;
    // A '#' starts a comment anywhere in the line, so no value can contain one.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty())
      continue;
    const auto space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : Trim(line.substr(space));
    auto fail = [&](const std::string& what) -> Result<bool> {
      return ReadError{path + ":" + std::to_string(number) + ": " + what, 0, ErrorKind::System};
    };
    if (value.empty())
      return fail("\"" + key + "\" needs a value");
    Limits& limits = config.limits;
    // Stays true for the keys that hold no number, so they pass the check after the chain.
    bool counted = true;
    if (key == "listen" || key == "http") {
      // The split parts only prove that the value is well formed; the text itself is what gets
      // stored.
      std::string host;
      unsigned short port = 0;
      if (!SplitHostPort(value, host, port))
        return fail(key + " needs HOST:PORT, not \"" + value + "\"");
      (key == "listen" ? config.listen : config.http).push_back(value);
    } else if (key == "http-max-clients") {
      counted = ParseCount(value, config.httpLimits.maxClients) && config.httpLimits.maxClients > 0;
    } else if (key == "http-idle-timeout") {
      counted =
          ParseCount(value, config.httpLimits.idleSeconds) && config.httpLimits.idleSeconds > 0;
    } else if (key == "http-request-timeout") {
      counted = ParseCount(value, config.httpLimits.requestSeconds) &&
                config.httpLimits.requestSeconds > 0;
    } else if (key == "database") {
      config.databases.push_back(DatabaseArgument(value, folder));
    } else if (key == "max-clients") {
      counted = ParseCount(value, limits.maxClients) && limits.maxClients > 0;
    } else if (key == "idle-timeout") {
      counted = ParseCount(value, limits.idleSeconds) && limits.idleSeconds > 0;
    } else if (key == "session-timeout") {
      counted = ParseCount(value, limits.sessionSeconds) && limits.sessionSeconds > 0;
    } else if (key == "max-queries") {
      counted = ParseCount(value, limits.maxQueries) && limits.maxQueries > 0;
    } else if (key == "max-matches") {
      counted = ParseCount(value, limits.maxMatches) && limits.maxMatches > 0;
    } else if (key == "max-definitions") {
      counted = ParseCount(value, limits.maxDefinitions) && limits.maxDefinitions > 0;
    } else if (key == "threads") {
      counted = ParseCount(value, limits.threads) && limits.threads > 0 && limits.threads <= 1024;
    } else if (key == "scan-threads") {
      counted = ParseCount(value, limits.scanThreads) && limits.scanThreads > 0 &&
                limits.scanThreads <= 64;
    } else if (key == "scan-timeout") {
      counted = ParseMillis(value, limits.scanMillis);
    } else {
      return fail("unknown key \"" + key + "\"");
    }
    if (!counted)
      return fail(key + " needs a count above 0, not \"" + value + "\"");
  }
  return true;
}

// An IPv6 address needs brackets: "[::1]:2628" gives "::1" and 2628, whereas a bare "::1:2628" has
// several colons and is refused as ambiguous. Port 0 is accepted, an empty host is not. host may
// be overwritten even when the result is false.
bool SplitHostPort(const std::string& text, std::string& host, unsigned short& port) {
  std::string portText;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos)
      return false;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || text.find(':') != colon)
      return false;
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  return !host.empty() && ParseCount(portText, port);
}

}  // namespace quillory::server
