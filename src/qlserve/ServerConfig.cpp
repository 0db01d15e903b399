#include "qlserve/ServerConfig.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <utility>

namespace quillory::server {

namespace {

// The whole of text as a decimal count from least to most; nothing when it is not one.
template <typename Count>
std::optional<Count> ParseCount(const std::string& text, Count least = 0,
                                Count most = std::numeric_limits<Count>::max()) {
  unsigned long long parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < least || parsed > most)
    return std::nullopt;
  return static_cast<Count>(parsed);
}

// "SECONDS" with an optional decimal fraction, as milliseconds: at least 1, at most a day.
std::optional<unsigned> ParseMillis(const std::string& text) {
  double seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0.001) ||
      seconds > 86400)
    return std::nullopt;
  return static_cast<unsigned>(seconds * 1000 + 0.5);
}

// Puts parsed into field; false, field unchanged, when there is nothing to put.
template <typename T>
bool Store(const std::optional<T>& parsed, T& field) {
  if (parsed)
    field = *parsed;
  return parsed.has_value();
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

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
  if (source.name.empty())
    source.name = DatabaseNameOf(source.path);
  return source;
}

std::optional<std::string> UnaskableName(const std::string& name) {
  std::string why;
  if (name == "*" || name == "!")
    why = name == "*" ? "it means every database" : "it means the first database that answers";
  else if (name.empty())
    why = "it is empty";
  else if (std::any_of(name.begin(), name.end(), [](char c) {
             return c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           }))
    why = "it holds a blank or a control character";
  else
    return std::nullopt;
  return "the database name \"" + name + "\" cannot be asked for: " + why +
         " (give another with NAME=PATH)";
}

Status ReadConfigFile(const std::string& path, ServerConfig& config) {
  std::ifstream file(path);
  if (!file)
    return ReadError{"cannot read the configuration file " + path, 0, ErrorKind::System};
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string line;
  unsigned number = 0;
  while (std::getline(file, line)) {
    ++number;
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty())
      continue;
    const auto space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : Trim(line.substr(space));
    auto fail = [&](const std::string& what) -> Status {
      return ReadError{path + ":" + std::to_string(number) + ": " + what, 0, ErrorKind::System};
    };
    if (value.empty())
      return fail("\"" + key + "\" needs a value");
    Limits& limits = config.limits;
    bool counted = true;
    if (key == "listen" || key == "http") {
      if (!SplitHostPort(value))
        return fail(key + " needs HOST:PORT, not \"" + value + "\"");
      (key == "listen" ? config.listen : config.http).push_back(value);
    } else if (key == "http-max-clients") {
      counted = Store(ParseCount<std::size_t>(value, 1), config.httpLimits.maxClients);
    } else if (key == "http-idle-timeout") {
      counted = Store(ParseCount<unsigned>(value, 1), config.httpLimits.idleSeconds);
    } else if (key == "http-request-timeout") {
      counted = Store(ParseCount<unsigned>(value, 1), config.httpLimits.requestSeconds);
    } else if (key == "database") {
      config.databases.push_back(DatabaseArgument(value, folder));
      if (auto why = UnaskableName(config.databases.back().name))
        return fail(*why);
    } else if (key == "languages" || key == "database-languages") {
      std::string list = value;
      std::string name;
      if (key == "database-languages") {
        const auto blank = value.find_first_of(" \t");
        if (blank == std::string::npos)
          return fail("database-languages needs NAME LIST");
        name = value.substr(0, blank);
        list = Trim(value.substr(blank));
      }
      auto named = search::LanguagesNamed(list);
      if (!named)
        return fail(named.Error().message);
      if (name.empty())
        config.languages = std::move(named).Value();
      else
        config.databaseLanguages.emplace_back(name, std::move(named).Value());
    } else if (key == "max-clients") {
      counted = Store(ParseCount<std::size_t>(value, 1), limits.maxClients);
    } else if (key == "idle-timeout") {
      counted = Store(ParseCount<unsigned>(value, 1), limits.idleSeconds);
    } else if (key == "session-timeout") {
      counted = Store(ParseCount<unsigned>(value, 1), limits.sessionSeconds);
    } else if (key == "max-queries") {
      counted = Store(ParseCount<std::size_t>(value, 1), limits.maxQueries);
    } else if (key == "max-matches") {
      counted = Store(ParseCount<std::size_t>(value, 1), limits.maxMatches);
    } else if (key == "max-definitions") {
      counted = Store(ParseCount<std::size_t>(value, 1), limits.maxDefinitions);
    } else if (key == "threads") {
      counted = Store(ParseCount<unsigned>(value, 1, 1024), limits.threads);
    } else if (key == "scan-threads") {
      counted = Store(ParseCount<unsigned>(value, 1, 64), limits.scanThreads);
    } else if (key == "table-memory") {
      counted = Store(ParseCount<std::size_t>(value, 1, std::size_t{1} << 24), limits.tableMiB);
    } else if (key == "scan-timeout") {
      counted = Store(ParseMillis(value), limits.scanMillis);
    } else {
      return fail("unknown key \"" + key + "\"");
    }
    if (!counted)
      return fail(key + " needs a count above 0, not \"" + value + "\"");
  }
  return {};
}

Status ApplyLanguages(ServerConfig& config) {
  for (const auto& [name, languages] : config.databaseLanguages) {
    bool named = false;
    for (DatabaseSource& source : config.databases) {
      if (source.name == name) {
        source.languages = languages;
        named = true;
      }
    }
    if (!named)
      return ReadError{"database-languages: no database \"" + name + "\"", 0, ErrorKind::System};
  }
  if (config.languages) {
    for (DatabaseSource& source : config.databases)
      if (!source.languages)
        source.languages = config.languages;
  }
  return {};
}

}  // namespace quillory::server
