#include "server/Protocol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <utility>

#include "format/Utf8.h"
#include "server/CommandWords.h"
#include "server/ReplyText.h"

namespace quillory::server {

namespace {

using search::Strategy;

// The empty line at the end separates these headers from the definition text that follows.
constexpr const char* MIME_HEADER =
    "Content-type: text/plain; charset=utf-8\r\nContent-transfer-encoding: 8bit\r\n\r\n";

std::string Upper(std::string_view word) {
  std::string upper(word);
  // The cast to unsigned char matters for UTF-8 input: toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// " - showing 'mouse' for 'mice'": what a 150 line adds when base forms answered, as qlread
// and the page say it (a client reads the count and passes over the rest).
std::string ShownInstead(const std::string& word, const search::LookupAnswer& answer) {
  std::string shown;
  for (const search::HeadwordHit& hit : answer.hits) {
    const std::string headword = search::RenderEscapes(hit.headword);
    if (shown.find("'" + headword + "'") == std::string::npos)
      shown += (shown.empty() ? "'" : ", '") + headword + "'";
  }
  return " - showing " + shown + " for '" + word + "'";
}

Reply Status(std::string line, bool close = false) {
  return Reply{line + "\r\n", close};
}

std::string Unavailable(const Database& database, const ReadError& error) {
  return "420 database " + database.Name() + " is unavailable: " + error.Describe();
}

// Errors that say nothing about the file, after which it is not reopened.
bool KeepsTheFile(const ReadError& error) {
  return error.kind == ErrorKind::InvalidText || error.kind == ErrorKind::Stopped;
}

// A definition as a DEFINE reply carries it: Shown and AppendTextLines over a definition handed
// over in pieces, the same text, in memory that does not grow with the definition, the
// headword line put above it where it has none (see StartsWithHeadwordLine). Bytes of a stored
// GBK text that are not valid become U+FFFD, as Shown makes them, so that the text is the UTF-8
// its header says.
class DefinitionText {
 public:
  // headword: UTF-8, escapes rendered; empty for a text that takes no headword line.
  DefinitionText(search::Encoding encoding, std::string headword)
      : converter(encoding, true),
        lines(text),
        headword(std::move(headword)),
        decided(this->headword.empty()) {}
  // Appends piece's text to out.
  void Write(std::string_view stored, std::string& out) {
    utf8.clear();
    if (converted && !converter.Write(stored, utf8).Ok())
      converted = false;
    rendered.clear();
    renderer.Write(converted ? std::string_view(utf8) : stored, rendered);
    Lines(rendered, false);
    Flush(out);
  }
  // Lets go of the buffers the pieces so far needed (kept by Write for the next piece): while
  // a reply waits for its client, or after the large first piece of a definition the reply
  // held in part.
  void Release() {
    for (std::string* scratch : {&utf8, &rendered, &text})
      std::string().swap(*scratch);  // assigning one would keep the buffer
  }
  // Ends the text: its last line, without the end mark.
  void Finish(std::string& out) {
    utf8.clear();
    if (converted)
      (void)converter.Finish(utf8);  // a split character at the end: shown as far as it went
    rendered.clear();
    renderer.Write(utf8, rendered);
    renderer.Finish(rendered);
    Lines(rendered, true);
    lines.Finish();
    Flush(out);
  }

 private:
  // Rendered text into the lines, its start held until it shows whether the headword line
  // must go above it.
  void Lines(std::string_view piece, bool last) {
    if (decided) {
      lines.Write(piece);
      return;
    }
    start += piece;
    if (!last && start.size() <= headword.size() && start.find('\n') == std::string::npos)
      return;
    decided = true;
    if (!StartsWithHeadwordLine(start, headword)) {
      lines.Write(headword);
      lines.Write("\n");
    }
    lines.Write(start);
    start.clear();
  }
  void Flush(std::string& out) {
    out += text;
    text.clear();
  }
  search::Utf8Converter converter;
  bool converted = true;
  search::EscapeRenderer renderer;
  std::string text;  // TextLineWriter's output, handed on after each piece
  TextLineWriter lines;
  std::string headword;
  bool decided;
  std::string start;  // the rendered text's start while undecided
  std::string utf8;
  std::string rendered;
};

// A definition of a DEFINE reply not yet in the reply's text: its "151" line, and where to
// read it. A definition cut where the reply became too large to hold has its text begun.
struct PendingDefinition {
  std::string heading;   // "151 ..." and the MIME header, for a definition not begun
  std::string headword;  // UTF-8, rendered: the headword line the text may need
  std::shared_ptr<const OpenDatabase> open;
  const Database* database = nullptr;
  std::uint32_t index = 0;
  std::uint64_t skip = 0;                // definition bytes already in the reply
  std::unique_ptr<DefinitionText> text;  // set when begun
  std::optional<EntryCursor> cursor;     // while it is read
};

// Makes the definitions a reply could not hold into parts, then "250 ok". A definition that
// cannot be read on the way ends its text block where it stands, and the reply with the 420
// status.
class DefineStream : public ReplyStream {
 public:
  DefineStream(std::shared_ptr<const Catalog> catalog, std::vector<PendingDefinition> pending)
      : catalog(std::move(catalog)), pending(std::move(pending)) {}

  bool Next(std::string& part) override {
    // Room for a part and the rendering of the piece that ends it: the string never doubles.
    part.reserve(STREAM_PART_BYTES + 2 * STREAM_PIECE_BYTES);
    while (at < pending.size()) {
      if (!Fill(pending[at], part))
        return false;
      if (part.size() >= STREAM_PART_BYTES) {
        // The part waits for the client: nothing of its making is held meanwhile.
        if (at < pending.size() && pending[at].text)
          pending[at].text->Release();
        std::string().swap(piece);
        return true;
      }
    }
    part += "250 ok\r\n";
    return false;
  }

 private:
  // Adds definition's text to part until part holds a part's worth or the definition ends
  // (at then moves on); false when it cannot be read, the reply then ended.
  bool Fill(PendingDefinition& definition, std::string& part) {
    if (!definition.text) {
      part += definition.heading;
      definition.text = std::make_unique<DefinitionText>(definition.open->searcher.TextEncoding(),
                                                         std::move(definition.headword));
    }
    if (!definition.cursor) {
      auto cursor = definition.open->dictionary.Cursor(definition.index);
      if (!cursor)
        return Fail(definition, cursor.Error(), part);
      definition.cursor.emplace(std::move(cursor).Value());
    }
    while (part.size() < STREAM_PART_BYTES) {
      piece.clear();
      auto next = definition.cursor->Next(
          piece, std::min(STREAM_PIECE_BYTES, STREAM_PART_BYTES - part.size()));
      if (!next)
        return Fail(definition, next.Error(), part);
      if (next.Value() == 0) {
        definition.text->Finish(part);
        AppendTextEnd(part);
        definition.cursor.reset();
        definition.text.reset();
        ++at;
        return true;
      }
      if (definition.cursor->Part() == EntryPart::Headword)
        continue;
      std::string_view text(piece);
      const auto skipped = std::min<std::uint64_t>(definition.skip, text.size());
      definition.skip -= skipped;
      text.remove_prefix(static_cast<std::size_t>(skipped));
      if (!text.empty())
        definition.text->Write(text, part);
    }
    return true;
  }

  bool Fail(PendingDefinition& definition, const ReadError& error, std::string& part) {
    definition.text->Finish(part);
    AppendTextEnd(part);
    definition.database->Forget(definition.open);
    part += Unavailable(*definition.database, error) + "\r\n";
    at = pending.size();
    return false;
  }

  std::shared_ptr<const Catalog> catalog;  // keeps the databases named in pending
  std::vector<PendingDefinition> pending;
  std::size_t at = 0;  // the definition being made
  std::string piece;
};

// A definition's stored bytes while they fit beside the reply built so far.
struct Gathered : EntrySink {
  explicit Gathered(std::size_t room) : room(room) {}
  bool Write(EntryPart which, std::string_view piece) override {
    if (which == EntryPart::Definition)
      stored += piece;
    return stored.size() <= room;
  }
  std::size_t room;
  std::string stored;
};

// Appends the text block of entry index's definition (with the headword line where it needs
// one, unless headword is empty) to body while the reply stays under REPLY_BUFFER_BYTES; a
// definition too large to hold is begun there and left to pending for the reply's stream.
quillory::Status AppendDefinition(std::string& body, std::vector<PendingDefinition>& pending,
                                  const std::shared_ptr<const OpenDatabase>& open,
                                  const Database& database, std::uint32_t index,
                                  std::string headword) {
  Gathered stored(REPLY_BUFFER_BYTES - std::min(body.size(), REPLY_BUFFER_BYTES));
  auto streamed = open->dictionary.StreamEntry(index, stored);
  if (!streamed)
    return streamed.Error();
  auto text = std::make_unique<DefinitionText>(open->searcher.TextEncoding(), std::move(headword));
  text->Write(stored.stored, body);
  if (!streamed.Value().stopped) {
    text->Finish(body);
    AppendTextEnd(body);
    return {};
  }
  // Too large to hold: what came goes first, the rest is streamed.
  text->Release();
  pending.push_back({"", "", open, &database, index, stored.stored.size(), std::move(text), {}});
  return {};
}

// How a command over databases went.
struct Sweep {
  bool known = false;            // name names a database (or is "*" or "!")
  std::size_t count = 0;         // answers gathered
  std::optional<Reply> failure;  // the reply, when the command fails as a whole
};

// Runs gather over what name names: one database, "*" each in SHOW DB order, "!" each in that
// order until one answers; while fewer than most answers are gathered. gather(database, open,
// room) adds at most room answers and gives how many; after its error, undo() drops what that
// call added. The error of a database named alone is the command's: 420, or for a refused text
// invalidText's status (no match when there is none). Over several, the others still answer,
// except that a refused pattern (refusedEverywhere: a regular expression, refused alike by each)
// is the command's answer. A stopped search stops the command.
template <typename Gather, typename Undo>
Sweep SweepDatabases(const Catalog& catalog, const std::string& name, std::size_t most,
                     const char* invalidText, bool refusedEverywhere, Gather&& gather,
                     Undo&& undo) {
  Sweep sweep;
  const bool all = name == "*";
  const bool first = name == "!";
  sweep.known = all || first;
  for (const auto& database : catalog) {
    if (!all && !first && database->Name() != name)
      continue;
    sweep.known = true;
    if (sweep.count == most)
      break;
    Result<std::size_t> answered = std::size_t{0};
    auto open = database->Acquire();
    if (open) {
      answered = gather(*database, open.Value(), most - sweep.count);
      if (!answered) {
        undo();
        if (!KeepsTheFile(answered.Error()))
          database->Forget(open.Value());
      }
    } else {
      answered = open.Error();
    }
    if (!answered) {
      const ReadError& error = answered.Error();
      if (error.kind == ErrorKind::Stopped) {
        sweep.failure.emplace();
        sweep.failure->stopped = true;
        return sweep;
      }
      const bool refused = error.kind == ErrorKind::InvalidText && invalidText != nullptr &&
                           (refusedEverywhere || (!all && !first));
      if (!refused && (all || first || error.kind == ErrorKind::InvalidText))
        continue;
      sweep.failure = Status(error.kind == ErrorKind::InvalidText
                                 ? std::string(invalidText) + ": " + error.message
                                 : Unavailable(*database, error));
      return sweep;
    }
    sweep.count += answered.Value();
    if (first && sweep.count > 0)
      break;
  }
  if (!sweep.known)
    sweep.failure = Status("550 invalid database, use \"SHOW DB\" for list of databases");
  else if (sweep.count == 0 && !sweep.failure)
    sweep.failure = Status("552 no match");
  return sweep;
}

}  // namespace

ProtocolSession::ProtocolSession(const Databases& databases, const Limits& limits,
                                 ServerIdentity identity, std::string messageId)
    : databases(databases),
      limits(limits),
      identity(std::move(identity)),
      messageId(std::move(messageId)) {}

// The 220 greeting: the angle brackets hold the capabilities, here mime, which OPTION MIME turns
// on, and the message id comes last on the line.
std::string ProtocolSession::Banner() const {
  return "220 " + identity.host + " qlserve " + identity.version + " <mime> " + messageId + "\r\n";
}

Reply ProtocolSession::AnswerOverlong() {
  // An overlong line uses up the connection's allowance like any other command, though the limit
  // itself is tested in Answer.
  ++commands;
  return Status("500 line too long (at most " + std::to_string(COMMAND_LINE_BYTES) + " bytes)");
}

Reply ProtocolSession::Stopped(StopCause cause) const {
  if (cause == StopCause::ShuttingDown)
    return Status("421 server shutting down", true);
  return Status("420 server temporarily unavailable: the search took longer than " +
                BoundText(limits.scanMillis) + " and was stopped");
}

Reply ProtocolSession::Answer(std::string_view line, std::stop_token stop) {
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
    return Define(words, stop);
  if (command == "MATCH" || command == "M")
    return Match(words, stop);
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
                    "strategy is a name from SHOW STRAT, . for the default: the headwords a\n"
                    "lookup of the word finds, else suggestions for it.\n");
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

Reply ProtocolSession::Define(const std::vector<std::string>& words, const std::stop_token& stop) {
  if (words.size() != 3)
    return Status("501 syntax error, illegal parameters");
  ++defines;
  const std::string& word = words[2];
  const auto catalog = databases.Current();
  // Definitions are decoded into body while it stays under REPLY_BUFFER_BYTES; the one that
  // crosses it, and every one after, are left pending for the reply's stream.
  std::string body;
  std::vector<PendingDefinition> pending;
  std::size_t bodyBefore = 0;
  std::size_t pendingBefore = 0;
  std::string shownFor;  // an answer by base forms says so in its 150 line
  auto gather = [&](const Database& database, const std::shared_ptr<const OpenDatabase>& open,
                    std::size_t room) -> Result<std::size_t> {
    bodyBefore = body.size();
    pendingBefore = pending.size();
    auto found = open->searcher.Lookup(word, 0, stop);
    if (!found)
      return found.Error();
    if (found.Value().kind == search::MatchKind::Suggested)
      return std::size_t{0};
    if (found.Value().kind == search::MatchKind::Inflected && shownFor.empty())
      shownFor = ShownInstead(word, found.Value());
    std::size_t added = 0;
    for (const auto& hit : found.Value().hits) {
      for (const auto& match : hit.entries) {
        if (added == room)
          return added;
        ++added;
        std::string heading = "151 " + QuoteWord(hit.headword) + " " + database.Name() + " " +
                              QuoteWord(open->title) + "\r\n";
        if (mime)
          heading += MIME_HEADER;
        if (!pending.empty() || body.size() + heading.size() >= REPLY_BUFFER_BYTES) {
          pending.push_back({std::move(heading),
                             search::RenderEscapes(hit.headword),
                             open,
                             &database,
                             match.index,
                             0,
                             nullptr,
                             {}});
          continue;
        }
        body += heading;
        if (auto appended = AppendDefinition(body, pending, open, database, match.index,
                                             search::RenderEscapes(hit.headword));
            !appended)
          return appended.Error();
      }
    }
    return added;
  };
  auto undo = [&] {
    body.resize(bodyBefore);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(pendingBefore), pending.end());
  };
  Sweep sweep =
      SweepDatabases(*catalog, words[1], limits.maxDefinitions, nullptr, false, gather, undo);
  if (sweep.failure)
    return std::move(*sweep.failure);
  Reply reply{"150 " + std::to_string(sweep.count) + " definitions retrieved" + shownFor + "\r\n" +
              body};
  if (pending.empty())
    reply.text += "250 ok\r\n";
  else {
    reply.rest = std::make_unique<DefineStream>(catalog, std::move(pending));
    reply.text.shrink_to_fit();  // held while a client that does not read keeps it
  }
  return reply;
}

Reply ProtocolSession::Match(const std::vector<std::string>& words, const std::stop_token& stop) {
  if (words.size() != 4)
    return Status("501 syntax error, illegal parameters");
  ++matches;
  // The default strategy "." answers as a lookup does: the word's headwords as the lookup finds
  // them, else its suggestions, so that DICT clients get what every other front end gives.
  const bool lookup = words[2] == ".";
  const std::optional<Strategy> named = lookup ? Strategy::Exact : search::StrategyNamed(words[2]);
  if (!named)
    return Status("551 invalid strategy, use \"SHOW STRAT\" for a list of strategies");
  const Strategy strategy = *named;
  const std::string& word = words[3];
  // The protocol's text is UTF-8: bytes that are not would match inside characters.
  if (const std::size_t invalid = FirstInvalidUtf8(word); invalid != std::string_view::npos)
    return Status("501 syntax error, illegal parameters: text not valid UTF-8 at byte " +
                  std::to_string(invalid));
  const std::shared_ptr<const Catalog> catalog = databases.Current();
  // A scan over every database: each scanned side by side for all the answer may hold, of which
  // the sweep below takes what fits in order (the first hits of a scan are those of a shorter
  // one), so the answer is the one of the databases scanned one after another.
  std::vector<std::optional<Result<search::MatchAnswer>>> early;
  if (words[1] == "*" && search::StrategyOf(strategy).scans && catalog->size() > 1 &&
      databases.HasHelpers()) {
    early.resize(catalog->size());
    // Acquired first, so that the databases whose tables the budget keeps go first.
    std::vector<Result<std::shared_ptr<const OpenDatabase>>> opens;
    for (const auto& database : *catalog)
      opens.push_back(database->Acquire());
    databases.SideBySide(
        catalog->size(), limits.maxMatches,
        [&](std::size_t i) {
          early[i] = opens[i] ? opens[i].Value()->searcher.Match(
                                    strategy, word,
                                    search::MatchBound{limits.maxMatches, MATCH_LISTED_BYTES}, stop)
                              : Result<search::MatchAnswer>(opens[i].Error());
          return *early[i] ? early[i]->Value().hits.size() : 0;
        },
        [&](std::size_t i) { return opens[i] && opens[i].Value()->searcher.TableKept(strategy); });
  }
  std::string body;
  std::size_t bodyBefore = 0;
  bool full = false;  // the listed bytes reached MATCH_LISTED_BYTES: the list ends there
  auto gather = [&](const Database& database, const std::shared_ptr<const OpenDatabase>& open,
                    std::size_t room) -> Result<std::size_t> {
    bodyBefore = body.size();
    if (full || body.size() >= MATCH_LISTED_BYTES) {
      full = true;
      return std::size_t{0};
    }
    std::vector<std::string> headwords;
    bool cut = false;  // the search left a headword off for its bytes
    if (lookup) {
      auto found = open->searcher.Lookup(word, std::min(room, search::DEFAULT_SUGGESTIONS), stop);
      if (!found)
        return found.Error();
      for (const auto& hit : found.Value().hits)
        headwords.push_back(hit.headword);
      for (const auto& suggestion : found.Value().suggestions)
        headwords.push_back(suggestion.headword);
    } else {
      // The search collects no more headword bytes than the list has room for; a scan made
      // side by side above was bounded alike.
      std::size_t at = 0;
      while (at < early.size() && (*catalog)[at].get() != &database)
        ++at;
      auto answer = at < early.size() && early[at]
                        ? std::move(*early[at])
                        : open->searcher.Match(
                              strategy, word,
                              search::MatchBound{room, MATCH_LISTED_BYTES - body.size()}, stop);
      if (!answer)
        return answer.Error();
      for (auto& hit : answer.Value().hits)
        headwords.push_back(std::move(hit.headword));
      cut = answer.Value().cut && headwords.size() < room;
    }
    headwords.resize(std::min(headwords.size(), room));
    std::size_t listed = 0;
    for (const auto& headword : headwords) {
      std::string line = database.Name() + " " + QuoteWord(headword) + "\r\n";
      if (body.size() + line.size() > MATCH_LISTED_BYTES) {
        full = true;
        break;
      }
      body += line;
      ++listed;
    }
    if (cut)  // left off for its bytes, not its number
      full = true;
    return listed;
  };
  auto undo = [&] { body.resize(bodyBefore); };
  Sweep sweep = SweepDatabases(
      *catalog, words[1], limits.maxMatches, "501 syntax error, illegal parameters",
      !lookup && (strategy == Strategy::Re || strategy == Strategy::Regexp), gather, undo);
  if (sweep.failure)
    return std::move(*sweep.failure);
  std::string text = "152 " + std::to_string(sweep.count) + " matches found\r\n";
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
    const auto strategies = search::Strategies();
    std::string text = "111 " + std::to_string(strategies.size()) + " strategies available\r\n";
    for (const search::StrategyInfo& strategy : strategies)
      text += std::string(strategy.name) + " " + QuoteWord(strategy.description) + "\r\n";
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
  // The count in the 110 line and the lines themselves come from this one snapshot, so they agree
  // even if the list is replaced during the loop.
  const auto catalog = databases.Current();
  if (catalog->empty())
    return Status("554 no databases present");
  std::string body;
  for (const auto& database : *catalog) {
    // Each database is opened if it is not open yet, because the title shown is stored in the
    // dictionary itself.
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
        text,
        "Title: " + info.title + "\nEntries: " + std::to_string(info.dictionary.All().Size()) +
            "\nFile size: " + std::to_string(header.fileSize) + " bytes" +
            "\nOrdering: " + (header.ignoreCase ? "bytes, A-Z folded to a-z" : "bytes") +
            "\nEncoding: " + (header.gbk ? "GBK (served as UTF-8)" : "UTF-8") + "\nDescription:\n");
    // The information entry holds the description whole where the header holds a part.
    const auto whole = info.dictionary.InformationEntry();
    if (!whole) {
      AppendTextLines(text, search::RenderEscapes(info.description) + "\n");
      AppendTextEnd(text);
      return Reply{text + "250 ok\r\n"};
    }
    std::vector<PendingDefinition> pending;
    if (auto appended = AppendDefinition(text, pending, open.Value(), *database, *whole, "");
        !appended) {
      database->Forget(open.Value());
      return Status(Unavailable(*database, appended.Error()));
    }
    Reply reply{std::move(text)};
    if (pending.empty())
      reply.text += "250 ok\r\n";
    else
      reply.rest = std::make_unique<DefineStream>(catalog, std::move(pending));
    return reply;
  }
  return Status("550 invalid database, use \"SHOW DB\" for list of databases");
}

}  // namespace quillory::server
