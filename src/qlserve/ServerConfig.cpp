/*
 * Turns the text of a configuration file and of dictionary arguments into a ServerConfig. SETTINGS
 * pairs each key with a function that reads its value into a configuration and one that prints it
 * back; ReadConfigFile finds a line's key there, runs the first and gathers the refusals, while
 * RestartSettingsChanged compares what the second prints for two configurations. A "database" line
 * goes round the table, through DatabaseArgument and AddDatabase. Languages are only noted while
 * reading, so ApplyLanguages has to run after the last database has been added, whether that came
 * from the file or the command line.
 */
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
  // Read in the widest type, so that the bounds are checked before the value is narrowed to Count.
  unsigned long long parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars skips no blanks and takes no sign here, so "-1", "+5" and an empty text are errors;
  // "12x" parses as 12 but ends before the text does, and is refused by the second test.
  if (error != std::errc() || end != text.data() + text.size() || parsed < least || parsed > most)
    return std::nullopt;
  return static_cast<Count>(parsed);
}

// "SECONDS" with an optional decimal fraction, as milliseconds: at least 1, at most a day.
std::optional<unsigned> ParseMillis(const std::string& text) {
  double seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Written as !(seconds >= 0.001) rather than seconds < 0.001 because from_chars also reads
  // "nan", for which every ordered comparison is false; the negated form refuses it. "inf" falls
  // to the upper bound.
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0.001) ||
      seconds > 86400)
    return std::nullopt;
  // The cast drops the fraction, so 0.5 is added to round to the nearest: 1.2346 seconds give
  // 1234.6, then 1235.1, kept as 1235. The largest result, 86400000, fits a 32-bit unsigned.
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
  // '\r' counts as a blank because getline leaves it at the end of each line of a file with CRLF
  // endings.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return "";
  // A byte that is not blank exists by now, so find_last_not_of cannot fail. For "  a b " first is
  // 2 and the last is 4, so 3 bytes are kept.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const auto& name : names)
    all += (all.empty() ? "" : ",") + name;
  return all;
}

// Why value is refused for key, in the words most settings use.
std::string Needs(const char* key, const std::string& wants, const std::string& value) {
  return std::string(key) + " needs " + wants + ", not \"" + value + "\"";
}

// A setting a restart applies: how its value is read into a configuration (nothing when taken,
// else why not, whole), and shown from one to tell a change.
struct Setting {
  const char* key;
  // May already have changed the configuration when it refuses, since a list can be partly added
  // to; a configuration with a refused line is not to be used.
  std::function<std::optional<std::string>(const std::string& value, ServerConfig&)> parse;
  std::function<std::string(const ServerConfig&)> show;
};

// A count from least to most; field(config) gives the member it goes into.
template <typename Field>
Setting CountSetting(const char* key, Field field,
                     unsigned long long most = std::numeric_limits<unsigned long long>::max(),
                     unsigned long long least = 1) {
  return {key,
          [key, field, most, least](const std::string& value,
                                    ServerConfig& config) -> std::optional<std::string> {
            // The accessors take auto& so that one lambda serves both here, where the member is
            // written, and in show, where the configuration is const.
            auto& count = field(config);
            using Count = std::remove_reference_t<decltype(count)>;
            // The member's own type also bounds the value, so that the casts below cannot wrap:
            // for a 32-bit member 4294967296 is refused instead of becoming 0.
            const auto top = std::min<unsigned long long>(most, std::numeric_limits<Count>::max());
            if (Store(ParseCount<Count>(value, static_cast<Count>(least), static_cast<Count>(top)),
                      count))
              return std::nullopt;
            return Needs(key, least == 0 ? "a count" : "a count above 0", value);
          },
          [field](const ServerConfig& config) { return std::to_string(field(config)); }};
}

// HOST:PORT, added to the list field(config) gives.
template <typename Field>
Setting AddressSetting(const char* key, Field field) {
  return {
      key,
      [key, field](const std::string& value, ServerConfig& config) -> std::optional<std::string> {
        // SplitHostPort only judges the value here; the address is kept as it was written.
        if (!SplitHostPort(value))
          return Needs(key, "HOST:PORT", value);
        field(config).push_back(value);
        return std::nullopt;
      },
      [field](const ServerConfig& config) {
        // The order of the addresses is part of the text, so the same addresses in another order
        // count as a change.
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
        "max-clients-per-address", [](auto& c) -> auto& { return c.limits.maxClientsPerAddress; }),
    CountSetting(
        "max-scans-per-address", [](auto& c) -> auto& { return c.limits.maxScansPerAddress; },
        std::numeric_limits<unsigned long long>::max(), 0),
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
        "http-max-clients-per-address",
        [](auto& c) -> auto& { return c.httpLimits.maxClientsPerAddress; }),
    CountSetting(
        "http-idle-timeout", [](auto& c) -> auto& { return c.httpLimits.idleSeconds; }),
    CountSetting(
        "http-request-timeout", [](auto& c) -> auto& { return c.httpLimits.requestSeconds; }),
    CountSetting(
        "drain-seconds", [](auto& c) -> auto& { return c.limits.drainSeconds; }, 3600, 0),
    {"trusted-proxies",
     [](const std::string& value, ServerConfig& config) -> std::optional<std::string> {
       std::istringstream words(value);
       std::string word;
       while (words >> word) {
         // The proxies are kept twice: in limits in the form Add makes of them, and as words in
         // config.trustedProxies, from which show prints them.
         if (!config.limits.trustedProxies.Add(word))
           return Needs("trusted-proxies", "ADDRESS or ADDRESS/BITS, each", value);
         config.trustedProxies.push_back(word);
       }
       return std::nullopt;
     },
     [](const ServerConfig& config) {
       std::string all;
       for (const auto& proxy : config.trustedProxies)
         all += proxy + " ";
       return all;
     }},
    {"languages",
     [](const std::string& value, ServerConfig& config) -> std::optional<std::string> {
       auto named = search::LanguagesNamed(value);
       if (!named)
         return named.Error().message;
       config.languages = std::move(named).Value();
       return std::nullopt;
     },
     [](const ServerConfig& config) { return config.languages ? Joined(*config.languages) : ""; }},
    {"database-languages",
     [](const std::string& value, ServerConfig& config) -> std::optional<std::string> {
       // ReadConfigFile passes the value trimmed, so a blank found here has a name before it and a
       // list after it: "wn en_US" splits into "wn" and "en_US".
       const auto blank = value.find_first_of(" \t");
       if (blank == std::string::npos)
         return "database-languages needs NAME LIST";
       auto named = search::LanguagesNamed(Trim(value.substr(blank)));
       if (!named)
         return named.Error().message;
       // Whether a database has this name is not asked yet, since its line may come later in the
       // file or it may be named on the command line; ApplyLanguages asks.
       config.databaseLanguages.emplace_back(value.substr(0, blank), std::move(named).Value());
       return std::nullopt;
     },
     [](const ServerConfig& config) {
       std::string all;
       for (const auto& [name, languages] : config.databaseLanguages)
         all += name + "=" + Joined(languages) + " ";
       return all;
     }},
    {"file-check",
     [](const std::string& value, ServerConfig& config) -> std::optional<std::string> {
       // Zero is recognised by its text, because ParseMillis takes nothing below 0.001; millis
       // then stays 0.
       unsigned millis = 0;
       if (value != "0" && !Store(ParseMillis(value), millis))
         return Needs("file-check", "seconds from 0 to 86400", value);
       config.limits.fileCheck = std::chrono::milliseconds(millis);
       return std::nullopt;
     },
     [](const ServerConfig& config) { return std::to_string(config.limits.fileCheck.count()); }},
    {"scan-timeout",
     [](const std::string& value, ServerConfig& config) -> std::optional<std::string> {
       if (Store(ParseMillis(value), config.limits.scanMillis))
         return std::nullopt;
       return Needs("scan-timeout", "seconds from 0.001 to 86400", value);
     },
     [](const ServerConfig& config) { return std::to_string(config.limits.scanMillis); }},
};

// Adds database to config; why not, when clients could not ask for its name.
std::string AddDatabase(DatabaseSource database, ServerConfig& config) {
  // The name is judged before the move, which leaves database without a dependable name. The
  // database is added even when its name is refused: the text returned is what makes the reading
  // fail.
  auto unaskable = UnaskableName(database.name);
  config.databases.push_back(std::move(database));
  return unaskable.value_or("");
}

// The pointer stays good, as SETTINGS is const and lives as long as the program. "database" is not
// in it and gives null.
const Setting* Find(const std::string& key) {
  for (const Setting& setting : SETTINGS)
    if (key == setting.key)
      return &setting;
  return nullptr;
}

}  // namespace

DatabaseSource DatabaseArgument(const std::string& argument, const std::string& folder) {
  DatabaseSource source;
  // In "wn=/d/wn.dql" the '=' at 2 comes before the first '/', so "wn" is the name; in
  // "/d/a=b.dql" the '/' comes first and the whole is a path. Without any '/', find gives npos,
  // which is greater than every position, so "wn=wn.dql" has a name too. A leading '=' names
  // nothing and stays in the path.
  const auto equals = argument.find('=');
  // A '=' inside a path's folders is not a name's end.
  if (equals != std::string::npos && argument.find('/') > equals && equals > 0) {
    source.name = argument.substr(0, equals);
    source.path = argument.substr(equals + 1);
  } else {
    source.path = argument;
  }
  // An empty folder, as the command line gives, leaves a relative path to the working directory.
  // An empty path stays empty rather than becoming the folder itself.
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
             // Through unsigned char, since where char is signed the bytes of UTF-8 from 0x80 up
             // are negative and would pass for control characters.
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
    // Counted before blank and comment lines are skipped, so that the number in a message is the
    // line's place in the file.
    ++number;
    // A '#' starts a comment wherever it stands, even inside a value, so a path that holds one
    // cannot be written here.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty())
      continue;
    const auto space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : Trim(line.substr(space));
    // Stays empty when the line is taken. The tests below go in order: a missing value is reported
    // before the key is judged, and setting is known not to be null before parse is called.
    std::string why;
    const Setting* setting = Find(key);
    if (value.empty())
      why = "\"" + key + "\" needs a value";
    else if (key == "database")
      why = AddDatabase(DatabaseArgument(value, folder), config);
    else if (setting == nullptr)
      why = "unknown key \"" + key + "\"";
    else if (auto refused = setting->parse(value, config))
      why = std::move(*refused);
    // Reading goes on after a refusal, so that one run names every bad line.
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
      // No break after a match: several databases may bear the name, and each gets the list. Where
      // two lines name the same database, the later one wins, as the pairs are walked in file
      // order.
      if (source.name == name) {
        source.languages = languages;
        named = true;
      }
    }
    if (!named)
      return ReadError{"database-languages: no database \"" + name + "\"", 0, ErrorKind::System};
  }
  if (config.languages) {
    // Asks whether a list was set, not whether it holds anything: a database given an empty list
    // of its own keeps it.
    for (DatabaseSource& source : config.databases)
      if (!source.languages)
        source.languages = config.languages;
  }
  return {};
}

std::vector<std::string> RestartSettingsChanged(const ServerConfig& running,
                                                const ServerConfig& fresh) {
  std::vector<std::string> changed;
  // Values are compared as show prints them, not as they were written: file-check 1 and 1.0 both
  // print 1000 and are no change.
  for (const Setting& setting : SETTINGS)
    if (setting.show(running) != setting.show(fresh))
      changed.push_back(setting.key);
  return changed;
}

bool ServesDict(const ServerConfig& config, bool socketsPassed) {
  // The last test covers a configuration without any address, which serves DICT; with only an http
  // address all three are false.
  return !config.listen.empty() || socketsPassed || config.http.empty();
}

}  // namespace quillory::server
