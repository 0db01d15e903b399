#include "qlserve/RunQlserve.h"

#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <sstream>

#include "qlserve/ServerConfig.h"
#include "server/Server.h"

namespace quillory::server {

namespace {

// What the command line says besides its options for help and version.
struct CommandLine {
  std::string configPath;
  std::vector<std::string> listen;
  std::vector<std::string> http;
  std::vector<std::string> dictionaries;
  std::optional<std::string> languages;  // --languages, for every database
};

// The configuration the command line and the file give together: the file's databases first,
// then the command line's; the command line's addresses, when it gives any of either kind,
// instead of all of the file's.
Result<ServerConfig> Gather(const CommandLine& line) {
  ServerConfig config;
  if (!line.configPath.empty()) {
    auto read = ReadConfigFile(line.configPath, config);
    if (!read)
      return read.Error();
  }
  if (!line.listen.empty() || !line.http.empty()) {
    config.listen = line.listen;
    config.http = line.http;
  }
  for (const auto& dictionary : line.dictionaries) {
    config.databases.push_back(DatabaseArgument(dictionary, ""));
    if (auto why = UnaskableName(config.databases.back().name))
      return ReadError{dictionary + ": " + *why, 0, ErrorKind::System};
  }
  if (line.languages) {
    auto named = search::LanguagesNamed(*line.languages);
    if (!named)
      return ReadError{"--languages: " + named.Error().message, 0, ErrorKind::System};
    config.languages = std::move(named).Value();
  }
  if (auto applied = ApplyLanguages(config); !applied)
    return applied.Error();
  if (config.databases.empty())
    return ReadError{"no dictionary to serve: name one, or a configuration file that does", 0,
                     ErrorKind::System};
  return config;
}

// Each line of error's description after "qlserve: " and lead.
void Report(std::ostream& err, const std::string& lead, const ReadError& error) {
  std::istringstream lines(error.Describe());
  std::string line;
  while (std::getline(lines, line))
    err << "qlserve: " << lead << line << std::endl;
}

// --check-config: what a start would read and open, without listening. 0 when it would start.
int CheckConfig(const CommandLine& line, std::ostream& out, std::ostream& err) {
  auto config = Gather(line);
  if (!config) {
    Report(err, "", config.Error());
    return 1;
  }
  Databases databases(config.Value().databases);
  auto opened = databases.OpenAll();
  if (!opened) {
    Report(err, "", opened.Error());
    return 1;
  }
  out << "qlserve: " << line.configPath << ": good, " << config.Value().databases.size()
      << " dictionaries\n";
  return 0;
}

// SIGHUP: the configuration read again and its databases put in place whole, or nothing of it
// (the refusal logged and counted); a change to a setting only a restart applies is logged.
void Reload(const CommandLine& line, const ServerConfig& started, Databases& databases,
            std::ostream& err) {
  auto fresh = Gather(line);
  if (!fresh) {
    databases.RefuseReload();
    Report(err, "reload refused, the running configuration kept: ", fresh.Error());
    return;
  }
  auto replaced = databases.Replace(fresh.Value().databases);
  if (!replaced) {
    Report(err, "reload refused, the running configuration kept: ", replaced.Error());
    return;
  }
  err << "qlserve: reloaded: " << fresh.Value().databases.size() << " dictionaries" << std::endl;
  std::string unapplied;
  for (const auto& key : RestartSettingsChanged(started, fresh.Value()))
    unapplied += (unapplied.empty() ? "" : ", ") + key;
  if (!unapplied.empty())
    err << "qlserve: changed but not applied until a restart: " << unapplied << std::endl;
}

// A descriptor per connection: the soft limit (1024 by default outside systemd) raised to the
// hard one, which the caps need; where that leaves too few, a warning says so.
void AllowDescriptors(const ServerConfig& config, std::ostream& err) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);  // refused under a filter of @resources: kept as it is
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  // The connections of both sides, the dictionaries' files, the listeners and a margin.
  const std::size_t needed = config.limits.maxClients +
                             (config.http.empty() ? 0 : config.httpLimits.maxClients) +
                             config.databases.size() + 64;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed)
    err << "qlserve: warning: " << limit.rlim_cur << " descriptors allowed, below the " << needed
        << " that max-clients and http-max-clients may need (LimitNOFILE=, ulimit -n)" << std::endl;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
    return "localhost";
  return name;
}

}  // namespace

int RunQlserve(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "qlserve: serves .dql dictionaries to DICT protocol clients (RFC 2229) and over HTTP",
      "qlserve");
  CommandLine line;
  std::string checkPath;
  app.add_option("--listen", line.listen, "HOST:PORT to answer DICT on (again for more)")
      ->type_name("HOST:PORT")
      ->allow_extra_args(false);  // one address per --listen; the dictionaries follow
  app.add_option("--http", line.http, "HOST:PORT to answer HTTP on (again for more; docs/http.md)")
      ->type_name("HOST:PORT")
      ->allow_extra_args(false);
  auto* configOption =
      app.add_option("--config", line.configPath, "configuration file (see qlserve(1))")
          ->type_name("FILE");
  app.add_option("--check-config", checkPath,
                 "reads FILE and opens its dictionaries as a start would, then exits 0, or 1 "
                 "with the reasons")
      ->type_name("FILE")
      ->excludes(configOption);
  app.add_option("--languages", line.languages,
                 "hunspell languages whose base forms lookups try, for every database (names "
                 "separated by commas, or none)")
      ->type_name("LIST");
  app.add_option("dictionaries", line.dictionaries, "[NAME=]DICT.dql to serve");
  app.set_version_flag("--version", std::string("qlserve (Quillory) ") + QUILLORY_VERSION);
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& error) {
    err << "qlserve: " << error.what() << "\nqlserve: try qlserve --help\n";
    return 2;
  }
  if (!checkPath.empty()) {
    line.configPath = checkPath;
    return CheckConfig(line, out, err);
  }

  if (line.configPath.empty() && line.dictionaries.empty()) {
    err << "qlserve: no dictionary to serve: name one, or a configuration file that does\n";
    return 2;
  }
  auto config = Gather(line);
  if (!config) {
    Report(err, "", config.Error());
    return 1;
  }
  const ServerConfig& started = config.Value();
  Databases databases(started.databases, started.limits.tableMiB << 20, started.limits.fileCheck);
  auto opened = databases.OpenAll();
  if (!opened) {
    Report(err, "", opened.Error());
    return 1;
  }
  // A client that goes away mid-write must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  AllowDescriptors(started, err);
  Server server(databases, started.limits, ServerIdentity{HostName(), QUILLORY_VERSION}, err,
                [&] { Reload(line, started, databases, err); });
  Status listening;
  if (ServesDict(started, !ActivatedSockets().empty()))
    listening = server.Listen(started.listen);
  if (listening)
    listening = server.ListenHttp(started.http, started.httpLimits);
  if (!listening) {
    err << "qlserve: " << listening.Error().Describe() << "\n";
    return 3;
  }
  server.Run();
  return 0;
}

}  // namespace quillory::server
