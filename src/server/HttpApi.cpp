#include "server/HttpApi.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "format/Utf8.h"
#include "server/JsonWriter.h"
#include "server/LookupPage.h"
#include "server/PageFiles.h"

namespace quillory::server {

namespace {

using Json = nlohmann::ordered_json;
using search::Strategy;

constexpr std::size_t DEFAULT_SUGGEST = 10;
constexpr std::size_t MOST_SUGGEST = 100;
constexpr std::size_t DEFAULT_MATCHES = 100;
constexpr std::size_t DEFAULT_SEARCH_HITS = 50;

std::string Dump(const Json& json) {
  // Stored bytes that are not UTF-8 (a UTF-8 dictionary's are passed through) become U+FFFD.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

HttpAnswer JsonAnswer(const Json& json, std::string etag, unsigned status = 200) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = Dump(json);
  answer.body += '\n';
  answer.etag = std::move(etag);
  return answer;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// application/x-www-form-urlencoded: "+" is a space, %XX a byte.
std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0)
        return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A request's parameters, or the 400 answer that says which one is wrong.
struct Query {
  std::map<std::string, std::string> values;
  std::optional<HttpAnswer> error;

  const std::string* Find(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
  }
};

Query ParseQuery(std::string_view text) {
  Query query;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty())
      continue;
    const auto equals = pair.find('=');
    auto name = PercentDecoded(pair.substr(0, equals));
    auto value = PercentDecoded(equals == std::string_view::npos ? std::string_view()
                                                                 : pair.substr(equals + 1));
    if (!name || !value) {
      query.error = ErrorAnswer(400, "bad-encoding",
                                "a parameter's percent-encoding is broken: " + std::string(pair));
      return query;
    }
    if (!IsValidUtf8(*name) || !IsValidUtf8(*value)) {
      query.error =
          ErrorAnswer(400, "bad-encoding", "parameter " + *name + " is not UTF-8 once decoded");
      return query;
    }
    // The last of a repeated parameter holds, as most servers take it.
    query.values[*name] = std::move(*value);
  }
  return query;
}

// The required text parameter name, or the answer for its absence.
std::optional<HttpAnswer> Required(const Query& query, const std::string& name) {
  const std::string* value = query.Find(name);
  if (value == nullptr || value->empty())
    return ErrorAnswer(400, "missing-parameter", "give " + name + "=...");
  return std::nullopt;
}

// limit=N within 1..most, else fallback; false (and the answer) for a bad one.
std::optional<HttpAnswer> Limit(const Query& query, std::size_t fallback, std::size_t most,
                                std::size_t& limit) {
  limit = std::min(fallback, most);
  const std::string* text = query.Find("limit");
  if (text == nullptr)
    return std::nullopt;
  std::size_t parsed = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
  if (error != std::errc() || end != text->data() + text->size() || parsed == 0 || parsed > most)
    return ErrorAnswer(400, "bad-parameter",
                       "limit must be a count from 1 to " + std::to_string(most));
  limit = parsed;
  return std::nullopt;
}

std::uint64_t Fnv(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

template <typename Number>
std::uint64_t FnvNumber(std::uint64_t hash, Number number) {
  const auto value = static_cast<std::uint64_t>(number);
  return Fnv(hash, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

// Each database of a catalog as acquired once for a request: the ETag and the answer read the
// same copies, for one stat per database.
using Acquired = std::vector<Result<std::shared_ptr<const OpenDatabase>>>;

Acquired AcquireAll(const Catalog& catalog) {
  Acquired acquired;
  acquired.reserve(catalog.size());
  for (const auto& database : catalog)
    acquired.push_back(database->Acquire());
  return acquired;
}

// The catalog's ETag: every database's name, path and file identity; empty when one cannot
// be opened (an answer that cannot be told apart from the next is not tagged).
std::string CatalogTag(const Catalog& catalog, const Acquired& acquired) {
  std::uint64_t hash = Fnv(14695981039346656037ULL, QUILLORY_VERSION);
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    if (!acquired[i])
      return "";
    const OpenDatabase& file = *acquired[i].Value();
    hash = Fnv(hash, catalog[i]->Name());
    hash = Fnv(hash, std::string_view("\0", 1));
    hash = Fnv(hash, catalog[i]->Path());
    hash = FnvNumber(hash, file.device);
    hash = FnvNumber(hash, file.inode);
    hash = FnvNumber(hash, file.size);
    hash = FnvNumber(hash, file.changeNanos);
  }
  char hex[17] = {};
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("\"q") + hex + "\"";
}

HttpAnswer StoppedAnswer() {
  HttpAnswer answer = ErrorAnswer(503, "unavailable", "the search was stopped");
  answer.stopped = true;
  return answer;
}

HttpAnswer UnknownDatabase(const std::string& name) {
  return ErrorAnswer(404, "no-such-database",
                     "no database " + name + " (see /api/databases; * for all, ! for the first)");
}

HttpAnswer UnavailableAnswer(const Database& database, const ReadError& error) {
  return ErrorAnswer(503, "unavailable",
                     "database " + database.Name() + " is unavailable: " + error.Describe());
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Runs answer(database, open) on each database choice names, in catalog order, until it
// returns false for "!" (an answer found) or an error ends the request. A database that cannot
// be read is listed in unavailable (for several) or ends the request with 503 (for one); a
// text that the database cannot hold (InvalidText: a GBK one) is skipped, unless patterns
// (a regular expression refused is the caller's fault: 400). Returns the answer that ended the
// request, if any.
template <typename Visit>
std::optional<HttpAnswer> EachChosen(const Catalog& catalog, const Acquired& acquired,
                                     const DatabaseChoice& choice, Json& unavailable, bool patterns,
                                     Visit&& visit) {
  bool known = choice.Several();
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    const auto& database = catalog[i];
    if (!choice.Includes(*database))
      continue;
    known = true;
    bool more = true;
    auto answered = acquired[i] ? OverOpen(*database, acquired[i].Value(),
                                           [&](const OpenDatabase& open) -> Result<bool> {
                                             auto result = visit(*database, open);
                                             if (result)
                                               more = result.Value();
                                             return result;
                                           })
                                : Result<bool>(acquired[i].Error());
    if (!answered) {
      const ReadError& error = answered.Error();
      if (error.kind == ErrorKind::Stopped)
        return StoppedAnswer();
      if (error.kind == ErrorKind::InvalidText && patterns)
        return ErrorAnswer(400, "bad-pattern", error.Describe());
      if (error.kind == ErrorKind::InvalidText)
        continue;
      if (!choice.Several())
        return UnavailableAnswer(*database, error);
      unavailable.push_back(Json{{"db", database->Name()}, {"error", error.Describe()}});
      continue;
    }
    if (!more)
      break;
  }
  if (!known)
    return UnknownDatabase(choice.name);
  return std::nullopt;
}

void PutUnavailable(Json& json, Json unavailable) {
  if (!unavailable.empty())
    json["unavailable"] = std::move(unavailable);
}

std::string Encoding(const OpenDatabase& open) {
  return open.searcher.TextEncoding() == search::Encoding::Gbk ? "gbk" : "utf-8";
}

// What every dictionary route is given: the catalog as acquired once for the request, its
// ETag, the parameters and the databases they choose. Lives for one Answer.
struct Request {
  const Databases& databases;  // for SideBySide
  const Catalog& catalog;
  const Acquired& acquired;
  const std::string& tag;
  const Query& query;
  const DatabaseChoice& choice;
  const Limits& limits;
  std::stop_token stop;
};

// Whether a request over every database scans them side by side first (a route on the pool
// over several databases), its answer then made from theirs in catalog order as EachChosen
// would make it from the databases searched one after another.
bool SideBySide(const Request& request, bool scans) {
  return scans && request.choice.all && request.catalog.size() > 1 &&
         request.databases.HasHelpers();
}

// What fn(open) gives for each database acquired, side by side, in catalog order, until the
// first ones hold enough answers (as counted by answers); nothing for the others (EachChosen
// answers for those not acquired, and reaches none after enough). Where ready is given, the
// databases it holds ready are searched first (see Databases::SideBySide).
template <typename Fn, typename Count>
auto EachSideBySide(const Request& request, std::size_t enough, Fn&& fn, Count&& answers,
                    const std::function<bool(const OpenDatabase&)>& ready = {})
    -> std::vector<std::optional<decltype(fn(std::declval<const OpenDatabase&>()))>> {
  std::vector<std::optional<decltype(fn(std::declval<const OpenDatabase&>()))>> made(
      request.catalog.size());
  std::function<bool(std::size_t)> first;
  if (ready)
    first = [&](std::size_t i) {
      return request.acquired[i] && ready(*request.acquired[i].Value());
    };
  request.databases.SideBySide(
      request.catalog.size(), enough,
      [&](std::size_t i) -> std::size_t {
        if (!request.acquired[i])
          return 0;
        made[i].emplace(fn(*request.acquired[i].Value()));
        return answers(*made[i]);
      },
      first);
  return made;
}

// Where database stands in catalog.
std::size_t IndexIn(const Catalog& catalog, const Database& database) {
  std::size_t at = 0;
  while (at < catalog.size() && catalog[at].get() != &database)
    ++at;
  return at;
}

// /healthz and /readyz (HttpApi::Health); no query, no ETag.
HttpAnswer AnswerHealth(const Catalog& catalog, bool readiness, bool draining) {
  Json failing = Json::array();
  for (const auto& database : catalog) {
    auto open = database->Acquire();
    if (!open)
      failing.push_back(Json{{"db", database->Name()}, {"error", open.Error().Describe()}});
  }
  const std::size_t available = catalog.size() - failing.size();
  const char* status = !readiness       ? "serving"
                       : draining       ? "draining"
                       : available == 0 ? "unavailable"
                                        : "ready";
  Json json{{"status", status}, {"databases", catalog.size()}, {"available", available}};
  if (!failing.empty())
    json["failing"] = std::move(failing);
  return JsonAnswer(json, "", readiness && (draining || available == 0) ? 503 : 200);
}

// /api/databases: each database's name and, when it opens, what its header says.
HttpAnswer AnswerDatabases(const Request& request) {
  Json list = Json::array();
  for (std::size_t i = 0; i < request.catalog.size(); ++i) {
    Json item{{"name", request.catalog[i]->Name()}};
    const auto& open = request.acquired[i];
    if (!open) {
      item["available"] = false;
      item["error"] = open.Error().Describe();
    } else {
      const OpenDatabase& file = *open.Value();
      auto information = WholeInformation(file);
      if (!information) {
        request.catalog[i]->Forget(open.Value());
        item["available"] = false;
        item["error"] = information.Error().Describe();
        list.push_back(std::move(item));
        continue;
      }
      item["available"] = true;
      item["title"] = file.title;
      item["description"] = search::RenderEscapes(file.description);
      item["information"] = std::move(information).Value();
      item["entries"] = file.dictionary.All().Size();
      item["ordering"] = file.dictionary.Info().ignoreCase ? "ascii-case-folded" : "bytes";
      item["encoding"] = Encoding(file);
    }
    list.push_back(std::move(item));
  }
  return JsonAnswer(Json{{"databases", std::move(list)}}, request.tag);
}

// A shown definition as runs of text and cross-references ({"text": ...} and {"see": ...}), so
// that no client repeats the rule of what a reference is: runs of text side by side are one.
// The runs are the text's bytes in order (a reference's braces dropped), so a run of text is
// written as the slice of text it covers, never copied.
void WriteParts(JsonWriter& json, std::string_view text) {
  json.BeginArray();
  search::ReferenceSplitter splitter;
  std::size_t at = 0;       // where in text the runs handed on so far end
  std::size_t pending = 0;  // where the run of text not written yet begins, if inText
  bool inText = false;
  const search::ReferenceSplitter::Run run = [&](std::string_view piece, bool reference) {
    if (reference) {
      if (inText) {
        json.BeginObject();
        json.Field("text", text.substr(pending, at - pending));
        json.EndObject();
        inText = false;
      }
      json.BeginObject();
      json.Field("see", piece);
      json.EndObject();
      at += piece.size() + 2;
      return;
    }
    if (!inText && !piece.empty()) {
      pending = at;
      inText = true;
    }
    at += piece.size();
  };
  splitter.Write(text, run);
  splitter.Finish(run);
  if (inText) {
    json.BeginObject();
    json.Field("text", text.substr(pending, at - pending));
    json.EndObject();
  }
  json.EndArray();
}

// WriteParts for a text whose escaped bytes out holds at [from, to) (JsonWriter::ValidString
// wrote them): each part copied from those, so that the text is escaped once. No brace is
// escaped or made by an escape, so the n-th brace of the text is the n-th of the escaped bytes.
void WriteEscapedParts(JsonWriter& json, const std::string& out, std::string_view text,
                       std::size_t from, std::size_t to) {
  json.BeginArray();
  search::ReferenceSplitter splitter;
  std::size_t at = 0;          // where in text the runs handed on so far end
  std::size_t done = 0;        // where in text the parts written so far end
  std::size_t doneOut = from;  // the same place in out
  const search::ReferenceSplitter::Run run = [&](std::string_view piece, bool reference) {
    if (!reference) {
      at += piece.size();
      return;
    }
    // at is the reference's open brace: past the braces of the text before it, in out too.
    std::size_t open = doneOut;
    for (const char c : text.substr(done, at - done)) {
      if (c == '{' || c == '}')
        open = out.find_first_of("{}", open) + 1;
    }
    open = out.find('{', open);
    const std::size_t close = out.find('}', open + 1);
    if (at > done) {
      json.BeginObject();
      json.Key("text");
      json.StringAt(doneOut, open - doneOut);
      json.EndObject();
    }
    json.BeginObject();
    json.Key("see");
    json.StringAt(open + 1, close - open - 1);
    json.EndObject();
    done = at += piece.size() + 2;
    doneOut = close + 1;
  };
  splitter.Write(text, run);
  splitter.Finish(run);
  if (done < text.size()) {
    json.BeginObject();
    json.Key("text");
    json.StringAt(doneOut, to - doneOut);
    json.EndObject();
  }
  json.EndArray();
}

// /api/define: the entries of word in the chosen databases, or suggestions where none has it.
// Written as JSON text as it goes (JsonWriter): each definition is there three times (shown,
// in parts, raw), and a tree of it would cost an allocation per value and a walk to dump.
HttpAnswer AnswerDefine(const Request& request) {
  if (auto missing = Required(request.query, "word"))
    return *missing;
  const std::string& word = *request.query.Find("word");
  // The definitions are written into the body as they are read, behind a head that takes one
  // found; where none is, the body is written again (its definitions then an empty list).
  HttpAnswer answer;
  JsonWriter definitions(answer.body);
  definitions.BeginObject();
  definitions.Field("word", word);
  definitions.Field("db", request.choice.name);
  definitions.Field("found", true);
  definitions.Key("definitions");
  definitions.BeginArray();
  std::size_t defined = 0;
  std::string suggestionsText;
  JsonWriter suggestions(suggestionsText);
  suggestions.BeginArray();
  std::set<std::string> suggested;
  bool truncated = false;
  std::string stored;
  Json unavailable = Json::array();
  auto ended = EachChosen(
      request.catalog, request.acquired, request.choice, unavailable, false,
      [&](const Database& database, const OpenDatabase& open) -> Result<bool> {
        auto found = open.searcher.Lookup(word, search::DEFAULT_SUGGESTIONS, request.stop);
        if (!found)
          return found.Error();
        const search::LookupAnswer& lookup = found.Value();
        if (lookup.kind == search::MatchKind::Suggested) {
          for (const auto& suggestion : lookup.suggestions) {
            std::string headword = search::RenderEscapes(suggestion.headword);
            if (!suggested.insert(headword).second)
              continue;
            suggestions.BeginObject();
            suggestions.Field("db", database.Name());
            suggestions.Field("headword", headword);
            suggestions.Field("distance", std::uint64_t{suggestion.distance});
            suggestions.Field("match", "spelling");
            suggestions.EndObject();
          }
          return true;
        }
        for (const auto& hit : lookup.hits) {
          const std::string headword = search::RenderEscapes(hit.headword);
          for (const auto& entry : hit.entries) {
            if (defined == request.limits.maxDefinitions) {
              truncated = true;
              return false;
            }
            auto read = open.dictionary.ReadEntry(entry.index, stored);
            if (!read)
              return read.Error();
            const std::string_view definition = read.Value().definition;
            const std::string text = Shown(open, definition);
            ++defined;
            // Each definition is there three times over, with a little JSON around it.
            answer.body.reserve(answer.body.size() + 3 * definition.size() + 512);
            definitions.BeginObject();
            definitions.Field("db", database.Name());
            definitions.Field("title", open.title);
            definitions.Field("headword", headword);
            definitions.Field("copy", entry.copy);
            definitions.Field("label", search::HomographLabel(headword, entry.copy));
            definitions.Field("index", entry.index);
            definitions.Field("match", search::MatchKindName(hit.kind));
            definitions.Key("text");
            const std::size_t escaped = answer.body.size() + 1;  // past the opening quote
            const bool valid = definitions.ValidString(text);
            const std::size_t escapedEnd = answer.body.size() - 1;
            definitions.Key("parts");
            if (valid)
              WriteEscapedParts(definitions, answer.body, text, escaped, escapedEnd);
            else
              WriteParts(definitions, text);
            // A UTF-8 dictionary's stored bytes are its raw text as they are.
            if (open.searcher.TextEncoding() == search::Encoding::Utf8) {
              definitions.Field("raw", definition);
            } else {
              auto raw = open.searcher.Utf8(definition);
              definitions.Field("raw", raw ? std::string_view(raw.Value()) : definition);
            }
            definitions.EndObject();
          }
        }
        return !request.choice.first;
      });
  if (ended)
    return *ended;
  definitions.EndArray();
  suggestions.EndArray();
  const bool found = defined > 0;
  JsonWriter* json = &definitions;
  std::optional<JsonWriter> again;
  if (!found) {
    answer.body.clear();
    json = &again.emplace(answer.body);
    json->BeginObject();
    json->Field("word", word);
    json->Field("db", request.choice.name);
    json->Field("found", false);
    json->Key("definitions");
    json->Raw("[]");
  }
  json->Key("suggestions");
  json->Raw(found ? std::string_view("[]") : std::string_view(suggestionsText));
  json->Field("truncated", truncated);
  if (!unavailable.empty()) {
    json->Key("unavailable");
    json->Raw(Dump(unavailable));
  }
  json->EndObject();
  answer.body += '\n';
  answer.etag = request.tag;
  return answer;
}

// /api/match and /api/suggest: the headwords a strategy finds (suggest: by prefix, then by
// spelling when none starts so, each headword once over the databases).
HttpAnswer AnswerMatches(const Request& request, bool suggest) {
  const std::string key = suggest ? "prefix" : "word";
  if (auto missing = Required(request.query, key))
    return *missing;
  const std::string& word = *request.query.Find(key);
  Strategy strategy = suggest ? Strategy::Prefix : Strategy::Lev;
  if (!suggest) {
    const std::string* name = request.query.Find("strategy");
    if (name != nullptr && !name->empty() && *name != ".") {
      const std::optional<Strategy> named = search::StrategyNamed(*name);
      if (!named)
        return ErrorAnswer(400, "bad-parameter",
                           "no strategy " + *name + " (" + search::StrategyNames() + ")");
      strategy = *named;
    }
  }
  std::size_t limit = 0;
  if (auto bad = Limit(request.query, suggest ? DEFAULT_SUGGEST : DEFAULT_MATCHES,
                       suggest ? MOST_SUGGEST : request.limits.maxMatches, limit))
    return *bad;
  Json found = Json::array();
  std::set<std::string> seen;  // a suggestion names a headword once over the databases
  bool truncated = false;
  std::size_t listed = 0;  // bytes of the headwords found, bounded by MATCH_LISTED_BYTES
  Json unavailable = Json::array();
  using Hits = Result<search::MatchAnswer>;
  auto collect = [&](Strategy used, std::string_view how) {
    // One more than fits tells whether the answer was cut.
    std::vector<std::optional<Hits>> early;
    if (SideBySide(request, search::StrategyOf(used).scans))
      early = EachSideBySide(
          request, limit + 1,
          [&](const OpenDatabase& open) -> Hits {
            return open.searcher.Match(
                used, word, search::MatchBound{limit + 1, MATCH_LISTED_BYTES}, request.stop);
          },
          [](const Hits& hits) { return hits ? hits.Value().hits.size() : 0; },
          [&](const OpenDatabase& open) { return open.searcher.TableKept(used); });
    return EachChosen(
        request.catalog, request.acquired, request.choice, unavailable,
        used == Strategy::Re || used == Strategy::Regexp,
        [&](const Database& database, const OpenDatabase& open) -> Result<bool> {
          if (found.size() >= limit || truncated) {
            truncated = true;
            return false;
          }
          if (listed >= MATCH_LISTED_BYTES) {
            truncated = true;
            return false;
          }
          // One more than fits tells whether the answer was cut by number; the search collects
          // no more headword bytes than the list has room for, and says when it left one off.
          const std::size_t room = limit - found.size() + 1;
          const std::size_t at = IndexIn(request.catalog, database);
          Hits answer = at < early.size() && early[at]
                            ? std::move(*early[at])
                            : open.searcher.Match(
                                  used, word, search::MatchBound{room, MATCH_LISTED_BYTES - listed},
                                  request.stop);
          if (!answer)
            return answer.Error();
          if (answer.Value().hits.size() > room)
            answer.Value().hits.resize(room);
          const std::size_t before = found.size();
          if (answer.Value().cut && answer.Value().hits.size() < room)
            truncated = true;
          for (const auto& hit : answer.Value().hits) {
            std::string headword = search::RenderEscapes(hit.headword);
            if (suggest && !seen.insert(headword).second)
              continue;
            if (found.size() == limit || listed + headword.size() > MATCH_LISTED_BYTES) {
              truncated = true;
              break;
            }
            listed += headword.size();
            Json item{{"db", database.Name()}, {"headword", std::move(headword)}};
            if (suggest)
              item["match"] = how;
            found.push_back(std::move(item));
          }
          return !(request.choice.first && found.size() > before);
        });
  };
  if (auto ended = collect(strategy, "prefix"))
    return *ended;
  if (suggest && found.empty()) {
    // Nothing starts so: the headwords one or two edits away, as a misspelt start.
    if (auto ended = collect(Strategy::Lev, "spelling"))
      return *ended;
  }
  Json json{{suggest ? "prefix" : "word", word}, {"db", request.choice.name}};
  if (!suggest)
    json["strategy"] = search::StrategyName(strategy);
  json[suggest ? "suggestions" : "matches"] = std::move(found);
  json["truncated"] = truncated;
  PutUnavailable(json, std::move(unavailable));
  return JsonAnswer(json, request.tag);
}

HttpAnswer AnswerMatch(const Request& request) {
  return AnswerMatches(request, false);
}

HttpAnswer AnswerSuggest(const Request& request) {
  return AnswerMatches(request, true);
}

// /api/search: the entries whose definitions hold text, case folded, with the line that does.
HttpAnswer AnswerSearch(const Request& request) {
  if (auto missing = Required(request.query, "text"))
    return *missing;
  const std::string& text = *request.query.Find("text");
  std::size_t limit = 0;
  if (auto bad = Limit(request.query, DEFAULT_SEARCH_HITS, request.limits.maxMatches, limit))
    return *bad;
  Json hits = Json::array();
  bool truncated = false;
  search::TextSearch options;
  options.foldCase = true;
  Json unavailable = Json::array();
  auto take = [&](const Database& database, const search::DefinitionHit& hit) {
    if (hits.size() == limit) {
      truncated = true;
      return false;
    }
    hits.push_back(Json{{"db", database.Name()},
                        {"headword", hit.headword},
                        {"copy", hit.copy},
                        {"label", search::HomographLabel(hit.headword, hit.copy)},
                        {"index", hit.index},
                        {"line", hit.line}});
    return true;
  };
  // Over every database side by side: the first limit + 1 hits of each, then the error that
  // ended its search, if any (seen only where take would have gone on to it).
  struct Found {
    std::vector<search::DefinitionHit> hits;
    Status failure;
  };
  std::vector<std::optional<Found>> early;
  if (SideBySide(request, true))
    early = EachSideBySide(
        request, limit + 1,
        [&](const OpenDatabase& open) {
          Found found;
          auto searched = open.searcher.SearchDefinitions(
              text, options,
              [&](const search::DefinitionHit& hit) {
                found.hits.push_back(hit);
                return found.hits.size() <= limit;
              },
              request.stop);
          if (!searched)
            found.failure = Status(searched.Error());
          return found;
        },
        [](const Found& found) { return found.hits.size(); });
  auto ended = EachChosen(
      request.catalog, request.acquired, request.choice, unavailable, false,
      [&](const Database& database, const OpenDatabase& open) -> Result<bool> {
        const std::size_t before = hits.size();
        const std::size_t at = IndexIn(request.catalog, database);
        if (at < early.size() && early[at]) {
          bool more = true;
          for (const search::DefinitionHit& hit : early[at]->hits) {
            if (!(more = take(database, hit)))
              break;
          }
          if (more && !early[at]->failure)
            return early[at]->failure.Error();
        } else {
          auto searched = open.searcher.SearchDefinitions(
              text, options, [&](const search::DefinitionHit& hit) { return take(database, hit); },
              request.stop);
          if (!searched)
            return searched.Error();
        }
        return !truncated && !(request.choice.first && hits.size() > before);
      });
  if (ended)
    return *ended;
  Json json{{"text", text},
            {"db", request.choice.name},
            {"hits", std::move(hits)},
            {"truncated", truncated}};
  PutUnavailable(json, std::move(unavailable));
  return JsonAnswer(json, request.tag);
}

// The page's HTML as built into the program.
std::string_view PageHtml() {
  for (const PageFile& file : PageFiles()) {
    if (file.path == "/")
      return file.bytes;
  }
  return {};
}

// The page's tag: the catalog's, and the page's own bytes, which a new build changes.
std::string PageTag(std::string tag) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : PageHtml()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  if (tag.size() >= 2)
    tag.insert(tag.size() - 1, "-p" + std::to_string(hash % 1000000007ULL));
  return tag;
}

// The answer of another route for the page, under the page's parameter names.
Json AnswerFor(HttpAnswer (*route)(const Request&), const Request& request, const std::string& key,
               const std::string& value, std::string& error) {
  Query asked = request.query;
  asked.values[key] = value;
  const HttpAnswer answer =
      route(Request{request.databases, request.catalog, request.acquired, request.tag, asked,
                    request.choice, request.limits, request.stop});
  Json json = Json::parse(answer.body, nullptr, false);
  if (answer.status != 200 && error.empty())
    error = json.is_object() ? json.value("message", "error") : "error";
  return json;
}

// "/": the lookup page, with the answer to ?q= (or ?text=) in it (LookupPage.h).
HttpAnswer AnswerPage(const Request& request) {
  PageContent content;
  const std::string* word = request.query.Find("q");
  const std::string* text = request.query.Find("text");
  content.word = word != nullptr ? *word : "";
  content.text = text != nullptr ? *text : "";
  content.db = request.choice.name;
  const Json databases = Json::parse(AnswerDatabases(request).body, nullptr, false);
  content.databases = &databases;
  Json define;
  Json found;
  if (Trim(content.word).size() != 0) {
    define = AnswerFor(AnswerDefine, request, "word", content.word, content.error);
    content.define = &define;
  } else if (Trim(content.text).size() != 0) {
    found = AnswerFor(AnswerSearch, request, "text", content.text, content.error);
    content.search = &found;
  }
  HttpAnswer answer;
  answer.contentType = "text/html; charset=utf-8";
  answer.body = RenderLookupPage(PageHtml(), content);
  answer.etag = request.tag;
  return answer;
}

struct Route {
  std::string_view path;
  HttpAnswer (*answer)(const Request& request);  // null for /healthz, answered apart
  bool scans;  // may read every headword or entry (HttpApi::MayScan)
};

// The routes docs/http.md describes; a new one is a line here and its function above.
constexpr Route ROUTES[] = {
    {"/api/databases", AnswerDatabases, false},
    {"/api/define", AnswerDefine, false},
    {"/api/match", AnswerMatch, true},
    {"/api/suggest", AnswerSuggest, true},
    {"/api/search", AnswerSearch, true},
    {"/healthz", nullptr, false},
    {"/", AnswerPage, true},
};

const Route* RouteOf(std::string_view path) {
  for (const Route& route : ROUTES) {
    if (route.path == path)
      return &route;
  }
  return nullptr;
}

HttpAnswer AnswerNoRoute(std::string_view path) {
  return ErrorAnswer(404, "not-found", "no such route: " + std::string(path));
}

// Every route but /healthz answers from the parameters and the catalog as acquired once: a
// bad parameter encoding is answered 400, an unknown path 404, and a client that holds the
// catalog's tag 304 before the route runs (the same request over the same catalog gives the
// same answer). "*" holds every tag, but only an answer that is there (200) becomes a 304, so
// it waits for the route's.
HttpAnswer Answered(const Databases& databases, const Catalog& catalog, const Route* route,
                    std::string_view path, std::string_view queryText, std::string_view ifNoneMatch,
                    const Limits& limits, std::stop_token stop) {
  if (route != nullptr && route->answer == nullptr)
    return AnswerHealth(catalog, false, false);
  const Query query = ParseQuery(queryText);
  if (query.error)
    return *query.error;
  if (route == nullptr)
    return AnswerNoRoute(path);
  const Acquired acquired = AcquireAll(catalog);
  // The page's tag also changes with the page a new build brings.
  const std::string tag = route->answer == AnswerPage ? PageTag(CatalogTag(catalog, acquired))
                                                      : CatalogTag(catalog, acquired);
  std::string same = MatchingTag(ifNoneMatch, tag);
  const auto unchanged = [&] {
    HttpAnswer answer;
    answer.status = 304;
    answer.etag = std::move(same);
    return answer;
  };
  if (!same.empty() && !HoldsAnyTag(ifNoneMatch))
    return unchanged();
  const std::string* db = query.Find("db");
  const DatabaseChoice choice(db == nullptr || db->empty() ? "*" : *db);
  HttpAnswer answer = route->answer(
      Request{databases, catalog, acquired, tag, query, choice, limits, std::move(stop)});
  if (!same.empty() && answer.status == 200)
    return unchanged();
  return answer;
}

}  // namespace

HttpAnswer ErrorAnswer(unsigned status, std::string_view code, std::string_view message) {
  return JsonAnswer(Json{{"error", code}, {"message", message}, {"status", status}}, "", status);
}

namespace {

// The entity tags of an If-None-Match list, each trimmed.
std::vector<std::string_view> TagsOf(std::string_view ifNoneMatch) {
  std::vector<std::string_view> tags;
  while (!ifNoneMatch.empty()) {
    const auto comma = ifNoneMatch.find(',');
    tags.push_back(Trim(ifNoneMatch.substr(0, comma)));
    ifNoneMatch =
        comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
  }
  return tags;
}

}  // namespace

bool HoldsAnyTag(std::string_view ifNoneMatch) {
  const std::vector<std::string_view> tags = TagsOf(ifNoneMatch);
  return std::find(tags.begin(), tags.end(), "*") != tags.end();
}

std::string MatchingTag(std::string_view ifNoneMatch, std::string_view tag) {
  if (tag.empty() || ifNoneMatch.empty())
    return "";
  std::string gzipTag(tag);
  gzipTag.insert(gzipTag.size() - 1, "-gz");
  for (std::string_view one : TagsOf(ifNoneMatch)) {
    if (one.substr(0, 2) == "W/")
      one.remove_prefix(2);
    if (one == "*" || one == tag)
      return std::string(tag);
    if (one == gzipTag)
      return gzipTag;
  }
  return "";
}

bool TakesGzip(std::string_view acceptEncoding) {
  while (!acceptEncoding.empty()) {
    const auto comma = acceptEncoding.find(',');
    std::string_view one = acceptEncoding.substr(0, comma);
    acceptEncoding =
        comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const auto semicolon = one.find(';');
    const std::string name = Lower(Trim(one.substr(0, semicolon)));
    if (name != "gzip" && name != "*")
      continue;
    if (semicolon == std::string_view::npos)
      return true;
    std::string parameter = Lower(Trim(one.substr(semicolon + 1)));
    parameter.erase(std::remove(parameter.begin(), parameter.end(), ' '), parameter.end());
    // q=0, q=0.0, q=0.000: refused; any other q takes it.
    if (parameter.rfind("q=", 0) == 0 && parameter.find_first_not_of("0.", 2) == std::string::npos)
      return false;
    return true;
  }
  return false;
}

HttpApi::HttpApi(const Databases& databases, const Limits& limits)
    : databases(databases), limits(limits) {}

bool HttpApi::Handles(std::string_view path) {
  return RouteOf(path) != nullptr;
}

bool HttpApi::MayScan(std::string_view path) {
  const Route* route = RouteOf(path);
  return route != nullptr && route->scans;
}

HttpAnswer HttpApi::Health(bool readiness, bool draining) const {
  HttpAnswer answer = AnswerHealth(*databases.Current(), readiness, draining);
  answer.route = readiness ? "/readyz" : "/healthz";
  return answer;
}

HttpAnswer HttpApi::Answer(std::string_view path, std::string_view queryText,
                           std::string_view ifNoneMatch, std::stop_token stop) const {
  const Route* route = RouteOf(path);
  HttpAnswer answer = Answered(databases, *databases.Current(), route, path, queryText, ifNoneMatch,
                               limits, std::move(stop));
  answer.route = route != nullptr ? std::string(path) : "other";
  return answer;
}

HttpAnswer HttpApi::Stopped(StopCause cause) const {
  if (cause == StopCause::ShuttingDown)
    return ErrorAnswer(503, "unavailable", "the server is stopping; another may answer");
  return ErrorAnswer(422, "timeout",
                     "the search took longer than " + BoundText(limits.scanMillis) +
                         " and was stopped; a narrower one may finish");
}

}  // namespace quillory::server
