// The Quillory search library: the answers a person expects from a dictionary, built on the
// reader <quillory/reader.h>. It forgives what people type (surrounding blanks, case, accents,
// spelling), offers the match strategies of dictionary servers (exact, prefix, substring, suffix,
// word, lev, soundex, re, regexp), searches definitions, renders the text convention of
// definitions for display and speaks UTF-8 to its caller whatever the dictionary's encoding.
//
// Link Quillory::search (CMake) or quillory-search (pkg-config); it brings the reader with it.
// It uses utf8proc (Unicode case folding and mark stripping), RE2 (regular expressions, run in
// time linear in the text), the C library's iconv (GBK) and hunspell (base forms of inflected
// words, where its dictionaries are installed).
//
// Text. Everything a caller hands in and everything handed back is UTF-8 (a headword's stored
// bytes are converted from GBK where the dictionary is GBK). Stored bytes that are not valid in
// the dictionary's encoding are reported for a GBK dictionary (never guessed) and passed through
// unchanged for a UTF-8 one, whose bytes are taken as they are.
//
// Errors. Damage found in the dictionary is the reader's ReadError, as the reader reports it. A
// caller's text that is not valid UTF-8 where it must be converted (a query to a GBK dictionary),
// or a pattern RE2 refuses, is a ReadError of kind InvalidText, its position the byte offset in
// that text.
//
// Threads. A Searcher's const member functions may be called from several threads at once.
//
// Stopping. Lookup, Suggest, Match, PrefixRanges and SearchDefinitions take a std::stop_token
// last (none by default). A stop requested before or while one runs makes it return a ReadError
// of kind Stopped, nothing else: it looks at the token as it starts and then every few thousand
// headwords, entries (or 64 KiB of entries) or narrowed searches, so it answers within a few
// milliseconds; an unstopped token changes nothing and costs no measurable time.
//
// Lifetimes. A Searcher refers to the Dictionary it was made for, which must outlive it and not
// move while it exists. Every answer owns its strings.
#pragma once

#include <quillory/reader.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The library is compiled with hidden visibility: what this header declares is what it exports.
#pragma GCC visibility push(default)

namespace quillory::search {

// ---- Text: the escapes of definitions, and encodings ----

// Inside a stored headword or definition `\n` stands for a line break, `\t` for a tab and `\\`
// for one backslash; any other backslash stands for itself. RenderEscapes gives the text a
// person reads; EscapeText the stored form of a text (RenderEscapes(EscapeText(t)) == t for
// every t). Cost linear in the text.
std::string RenderEscapes(std::string_view stored);
std::string EscapeText(std::string_view text);
// A stored text made fit for one field of a tab-separated line: its escapes pass through
// unchanged (so a tab-file tool reads the same line breaks), and only a line feed or tab
// standing in it is written as its escape. Cost linear in the text.
std::string EscapeControls(std::string_view stored);

// RenderEscapes over a text handed over in pieces (a definition streamed by the reader): the
// result is that of RenderEscapes on the whole. A backslash ending a piece is held for the next.
class EscapeRenderer {
 public:
  void Write(std::string_view piece, std::string& out);
  void Finish(std::string& out);  // call once after the last piece

 private:
  bool pendingBackslash = false;
};

// Cross-references: `{Vine}` in a shown definition (dictd's markup, as gcide, jargon and FOLDOC
// write it) refers to the headword Vine. A '{' whose '}' comes on the same line within
// REFERENCE_MOST_BYTES bytes opens one; any other brace is text. ReferenceSplitter takes a text in
// pieces and hands it on as runs, each text or a reference (its braces dropped); the runs of the
// pieces joined are those of the whole. It holds at most REFERENCE_MOST_BYTES bytes.
inline constexpr std::size_t REFERENCE_MOST_BYTES = 256;
class ReferenceSplitter {
 public:
  using Run = std::function<void(std::string_view text, bool reference)>;
  void Write(std::string_view piece, const Run& run);
  void Finish(const Run& run);  // call once after the last piece

 private:
  bool open = false;
  std::string held;  // the open brace and what followed it
};

enum class Encoding { Utf8, Gbk };
Encoding EncodingOf(const DictionaryInfo& info);

// Stored bytes of a dictionary in encoding to UTF-8, and back. ToUtf8 from UTF-8 checks nothing
// and copies (a UTF-8 dictionary's bytes are taken as they are); FromUtf8 checks its text is
// valid UTF-8 whatever the encoding (so FromUtf8(Encoding::Utf8, t).Ok() tells valid UTF-8) and,
// for UTF-8, then copies. A byte sequence that is not valid (or a character GBK cannot hold) is
// an InvalidText error at its byte offset. Cost linear in the text (iconv for GBK).
Result<std::string> ToUtf8(Encoding encoding, std::string_view stored);
Result<std::string> FromUtf8(Encoding encoding, std::string_view utf8);

// ToUtf8 over pieces, with a character split between two pieces held for the next. The error
// offset counts from the first piece. With replaceInvalid, a byte that starts no valid
// character (and a character cut off by the end) becomes U+FFFD instead, and the text goes
// on: text shown as UTF-8 is then UTF-8 throughout, and no error comes but the C library's.
class Utf8Converter {
 public:
  explicit Utf8Converter(Encoding encoding, bool replaceInvalid = false);
  ~Utf8Converter();
  Utf8Converter(const Utf8Converter&) = delete;
  Utf8Converter& operator=(const Utf8Converter&) = delete;
  Status Write(std::string_view piece, std::string& out);
  Status Finish(std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state;
};

// Unicode folding (utf8proc): full case folding, and with stripMarks accents and other combining
// marks removed as well, in canonical decomposition. Bytes that are not valid UTF-8 are kept.
std::string FoldText(std::string_view utf8, bool stripMarks);

// ---- Homograph copies ----

// The compiler stores the k-th repeat of a headword with k spaces appended, and nothing else
// marks a copy (docs/format.md): a stored headword of dictionary ending in a space is a copy only
// where the headword with one space fewer is stored too. CopyNumber gives 0 for a headword of its
// own, else k: stored is the k-th copy of stored less its last k spaces (so a source headword
// `zebra ` with no `zebra` is copy 0). Cost: nothing for a headword not ending in a space, else
// a Find per trailing space read, plus one.
Result<std::uint32_t> CopyNumber(const Dictionary& dictionary, std::string_view stored);

// ---- Lookup with fallbacks ----

// How a lookup's answer, or one headword of it, matched. The kinds are tried in the order
// Exact (or Trimmed), CaseFolded, AccentsLeft, Inflected, Suggested: where the word is stored as
// given (or trimmed), the headwords equal to it under case folding join it; a later kind is tried
// only when none of those matched. (Inflected stands last so that the values of the others stay
// what they were.)
enum class MatchKind {
  Exact,        // the word as given
  Trimmed,      // without the white space around it
  CaseFolded,   // Unicode case folded (MÄDCHEN finds Mädchen; light finds Light too)
  AccentsLeft,  // case folded and without accents or other marks (madchen finds Mädchen)
  Suggested,    // nothing matched; suggestions (possibly none) are the answer
  Inflected,    // a base form of the word (mouse for mice, study for studies), then as above
};
// "exact", "trimmed", "case", "accents", "suggested", "inflected"
std::string_view MatchKindName(MatchKind kind);

// One headword found, with its entries: the headword and its homograph copies (the headword
// with 1, 2, ... spaces appended), as Dictionary::Find gives them (the copies need not stand
// next to the headword).
struct HeadwordHit {
  std::string headword;        // UTF-8, as stored less any copy spaces; escapes not rendered
  std::uint32_t index = 0;     // the entry of the headword itself
  std::vector<Match> entries;  // the headword's entries, copy 0 first
  // How this headword matched: in a lookup, Exact or Trimmed for the headword as typed,
  // CaseFolded for the other case forms beside it, else the answer's kind; in Match, Exact (the
  // exact strategy: CaseFolded for the other case forms).
  MatchKind kind = MatchKind::Exact;
};

// How a headword of copy number `copy` (CopyNumber) is labelled for people, the one label of
// every front end: "bank" for copy 0, "bank (copy 1)" for the first repeat. CopyLabel is the
// part after the headword ("" or " (copy 1)"), for a caller that writes the headword itself.
std::string CopyLabel(std::uint32_t copy);
std::string HomographLabel(std::string_view headword, std::uint32_t copy);

struct Suggestion {
  std::string headword;  // UTF-8, as stored less any copy spaces
  std::uint32_t index = 0;
  std::size_t distance = 0;  // edits between the folded forms: 1 or 2
};

struct LookupAnswer {
  MatchKind kind = MatchKind::Suggested;  // the first hit's kind; Suggested when none
  std::vector<HeadwordHit> hits;          // empty when kind is Suggested; see Lookup for order
  std::vector<Suggestion> suggestions;    // only when kind is Suggested
  // Inflected: the base forms looked up, whether the dictionary had them or not.
  std::vector<std::string> baseForms;
};

inline constexpr std::size_t DEFAULT_SUGGESTIONS = 5;

// How a lookup goes (Searcher::Lookup).
struct LookupOptions {
  std::size_t most = DEFAULT_SUGGESTIONS;  // suggestions at most, on a miss
  // The headword as typed alone where it is stored (or stored trimmed): no other case forms
  // join it. A word not stored so still goes through the whole chain.
  bool exactOnly = false;
  // Look up the word's base forms (the Searcher's languages) before suggesting.
  bool inflections = true;
};

// ---- Languages of inflection ----

// The base forms of inflected words come from hunspell's dictionaries (the regular forms: its
// stems) and, for English, from WordNet's lists of exceptions (/usr/share/wordnet/*.exc: mice,
// went, geese). A language is named as its hunspell dictionary is ("en_US", "de_DE"): the
// files NAME.aff and NAME.dic in /usr/share/hunspell (or $DICPATH, ':'-separated, first).
//
// InstalledLanguages: the names found there, sorted. DefaultLanguages: the language of the
// user's locale (LC_ALL, LC_MESSAGES, LANG) where its dictionary is installed, else en_US where
// installed, else none. Cost: a listing of the folders.
std::vector<std::string> InstalledLanguages();
std::vector<std::string> DefaultLanguages();
// The languages a person lists (a front end's option or setting): names separated by commas
// or blanks, "none" for none; a name not installed is an InvalidText error saying which are.
Result<std::vector<std::string>> LanguagesNamed(std::string_view list);

// ---- Match strategies ----

enum class Strategy {
  Exact,
  Prefix,
  NPrefix,
  Substring,
  Suffix,
  Word,
  First,
  Last,
  Lev,
  DLev,
  Soundex,
  Re,
  Regexp
};

struct StrategyMethod;  // how a strategy finds headwords: the library's own
// One row of the table of strategies, which every front end lists them from.
struct StrategyInfo {
  Strategy strategy;
  std::string_view name;         // the DICT name: "exact", "prefix", ...
  std::string_view description;  // one line for people (DICT's SHOW STRATEGIES)
  bool scans;  // tests every headword (see Match's cost): the slow ones, which a server runs apart
  bool folds;  // compares headwords case folded and without accents
  const StrategyMethod* method;
};

// The table, in the order the strategies are offered (DICT's SHOW STRATEGIES, qlread's help),
// each Strategy once. Lives as long as the program. StrategyOf: the row of a strategy.
std::span<const StrategyInfo> Strategies();
const StrategyInfo& StrategyOf(Strategy strategy);
std::string_view StrategyName(Strategy strategy);
// The strategy of a DICT name; none for any other name.
std::optional<Strategy> StrategyNamed(std::string_view name);
// The names, in the table's order, joined by ", ", for messages that list them.
std::string StrategyNames();

// What a bounded Match lists: at most `most` headwords (0: no number) coming to at most
// `mostBytes` bytes of UTF-8 headword in all (0: no bound), so that an answer over long
// headwords is held in about that much memory.
struct MatchBound {
  std::size_t most = 0;
  std::size_t mostBytes = 0;
};
// A bounded Match's headwords, in dictionary order, and whether any it found was left off
// because a bound was reached.
struct MatchAnswer {
  std::vector<HeadwordHit> hits;
  bool cut = false;
};

// Full-text search of definitions.
struct TextSearch {
  bool foldCase = false;  // compare Unicode case folded
};
struct DefinitionHit {
  std::uint32_t index = 0;
  std::string headword;  // UTF-8, rendered, less copy spaces
  std::uint32_t copy = 0;
  std::string line;  // UTF-8: the rendered line of the definition holding the first match
};

// A memory budget the headword tables of Match's scans share, over any number of Searchers (a
// server's dictionaries). It counts every table from its first headword to its last reader:
// those kept, those being made and those still read after being dropped, so that together they
// never pass it. A table is made into pages of its own, charged as they are written; once the
// tables charged would pass the budget, the least recently used of those no scan reads are
// dropped (their pages unmapped, given back to the system) to make room. Where that cannot make
// room (the rest is being made or read), the table is not made and the scan reads every headword
// as without one (the same answers, at the cost of a scan without a table); a later scan makes
// it again, as it does a dropped table. A table larger than the whole budget is never made.
// What it leaves out: a scan's hits, the headword being converted, and while a table is made the
// headwords of the copies met (a list of a few bytes each, for dictionaries that have copies).
//
// Threads: any member, from any thread. Lifetimes: shared by the Searchers given it; it lives
// as long as the last of them.
class TableBudget {
 public:
  explicit TableBudget(std::size_t bytes);
  ~TableBudget();
  TableBudget(const TableBudget&) = delete;
  TableBudget& operator=(const TableBudget&) = delete;

  std::size_t Bytes() const;  // the budget
  // The bytes of the tables in memory now (kept, being made, read after being dropped: at most
  // Bytes()), how many are kept, and how many were dropped to make room since it was made.
  std::size_t Used() const;
  std::size_t Kept() const;
  std::uint64_t Dropped() const;

  // The library's own (hidden: not exported): the tables and their order of use.
  struct __attribute__((visibility("hidden"))) Shelf;

 private:
  friend class Searcher;
  std::unique_ptr<Shelf> shelf;
};

class Searcher {
 public:
  // Prepares searching dictionary (which must outlive the Searcher). Cost: nothing read; what a
  // search learns about the dictionary (its first characters; for GBK, the character table; the
  // table of headwords of Match's scans) is kept for the next.
  //
  // threads (0 taken as 1) share the work of the calls that decode every headword or entry,
  // where the dictionary is in memory and has at least 8,192 entries: Match's table of
  // headwords (a part each) and SearchDefinitions (parts of 4,096 entries, the visitor called
  // on the calling thread in order; the matches of parts not yet visited are held, at most four
  // parts a thread). 1: the calling thread alone.
  explicit Searcher(const Dictionary& dictionary, unsigned threads = 1);
  // As above, its headword tables kept within budget, shared with the other Searchers given it
  // (null: kept without bound, as above).
  Searcher(const Dictionary& dictionary, unsigned threads, std::shared_ptr<TableBudget> budget);
  ~Searcher();
  Searcher(Searcher&&) noexcept;

  const Dictionary& Source() const { return *dictionary; }
  Encoding TextEncoding() const { return encoding; }

  // The entries of word (UTF-8) by the fallback chain above; when nothing matches, the
  // suggestions, at most `most`.
  // Cost: a search per kind tried (the folded kinds walk the dictionary's prefixes that fold to
  // the word's, reading the start of one headword per distinct next character); a miss adds
  // the suggestions' cost.
  Result<LookupAnswer> Lookup(std::string_view word, std::size_t most = DEFAULT_SUGGESTIONS,
                              std::stop_token stop = {}) const;
  // The hits stand as the kinds are tried: the headword as typed (or trimmed) first, then the
  // other headwords equal to it under case folding, in dictionary order; or those of the one
  // fold that matched; or, Inflected, those of each base form in turn (each base form as typed,
  // then its other case forms). Cost as above, plus the search for its other case forms where
  // the word is stored as given (LookupStored; none with exactOnly), and on a word no fold finds
  // the base forms' lookups (a few microseconds of hunspell, once per process the loading of its
  // dictionary).
  Result<LookupAnswer> Lookup(std::string_view word, const LookupOptions& options,
                              std::stop_token stop = {}) const;
  // Lookup's answer where it is made from the index alone: the word stored as given (or
  // trimmed), with its other case forms, or a word of spaces only; none (nothing done past the
  // search for the word) where Lookup would go on to the folds' walks and the suggestions. For
  // a caller that decides by the cost how to run a lookup (the Python module keeps its
  // interpreter lock over these). Cost: a search for the word (two when trimmed), and where
  // stored, one search and one headword read per character that some headword spells in
  // another case (CaseForms.h): microseconds.
  Result<std::optional<LookupAnswer>> LookupStored(std::string_view word,
                                                   const LookupOptions& options,
                                                   std::stop_token stop = {}) const;

  // The languages whose base forms Lookup tries (see InstalledLanguages), in order; the default
  // is DefaultLanguages(), an empty list none. A language not installed is an error of kind
  // InvalidText naming it, and leaves the languages as they were. Not to be called while
  // another thread uses the Searcher. Cost: a look at the files; each language's dictionary is
  // loaded on the first lookup that needs it (shared by every Searcher of the process).
  Status SetLanguages(const std::vector<std::string>& languages);
  std::vector<std::string> Languages() const;

  // Every headword within edit distance 1 of word (a byte-free measure: characters, compared
  // Unicode case folded and without marks), the edit at any place; when none, the headwords
  // within distance 2. Never the word itself (distance 0). Ranked by distance, then whether
  // the first character matches the word's, then dictionary order; at most `most`.
  // Cost: a walk of the dictionary's prefixes within the distance of the word's, each prefix
  // costing one narrowed search and the start of one headword; memory grows with the word,
  // never with a headword (only as many bytes of each are decoded as the distance allows).
  Result<std::vector<Suggestion>> Suggest(std::string_view word,
                                          std::size_t most = DEFAULT_SUGGESTIONS,
                                          std::stop_token stop = {}) const;

  // The headwords strategy finds for pattern, in dictionary order, at most limit (0: all).
  //   exact      as the dictionary compares (Find), and the headwords equal to it under
  //              Unicode case folding (dictd's answer: light finds Light and LIGHT)
  //   prefix     starting with pattern, ignoring case and accents (a walk as Lookup's)
  //   nprefix    "SKIP#COUNT#P": prefix's headwords for P less the first SKIP, at most COUNT
  //              (dictd's, for completion a page at a time); a pattern of another form is P
  //   substring, suffix, word   containing pattern / ending with it / holding it as a whole
  //              word (parts split at characters that are neither letters, marks, digits nor
  //              apostrophes), ignoring case and accents
  //   first, last   beginning / ending with pattern at a word's edge (a headword's first or
  //              last word, or words), ignoring case and accents
  //   lev, dlev  edit distance 1, as Suggest measures: an insertion, a deletion, a change or
  //              two neighbours swapped (dictd's lev; dlev names the swap in its name)
  //   soundex    the same American Soundex code as pattern
  //   re, regexp POSIX extended / basic syntax (RE2: linear time), ignoring case, found
  //              anywhere in the rendered headword as grep finds it (anchor with ^ and $)
  // Cost: exact, prefix and lev search. The others test every headword: the first such call
  // on a Searcher decodes every headword once into a table it keeps (within its TableBudget,
  // when given one, made again after the budget dropped it or lacked room), folded for
  // substring, suffix and word, rendered for the others (each about the text of the headwords
  // plus 4 bytes a headword; made by the Searcher's threads under a lock, so a second caller
  // waits for it; not made past 512 MiB of headwords, nor while the budget lacks room, where
  // each call reads every headword again, each held whole while it is tested); every call then
  // makes one pass of memmem (substring, suffix, word) or RE2 (re, regexp) over that table, and
  // reads each hit's headword (and looks up the copies of those that have any).
  Result<std::vector<HeadwordHit>> Match(Strategy strategy, std::string_view pattern,
                                         std::size_t limit, std::stop_token stop = {}) const;
  // Whether the table a scan of strategy reads (see Match) is kept now, so that a scan would
  // not make it: a caller running scans over many Searchers in one budget runs those first,
  // before the scans that make tables drop them. Cost: a look under the budget's lock.
  bool TableKept(Strategy strategy) const;
  // Match within bound. The list ends before the first headword that would take it past
  // bound.mostBytes, and collecting stops there: a headword longer than the bound by itself is
  // never listed (what follows it is not looked for), and the answer says it was cut. The
  // cost is Match's, less what is past the bound; memory for hits stays within about
  // bound.mostBytes plus one headword. Telling a cut by number costs one hit more than `most`.
  Result<MatchAnswer> Match(Strategy strategy, std::string_view pattern, const MatchBound& bound,
                            std::stop_token stop = {}) const;

  // The ranges of entries whose headwords start with prefix ignoring case and accents (the
  // prefix strategy's), in dictionary order, copies included. Cost: the prefix walk alone; no
  // headword is read whole, so a caller can list entries of any length in bounded memory.
  Result<std::vector<IndexRange>> PrefixRanges(std::string_view prefix,
                                               std::stop_token stop = {}) const;

  // Calls visit for each entry whose rendered definition contains text (UTF-8), in dictionary
  // order, on the calling thread, while it returns true. Returns the number of entries visited
  // (matches). Cost: every entry decoded once through the reader's ForEach (one entry held at a
  // time by each of the Searcher's threads, which share the work).
  Result<std::uint32_t> SearchDefinitions(std::string_view text, const TextSearch& options,
                                          const std::function<bool(const DefinitionHit&)>& visit,
                                          std::stop_token stop = {}) const;

  // A stored text of this dictionary as UTF-8 (escapes not rendered); see ToUtf8.
  Result<std::string> Utf8(std::string_view stored) const;

 private:
  // Match's work: at most most hits of at most mostBytes bytes, cut telling whether a hit was
  // left off for the bytes.
  Result<MatchAnswer> Matched(Strategy strategy, std::string_view pattern, std::size_t most,
                              std::size_t mostBytes, std::stop_token stop) const;
  struct State;  // what is learnt once and kept: the first characters of the headwords
  const Dictionary* dictionary;
  unsigned threads;
  Encoding encoding;
  std::unique_ptr<State> state;
};

}  // namespace quillory::search

#pragma GCC visibility pop
