#include "qlserve/ServerConfig.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <type_traits>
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

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const auto& name : names)
    all += (all.empty() ? "" : ",") + name;
  return all;
}

// A setting a restart applies: how its value is read into a configuration, and shown from
// one to tell a change.
struct Setting {
  const char* key;
  const char* wants;  // what the value must be, for the error
  std::function<bool(const std::string&, ServerConfig&)> parse;
  std::function<std::string(const ServerConfig&)> show;
  // Why value was refused, where "KEY needs WANTS" would say too little; may be empty.
  std::function<std::string(const std::string& value)> refusal = {};
};

// A count from least to most; field(config) gives the member it goes into.
template <typename Field>
Setting CountSetting(const char* key, Field field,
                     unsigned long long most = std::numeric_limits<unsigned long long>::max(),
                     unsigned long long least = 1) {
  return {key, least == 0 ? "a count" : "a count above 0",
          [field, most, least](const std::string& value, ServerConfig& config) {
            auto& count = field(config);
            using Count = std::remove_reference_t<decltype(count)>;
            const auto top = std::min<unsigned long long>(most, std::numeric_limits<Count>::max());
            return Store(
                ParseCount<Count>(value, static_cast<Count>(least), static_cast<Count>(top)),
                count);
          },
          [field](const ServerConfig& config) { return std::to_string(field(config)); }};
}

// HOST:PORT, added to the list field(config) gives.
template <typename Field>
Setting AddressSetting(const char* key, Field field) {
  return {key, "HOST:PORT",
          [field](const std::string& value, ServerConfig& config) {
            if (!SplitHostPort(value))
              return false;
            field(config).push_back(value);
            return true;
          },
          [field](const ServerConfig& config) {
            std::string all;
            for (const auto& address : field(config))
              all += address + " ";
            return all;
          }};
}

// Every key but "database", in qlserve(1)'s order.
const std::vector<Setting> SETTINGS = {
    AddressSetting(
        "listen", [](auto& c) -> auto& { return c.listen; }),
    CountSetting(
        "max-clients", [](auto& c) -> auto& { return c.limits.maxClients; }),
    CountSetting(
        "idle-timeout", [](auto& c) -> auto& { return c.limits.idleSeconds; }),
    CountSetting(
        "session-timeout", [](auto& c) -> auto& { return c.limits.sessionSeconds; }),
    CountSetting(
        "max-queries", [](auto& c) -> auto& { return c.limits.maxQueries; }),
    CountSetting(
        "max-matches", [](auto& c) -> auto& { return c.limits.maxMatches; }),
    CountSetting(
        "max-definitions", [](auto& c) -> auto& { return c.limits.maxDefinitions; }),
    CountSetting(
        "threads", [](auto& c) -> auto& { return c.limits.threads; }, 1024),
    CountSetting(
        "scan-threads", [](auto& c) -> auto& { return c.limits.scanThreads; }, 64),
    CountSetting(
        "table-memory", [](auto& c) -> auto& { return c.limits.tableMiB; }, std::size_t{1} << 24),
    AddressSetting(
        "http", [](auto& c) -> auto& { return c.http; }),
    CountSetting(
        "http-max-clients", [](auto& c) -> auto& { return c.httpLimits.maxClients; }),
    CountSetting(
        "http-idle-timeout", [](auto& c) -> auto& { return c.httpLimits.idleSeconds; }),
    CountSetting(
        "http-request-timeout", [](auto& c) -> auto& { return c.httpLimits.requestSeconds; }),
    CountSetting(
        "drain-seconds", [](auto& c) -> auto& { return c.limits.drainSeconds; }, 3600, 0),
    {"trusted-proxies", "ADDRESS or ADDRESS/BITS, each",
     [](const std::string& value, ServerConfig& config) {
       std::istringstream words(value);
       std::string word;
       while (words >> word) {
         if (!config.limits.trustedProxies.Add(word))
           return false;
         config.trustedProxies.push_back(word);
       }
       return true;
     },
     [](const ServerConfig& config) {
       std::string all;
       for (const auto& proxy : config.trustedProxies)
         all += proxy + " ";
       return all;
     }},
    {"languages", "hunspell language names by commas, or none, each installed",
     [](const std::string& value, ServerConfig& config) {
       auto named = search::LanguagesNamed(value);
       if (!named)
         return false;
       config.languages = std::move(named).Value();
       return true;
     },
     [](const ServerConfig& config) { return config.languages ? Joined(*config.languages) : ""; },
     [](const std::string& value) { return search::LanguagesNamed(value).Error().message; }},
    {"database-languages", "NAME and a list of installed hunspell languages",
     [](const std::string& value, ServerConfig& config) {
       const auto blank = value.find_first_of(" \t");
       if (blank == std::string::npos)
         return false;
       auto named = search::LanguagesNamed(Trim(value.substr(blank)));
       if (!named)
         return false;
       config.databaseLanguages.emplace_back(value.substr(0, blank), std::move(named).Value());
       return true;
     },
     [](const ServerConfig& config) {
       std::string all;
       for (const auto& [name, languages] : config.databaseLanguages)
         all += name + "=" + Joined(languages) + " ";
       return all;
     },
     [](const std::string& value) -> std::string {
       const auto blank = value.find_first_of(" \t");
       if (blank == std::string::npos)
         return "database-languages needs NAME LIST";
       return search::LanguagesNamed(Trim(value.substr(blank))).Error().message;
     }},
    {"file-check", "seconds from 0 to 86400",
     [](const std::string& value, ServerConfig& config) {
       unsigned millis = 0;
       if (value != "0" && !Store(ParseMillis(value), millis))
         return false;
       config.limits.fileCheck = std::chrono::milliseconds(millis);
       return true;
     },
     [](const ServerConfig& config) { return std::to_string(config.limits.fileCheck.count()); }},
    {"scan-timeout", "seconds from 0.001 to 86400",
     [](const std::string& value, ServerConfig& config) {
       return Store(ParseMillis(value), config.limits.scanMillis);
     },
     [](const ServerConfig& config) { return std::to_string(config.limits.scanMillis); }},
};

// Adds database to config; why not, when clients could not ask for its name.
std::string AddDatabase(DatabaseSource database, ServerConfig& config) {
  auto unaskable = UnaskableName(database.name);
  config.databases.push_back(std::move(database));
  return unaskable.value_or("");
}

const Setting* Find(const std::string& key) {
  for (const Setting& setting : SETTINGS)
    if (key == setting.key)
      return &setting;
  return nullptr;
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
  std::string problems;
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
    std::string why;
    const Setting* setting = Find(key);
    if (value.empty())
      why = "\"" + key + "\" needs a value";
    else if (key == "database")
      why = AddDatabase(DatabaseArgument(value, folder), config);
    else if (setting == nullptr)
      why = "unknown key \"" + key + "\"";
    else if (!setting->parse(value, config))
      why = setting->refusal ? setting->refusal(value)
                             : key + " needs " + setting->wants + ", not \"" + value + "\"";
    if (!why.empty())
      problems += (problems.empty() ? "" : "\n") + path + ":" + std::to_string(number) + ": " + why;
  }
  if (!problems.empty())
    return ReadError{problems, 0, ErrorKind::System};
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

std::vector<std::string> RestartSettingsChanged(const ServerConfig& running,
                                                const ServerConfig& fresh) {
  std::vector<std::string> changed;
  for (const Setting& setting : SETTINGS)
    if (setting.show(running) != setting.show(fresh))
      changed.push_back(setting.key);
  return changed;
}

bool ServesDict(const ServerConfig& config, bool socketsPassed) {
  return !config.listen.empty() || socketsPassed || config.http.empty();
}

}  // namespace quillory::server
