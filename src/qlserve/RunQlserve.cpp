#include "qlserve/RunQlserve.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "qlserve/ServerConfig.h"
#include "server/Server.h"

namespace quillory::server {

namespace {

// The configuration the command line and the file give together: the file's databases first,
// then the command line's; the command line's addresses instead of the file's.
Result<ServerConfig> Gather(const std::string& configPath, const std::vector<std::string>& listen,
                            const std::vector<std::string>& http,
                            const std::vector<std::string>& dictionaries,
                            const std::optional<std::string>& languages) {
  ServerConfig config;
  if (!configPath.empty()) {
    auto read = ReadConfigFile(configPath, config);
    if (!read)
      return read.Error();
  }
  if (!listen.empty())
    config.listen = listen;
  if (!http.empty())
    config.http = http;
  for (const auto& dictionary : dictionaries) {
    config.databases.push_back(DatabaseArgument(dictionary, ""));
    if (auto why = UnaskableName(config.databases.back().name))
      return ReadError{dictionary + ": " + *why, 0, ErrorKind::System};
  }
  if (languages) {
    auto named = search::LanguagesNamed(*languages);
    if (!named)
      return ReadError{"--languages: " + named.Error().message, 0, ErrorKind::System};
    config.languages = std::move(named).Value();
  }
  if (auto applied = ApplyLanguages(config); !applied)
    return applied.Error();
  return config;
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
  std::vector<std::string> listen;
  std::vector<std::string> http;
  std::string configPath;
  std::vector<std::string> dictionaries;
  app.add_option("--listen", listen, "HOST:PORT to listen on (again for more)")
      ->type_name("HOST:PORT")
      ->allow_extra_args(false);  // one address per --listen; the dictionaries follow
  app.add_option("--http", http, "HOST:PORT to answer HTTP on (again for more; docs/http.md)")
      ->type_name("HOST:PORT")
      ->allow_extra_args(false);
  app.add_option("--config", configPath, "configuration file (see qlserve(1))")->type_name("FILE");
  std::optional<std::string> languages;
  app.add_option("--languages", languages,
                 "hunspell languages whose base forms lookups try, for every database (names "
                 "separated by commas, or none)")
      ->type_name("LIST");
  app.add_option("dictionaries", dictionaries, "[NAME=]DICT.dql to serve");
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

  auto config = Gather(configPath, listen, http, dictionaries, languages);
  if (!config) {
    err << "qlserve: " << config.Error().Describe() << "\n";
    return 1;
  }
  if (config.Value().databases.empty()) {
    err << "qlserve: no dictionary to serve: name one, or a configuration file that does\n";
    return 2;
  }
  Databases databases(config.Value().databases, config.Value().limits.tableMiB << 20);
  auto opened = databases.OpenAll();
  if (!opened) {
    err << "qlserve: " << opened.Error().Describe() << "\n";
    return 1;
  }
  // A client that goes away mid-write must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  auto reload = [&] {
    auto fresh = Gather(configPath, listen, http, dictionaries, languages);
    if (!fresh) {
      err << "qlserve: keeping the configuration as it was: " << fresh.Error().Describe()
          << std::endl;
      return;
    }
    databases.Replace(fresh.Value().databases);
  };
  Server server(databases, config.Value().limits, ServerIdentity{HostName(), QUILLORY_VERSION}, err,
                reload);
  auto listening = server.Listen(config.Value().listen);
  if (listening)
    listening = server.ListenHttp(config.Value().http, config.Value().httpLimits);
  if (!listening) {
    err << "qlserve: " << listening.Error().Describe() << "\n";
    return 3;
  }
  server.Run();
  return 0;
}

}  // namespace quillory::server
