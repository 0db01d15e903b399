#include "server/Protocol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>

#include "server/CommandWords.h"
#include "server/ReplyText.h"

namespace quillory::server {

namespace {

using search::Strategy;

constexpr const char* MIME_HEADER =
    "Content-type: text/plain; charset=utf-8\r\nContent-transfer-encoding: 8bit\r\n\r\n";

struct StrategyText {
  Strategy strategy;
  const char* description;
};
constexpr std::array STRATEGIES = {
    StrategyText{Strategy::Exact, "Match headwords exactly"},
    StrategyText{Strategy::Prefix, "Match prefixes, ignoring case and accents"},
    StrategyText{Strategy::Substring, "Match substrings, ignoring case and accents"},
    StrategyText{Strategy::Suffix, "Match suffixes, ignoring case and accents"},
    StrategyText{Strategy::Word, "Match separate words within headwords"},
    StrategyText{Strategy::Lev, "Match headwords within Levenshtein distance one"},
    StrategyText{Strategy::Soundex, "Match using the American Soundex code"},
    StrategyText{Strategy::Re, "POSIX 1003.2 (modern) regular expressions"},
    StrategyText{Strategy::Regexp, "Old (basic) regular expressions"},
};

std::string Upper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

Reply Status(std::string line, bool close = false) {
  return Reply{line + "\r\n", close};
}

std::string Unavailable(const Database& database, const ReadError& error) {
  return "420 database " + database.Name() + " is unavailable: " + error.Describe();
}

}  // namespace

ProtocolSession::ProtocolSession(const Databases& databases, const Limits& limits,
                                 ServerIdentity identity, std::string messageId)
    : databases(databases),
      limits(limits),
      identity(std::move(identity)),
      messageId(std::move(messageId)) {}

std::string ProtocolSession::Banner() const {
  return "220 " + identity.host + " qlserve " + identity.version + " <mime> " + messageId + "\r\n";
}

Reply ProtocolSession::AnswerOverlong() {
  ++commands;
  return Status("500 line too long (at most " + std::to_string(COMMAND_LINE_BYTES) + " bytes)");
}

Reply ProtocolSession::Answer(std::string_view line) {
  ++commands;
  if (commands > limits.maxQueries)
    return Status("420 too many commands on this connection, closing it", true);
  auto split = SplitCommand(line);
  if (!split)
    return Status("501 syntax error, illegal parameters: " + split.Error().Describe());
  const std::vector<std::string>& words = split.Value();
  if (words.empty())
    return Status("500 syntax error, command not recognized");
  const std::string command = Upper(words[0]);
  if (command == "DEFINE" || command == "D")
    return Define(words);
  if (command == "MATCH" || command == "M")
    return Match(words);
  if (command == "SHOW")
    return Show(words);
  if (command == "CLIENT") {
    if (words.size() < 2)
      return Status("501 syntax error, illegal parameters");
    client = words[1];
    for (std::size_t i = 2; i < words.size(); ++i)
      client += " " + words[i];
    return Status("250 ok");
  }
  if (command == "STATUS")
    return Status("210 status [d/m/c = " + std::to_string(defines) + "/" + std::to_string(matches) +
                  "/" + std::to_string(commands) + "]");
  if (command == "HELP") {
    std::string text = "113 help text follows\r\n";
    AppendTextLines(text,
                    "DEFINE database word         -- look up word in database\n"
                    "MATCH database strategy word -- match word in database using strategy\n"
                    "SHOW DB                      -- list all accessible databases\n"
                    "SHOW DATABASES               -- list all accessible databases\n"
                    "SHOW STRAT                   -- list available matching strategies\n"
                    "SHOW STRATEGIES              -- list available matching strategies\n"
                    "SHOW INFO database           -- provide information about the database\n"
                    "SHOW SERVER                  -- provide site-specific information\n"
                    "OPTION MIME                  -- use MIME headers\n"
                    "CLIENT info                  -- identify client to server\n"
                    "STATUS                       -- display timing information\n"
                    "HELP                         -- display this help information\n"
                    "QUIT                         -- terminate connection\n"
                    "\n"
                    "database is a name from SHOW DB, * for all, ! for the first that answers;\n"
                    "strategy is a name from SHOW STRAT, . for the default (lev).\n");
    AppendTextEnd(text);
    return Reply{text + "250 ok\r\n"};
  }
  if (command == "QUIT")
    return Status("221 bye [d/m/c = " + std::to_string(defines) + "/" + std::to_string(matches) +
                      "/" + std::to_string(commands) + "]",
                  true);
  if (command == "OPTION") {
    if (words.size() == 2 && Upper(words[1]) == "MIME") {
      mime = true;
      return Status("250 ok - using MIME headers");
    }
    return Status("501 syntax error, illegal parameters");
  }
  if (command == "AUTH" || command == "SASLAUTH" || command == "SASLRESP")
    return Status("502 command not implemented");
  return Status("500 unknown command");
}

Reply ProtocolSession::Define(const std::vector<std::string>& words) {
  if (words.size() != 3)
    return Status("501 syntax error, illegal parameters");
  ++defines;
  const std::string& name = words[1];
  const std::string& word = words[2];
  const auto catalog = databases.Current();
  const bool all = name == "*";
  const bool first = name == "!";
  std::string body;
  std::size_t count = 0;
  bool known = all || first;
  for (const auto& database : *catalog) {
    if (!all && !first && database->Name() != name)
      continue;
    known = true;
    const std::size_t before = count;
    const std::size_t bodyBefore = body.size();
    auto answered = Over(*database, [&](const OpenDatabase& open) -> Result<bool> {
      auto found = open.searcher.Lookup(word, 0);
      if (!found)
        return found.Error();
      if (found.Value().kind == search::MatchKind::Suggested)
        return true;
      std::string stored;
      for (const auto& hit : found.Value().hits) {
        for (const auto& match : hit.entries) {
          if (count == limits.maxDefinitions)
            return true;
          auto entry = open.dictionary.ReadEntry(match.index, stored);
          if (!entry)
            return entry.Error();
          body += "151 " + QuoteWord(hit.headword) + " " + database->Name() + " " +
                  QuoteWord(open.title) + "\r\n";
          if (mime)
            body += MIME_HEADER;
          AppendTextLines(body, Shown(open, entry.Value().definition));
          AppendTextEnd(body);
          ++count;
        }
      }
      return true;
    });
    if (!answered) {
      if (answered.Error().kind == ErrorKind::InvalidText) {
        body.resize(bodyBefore);
        count = before;
        continue;
      }
      if (!all && !first)
        return Status(Unavailable(*database, answered.Error()));
      // Over several databases the others still answer.
      body.resize(bodyBefore);
      count = before;
      continue;
    }
    if (first && count > 0)
      break;
  }
  if (!known)
    return Status("550 invalid database, use \"SHOW DB\" for list of databases");
  if (count == 0)
    return Status("552 no match");
  return Reply{"150 " + std::to_string(count) + " definitions retrieved\r\n" + body + "250 ok\r\n"};
}

Reply ProtocolSession::Match(const std::vector<std::string>& words) {
  if (words.size() != 4)
    return Status("501 syntax error, illegal parameters");
  ++matches;
  const std::string& name = words[1];
  Strategy strategy = Strategy::Lev;
  if (words[2] != "." && !search::StrategyNamed(words[2], strategy))
    return Status("551 invalid strategy, use \"SHOW STRAT\" for a list of strategies");
  const std::string& word = words[3];
  const auto catalog = databases.Current();
  const bool all = name == "*";
  const bool first = name == "!";
  bool known = all || first;
  std::string body;
  std::size_t count = 0;
  for (const auto& database : *catalog) {
    if (!all && !first && database->Name() != name)
      continue;
    known = true;
    if (count == limits.maxMatches)
      break;
    const std::size_t before = count;
    const std::size_t bodyBefore = body.size();
    auto answered = Over(*database, [&](const OpenDatabase& open) -> Result<bool> {
      auto hits = open.searcher.Match(strategy, word, limits.maxMatches - count);
      if (!hits)
        return hits.Error();
      for (const auto& hit : hits.Value()) {
        body += database->Name() + " " + QuoteWord(hit.headword) + "\r\n";
        ++count;
      }
      return true;
    });
    if (!answered) {
      body.resize(bodyBefore);
      count = before;
      if (!all && !first && answered.Error().kind != ErrorKind::InvalidText)
        return Status(Unavailable(*database, answered.Error()));
      if (!all && !first)
        return Status("501 syntax error, illegal parameters: " + answered.Error().message);
      continue;
    }
    if (first && count > 0)
      break;
  }
  if (!known)
    return Status("550 invalid database, use \"SHOW DB\" for list of databases");
  if (count == 0)
    return Status("552 no match");
  std::string text = "152 " + std::to_string(count) + " matches found\r\n";
  // Each line starts with a database name; one that starts with "." is stuffed.
  AppendTextLines(text, body);
  AppendTextEnd(text);
  return Reply{text + "250 ok\r\n"};
}

Reply ProtocolSession::Show(const std::vector<std::string>& words) {
  if (words.size() < 2)
    return Status("501 syntax error, illegal parameters");
  const std::string what = Upper(words[1]);
  if ((what == "DB" || what == "DATABASES") && words.size() == 2)
    return ShowDatabases();
  if ((what == "STRAT" || what == "STRATEGIES") && words.size() == 2) {
    std::string text = "111 " + std::to_string(STRATEGIES.size()) + " strategies available\r\n";
    for (const auto& strategy : STRATEGIES)
      text += std::string(search::StrategyName(strategy.strategy)) + " " +
              QuoteWord(strategy.description) + "\r\n";
    AppendTextEnd(text);
    return Reply{text + "250 ok\r\n"};
  }
  if (what == "INFO" && words.size() == 3)
    return ShowInfo(words[2]);
  if (what == "SERVER" && words.size() == 2) {
    std::string text = "114 server information follows\r\n";
    AppendTextLines(text, "qlserve " + identity.version + " on " + identity.host + "\n" +
                              "databases: " + std::to_string(databases.Current()->size()) +
                              "\nat most " + std::to_string(limits.maxMatches) +
                              " headwords per MATCH, " + std::to_string(limits.maxDefinitions) +
                              " definitions per DEFINE\n");
    AppendTextEnd(text);
    return Reply{text + "250 ok\r\n"};
  }
  return Status("501 syntax error, illegal parameters");
}

Reply ProtocolSession::ShowDatabases() {
  const auto catalog = databases.Current();
  if (catalog->empty())
    return Status("554 no databases present");
  std::string body;
  for (const auto& database : *catalog) {
    auto open = database->Acquire();
    // A database that cannot be read now is still listed, so that names stay as configured.
    const std::string description =
        open ? open.Value()->title : "(unavailable: " + open.Error().Describe() + ")";
    body += database->Name() + " " + QuoteWord(description) + "\r\n";
  }
  std::string text = "110 " + std::to_string(catalog->size()) + " databases present\r\n";
  // Each line starts with a database name; a name that starts with "." is stuffed.
  AppendTextLines(text, body);
  AppendTextEnd(text);
  return Reply{text + "250 ok\r\n"};
}

Reply ProtocolSession::ShowInfo(const std::string& name) {
  const auto catalog = databases.Current();
  for (const auto& database : *catalog) {
    if (database->Name() != name)
      continue;
    auto open = database->Acquire();
    if (!open)
      return Status(Unavailable(*database, open.Error()));
    const OpenDatabase& info = *open.Value();
    const DictionaryInfo& header = info.dictionary.Info();
    std::string text = "112 database information follows\r\n";
    AppendTextLines(
        text, "Title: " + info.title + "\nDescription: " + search::RenderEscapes(info.description) +
                  "\nEntries: " + std::to_string(header.entryCount) +
                  "\nFile size: " + std::to_string(header.fileSize) + " bytes" +
                  "\nOrdering: " + (header.ignoreCase ? "bytes, A-Z folded to a-z" : "bytes") +
                  "\nEncoding: " + (header.gbk ? "GBK (served as UTF-8)" : "UTF-8") + "\n");
    AppendTextEnd(text);
    return Reply{text + "250 ok\r\n"};
  }
  return Status("550 invalid database, use \"SHOW DB\" for list of databases");
}

}  // namespace quillory::server
