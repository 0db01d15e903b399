// The Quillory dictionary reader: opens a compiled dictionary file (.dql) and answers lookups,
// prefix listings, iteration and verification, without decoding more than each answer needs.
//
// Everything here uses only the C++20 standard library; link Quillory::reader (CMake) or
// quillory-reader (pkg-config).
//
// Bytes stay bytes. Headwords, definitions, the title and the description are returned exactly
// as stored, in std::string / std::string_view, whatever their character set (the GBK flag only
// records what the source was). Words are compared as the dictionary orders them: unsigned bytes,
// with 'A'..'Z' folded to 'a'..'z' when the dictionary ignores case, nothing else folded.
//
// Errors are values. No function throws on a damaged, truncated or hostile file, nor reads
// outside it: each returns a ReadError saying what is wrong and at which byte. The functions
// that return strings or vectors may throw std::bad_alloc, as the standard library does.
//
// Threads: the const member functions of one Dictionary may be called from several threads at
// once. A Dictionary holds no cursor; every call is independent.
//
// Lifetimes, in one place:
//   - A Dictionary owns its file (a read-only mapping or an open descriptor) until destroyed.
//     Moving it moves that ownership; the moved-from object may only be destroyed or assigned.
//   - Info() and the strings in it live as long as the Dictionary (and survive moving it).
//   - Entry and Match are copies: they live as long as you keep them.
//   - EntryView points into the std::string buffer you passed to the call that produced it,
//     and is valid until that buffer is changed or destroyed.
//   - The pieces an EntrySink receives are valid only during the call that receives them.
//   - Dictionary::FromBytes reads the caller's bytes in place: they must stay alive and
//     unchanged for as long as the Dictionary exists.
//   - A mapped file must not be truncated while it is open (qlgen replaces a dictionary by
//     renaming a finished file over it, which is safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The library is compiled with hidden visibility: what this header declares is what it exports.
#pragma GCC visibility push(default)

namespace quillory {

enum class ErrorKind {
  System,          // the operating system refused (open, stat, map, read); position is where a
                   // read was attempted, or 0
  NotADictionary,  // the first bytes are not those of a dictionary file (or it is 4 GiB or more)
  Truncated,       // the file ends before a part it announces
  Damaged,         // a part of the structure (header to offset table) breaks the format's rules
  DamagedEntry,    // an entry does not decode as the format requires, or (Verify) breaks the
                   // order or holds a line feed; the structure around it is sound
  OutOfRange,      // an entry index at or past EntryCount() was asked for
  InvalidText,     // (the search layer) a caller's text is not valid in its encoding, or a
                   // pattern is refused; position is the byte offset in that text
  Stopped,         // (the search layer) the caller asked a search to stop (its stop_token)
                   // before it finished; position is 0
};

struct ReadError {
  std::string message;         // e.g. "entry 7: damaged entry: empty headword"
  std::uint64_t position = 0;  // byte position in the file where the fault was found
  ErrorKind kind = ErrorKind::Damaged;
  // For a System error, the errno the operating system gave (ENOENT, EACCES, EIO, ...), so that
  // a caller can tell a missing file from an unreadable one without parsing the message; 0 for
  // every other kind, and for a System error the system did not report (a file cut short).
  int errorNumber = 0;

  // "message (at byte N)", or the message alone for a System or Stopped error.
  std::string Describe() const {
    if (kind == ErrorKind::System || kind == ErrorKind::Stopped)
      return message;
    return message + " (at byte " + std::to_string(position) + ")";
  }
};

// A value or the ReadError that explains why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
  Result(ReadError error) : state(std::in_place_index<1>, std::move(error)) {}

  bool Ok() const { return state.index() == 0; }
  explicit operator bool() const { return Ok(); }
  // Preconditions: Ok() for Value(), !Ok() for Error() (std::bad_variant_access otherwise).
  const T& Value() const& { return std::get<0>(state); }
  T& Value() & { return std::get<0>(state); }
  T Value() && { return std::get<0>(std::move(state)); }
  const ReadError& Error() const { return std::get<1>(state); }

 private:
  std::variant<T, ReadError> state;
};

// Done, or the ReadError that explains why not: what a call returns when success carries no
// value. A default-constructed Status is success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(ReadError error) : error(std::move(error)) {}

  bool Ok() const { return !error; }
  explicit operator bool() const { return Ok(); }
  // Precondition: !Ok() (std::bad_optional_access otherwise).
  const ReadError& Error() const { return error.value(); }

 private:
  std::optional<ReadError> error;
};
using Status = Result<void>;

// What the first bytes of the file say. Nothing here costs more than reading them.
struct DictionaryInfo {
  std::string title;        // 1 to 127 bytes; empty only for the 0-byte empty dictionary
  std::string description;  // 1 to 1023 bytes; empty only for the empty dictionary
  std::uint32_t flags = 0;  // the header's flags word
  bool ignoreCase = false;  // flag 0x1: headwords ordered and told apart with A-Z folded
  bool gbk = false;         // flag 0x100: the text is GBK (recorded only)
  std::uint32_t entryCount = 0;
  std::uint64_t fileSize = 0;
};

// A decoded entry, owning its bytes.
struct Entry {
  std::string headword;
  std::string definition;
};

// A decoded entry whose bytes live in a caller's buffer (see the lifetime rules above).
struct EntryView {
  std::string_view headword;
  std::string_view definition;
};

// One entry found by Find. A headword that occurs n times in the source is stored as the
// headword, then the headword with 1, 2, ... n-1 spaces appended; copy is that number of spaces.
struct Match {
  std::uint32_t index = 0;  // position of the entry in headword order, below EntryCount()
  std::uint32_t copy = 0;   // 0 for the headword itself, k for its k-th repetition
};

// Entries [begin, end) in headword order.
struct IndexRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t Size() const { return end - begin; }
  bool Empty() const { return begin == end; }
};

enum class EntryPart { Headword, Definition };

// Receives an entry in pieces from Dictionary::StreamEntry, so that no entry, however large,
// needs to be held in memory at once.
class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // The headword's pieces come first, then the definition's; together they are exactly the
  // entry's bytes (no 0x00 or 0xFF). A piece is never empty and at most STREAM_PIECE_BYTES long,
  // and is valid only during the call. Return false to stop decoding at once.
  virtual bool Write(EntryPart part, std::string_view piece) = 0;
};

inline constexpr std::size_t STREAM_PIECE_BYTES = 16 * 1024;

struct StreamedEntry {
  std::uint64_t headwordBytes = 0;    // bytes handed to the sink as headword
  std::uint64_t definitionBytes = 0;  // bytes handed to the sink as definition
  bool stopped = false;               // the sink returned false; the rest was not decoded
};

// One entry read a bounded piece at a time, each call resuming where the last one stopped: for
// a caller that hands the entry on as something else is ready for it (a reply to a client that
// reads slowly), where StreamEntry would hold a thread for the whole entry. The checks are
// StreamEntry's, their errors the same; those that need the whole entry complete at its end.
// Lifetimes: a cursor holds the dictionary's file and may outlive the Dictionary; one cursor
// is for one thread at a time. Memory: nothing that grows with the entry (a 16 KiB piece of the
// coded bytes where they are read with pread).
class EntryCursor {
 public:
  EntryCursor(EntryCursor&&) noexcept;
  EntryCursor& operator=(EntryCursor&&) noexcept;
  ~EntryCursor();

  // Appends the entry's next bytes to out: at most most (taken as 1 if 0), all of one part,
  // headword first, then the definition. Returns how many; 0 once the whole entry has been
  // given and found sound. After an error in the entry, every call returns it again.
  // Cost: in proportion to the bytes given, plus a pread of at most 16 KiB where needed.
  Result<std::size_t> Next(std::string& out, std::size_t most);
  // The part the bytes of the last call belong to (Headword before the first).
  EntryPart Part() const;

 private:
  friend class Dictionary;
  struct Impl;
  explicit EntryCursor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

// What Verify found in a sound file.
struct VerifySummary {
  std::uint32_t entryCount = 0;
  // Decoded length of all entries as coded: headword, 0x00, definition, 0xFF each.
  std::uint64_t decodedBytes = 0;
  // Coded length of all entries: the file from the first entry to its end.
  std::uint64_t entryDataBytes = 0;
};

// How Open reaches the file's bytes.
enum class FileAccess {
  Automatic,  // map the file; read it with pread where mapping fails
  Map,        // map the file or fail
  Pread,      // never map: read what each call needs with pread
};

class Dictionary {
 public:
  // Opens the dictionary file at path and checks, before returning, everything a lookup relies
  // on that can be checked without touching every entry:
  //   - the 16-byte header (magic, format tag, known flags, entry count not 0),
  //   - the title and description (each present and ended within its limit),
  //   - the whole code tree table (a proper tree, no symbol twice),
  //   - that the offset table fits in the file, its first slot is where the entries start and
  //     its last slot lies inside the file.
  // Cost: independent of the number of entries; it reads the first few kilobytes, two offset
  // slots and entry 0's first bytes (InformationEntry), and builds a decode table (at most 1 MB,
  // far less for text). A file that is not a
  // dictionary is refused after its first bytes, whatever its size (even an endless device).
  // The other offset slots are checked when a call reads them: a slot that does not lie after
  // the one before, or past the file, is reported by the call that reads that entry, as is any
  // damage inside an entry. Verify() checks everything.
  // A 0-byte file is the empty dictionary: no entries, empty title and description.
  // A path that is not a regular file (a pipe, a device) is read through once into memory
  // after its first 16 bytes have been found to be a dictionary header.
  static Result<Dictionary> Open(const std::string& path,
                                 FileAccess access = FileAccess::Automatic);

  // The same checks over bytes the caller owns and keeps alive and unchanged while the
  // Dictionary exists; they are read in place, never copied.
  static Result<Dictionary> FromBytes(std::span<const std::uint8_t> bytes);

  Dictionary(Dictionary&&) noexcept;
  Dictionary& operator=(Dictionary&&) noexcept;
  ~Dictionary();

  const DictionaryInfo& Info() const;
  std::uint32_t EntryCount() const;
  // Whether the bytes are reached through a mapping (or the caller's bytes) rather than pread.
  bool InMemory() const;
  // This dictionary with its bytes in memory, for work that probes many entries (a walk for
  // suggestions) where this one reads them with pread: a mapping of the file this one holds
  // open, so the path is not opened again, nothing is parsed again and the decode table is
  // shared. Fails as Open with FileAccess::Map does. A dictionary already InMemory() gives one
  // sharing its bytes. The result lives on its own, independent of this one's lifetime.
  // Cost: one mmap, no byte read. Unlike a dictionary opened mapped, the result keeps no cache
  // of the index's top levels: that cache takes a fresh page for each deep probe it first
  // meets, which pays over many searches, not over the one walk a mapping is made for here.
  Result<Dictionary> Mapped() const;

  // Every entry of word: the headword and its repetitions (word + k spaces, k = 0, 1, ... while
  // one exists), in order of k. Empty when word is not in the dictionary.
  // Cost: one binary search decoding about log2(EntryCount()) headwords, each only up to the
  // byte that decides its order against the word (its 0x00 at most), plus a probe or two per
  // repetition found. Neighbouring entries' definitions are never decoded, however large.
  Result<std::vector<Match>> Find(std::string_view word) const;

  // The first entry whose headword does not order before key (EntryCount() when none). Cost as
  // one search of Find.
  Result<std::uint32_t> LowerBound(std::string_view key) const;

  // The entries whose headword starts with prefix (compared as the dictionary orders); they
  // stand together. Cost: two binary searches. An empty prefix gives every entry.
  Result<IndexRange> FindPrefix(std::string_view prefix) const;
  // The same, searching only within, which must hold every entry that starts with prefix (the
  // range of a shorter start of prefix does): narrowing a prefix a byte at a time costs about
  // log2 of the last range's size per byte.
  Result<IndexRange> FindPrefix(std::string_view prefix, IndexRange within) const;

  // The headword of entry index (below EntryCount()), decoded only up to its 0x00: damage in
  // the rest of the entry is not seen. Cost in proportion to the headword's length.
  Result<std::string> ReadHeadword(std::uint32_t index) const;
  // The first bytes of entry index's headword: at most maxBytes (taken as 1 if 0) of them into
  // out, its earlier contents dropped. Returns whether out holds the whole headword. Cost in
  // proportion to maxBytes, whatever the headword's length; as ReadHeadword, damage past the
  // bytes decoded is not seen.
  Result<bool> ReadHeadwordStart(std::uint32_t index, std::size_t maxBytes, std::string& out) const;

  // Entry index (below EntryCount()), decoded whole and checked: exactly one 0x00 between a
  // non-empty headword and a non-empty definition, the 0xFF end in the entry's last byte, zero
  // fill after it. Memory grows with the entry's length; see StreamEntry for a bounded one.
  Result<Entry> ReadEntry(std::uint32_t index) const;
  // The same into buffer (its capacity reused, so a loop allocates only for a longer entry);
  // the views point into buffer.
  Result<EntryView> ReadEntry(std::uint32_t index, std::string& buffer) const;

  // Entry index decoded in pieces into sink, with the same checks as ReadEntry, in memory that
  // does not depend on the entry's length. The checks that need the whole entry (no second
  // 0x00, a non-empty definition, the 0xFF end and its fill) complete only at the end, so the
  // sink may have received part of a damaged entry when the error is returned.
  Result<StreamedEntry> StreamEntry(std::uint32_t index, EntrySink& sink) const;
  // The same entry through a cursor, read as its caller asks for it. Cost: finding where the
  // entry lies (its offset slots); nothing is decoded yet.
  Result<EntryCursor> Cursor(std::uint32_t index) const;

  // Calls visit(index, EntryView) for each entry of range in order (the views valid during the
  // call) while it returns true. Returns how many entries were visited, or the first error.
  // Cost: each entry decoded once; in memory, batches of short entries are decoded as two runs
  // side by side, which overlaps their table lookups (so a visitor that stops early may have
  // had up to 127 more entries decoded). Memory grows with the longest entry visited, plus at
  // most about half a megabyte for a batch.
  template <class Visitor>
  Result<std::uint32_t> ForEach(IndexRange range, Visitor&& visit) const {
    using Callable = std::remove_reference_t<Visitor>;
    return ForEachRaw(
        range,
        [](void* context, std::uint32_t index, const EntryView& entry) {
          return static_cast<bool>((*static_cast<Callable*>(context))(index, entry));
        },
        const_cast<void*>(static_cast<const void*>(&visit)));
  }
  // Every entry a reader shows: [0, EntryCount()) less the information entry.
  IndexRange All() const;

  // The information entry (docs/format.md): the dictionary's information in full where it is
  // longer than the description holds, kept by a dictionary made from another format as the
  // definition of entry 0, whose headword is the single byte 0x01. Nothing when there is none.
  // Find, LowerBound, FindPrefix, ForEach, ForEachHeadword and All() leave it out, so that no
  // lookup, listing or count meets it; ReadEntry and StreamEntry read it as any entry (its
  // definition holds the text, escapes and all), and EntryCount() and Verify() count it, as
  // the file does. Cost: nothing; Open looked at entry 0's first headword bytes.
  std::optional<std::uint32_t> InformationEntry() const;

  // Calls visit(index, std::string_view headword) for each entry of range in order while it
  // returns true, each headword decoded only up to its 0x00 as ReadHeadword does (so the
  // definitions are neither decoded nor checked), the view valid during the call. Returns how
  // many headwords were visited, or the first error (OutOfRange for an index past the last
  // entry). Cost in proportion to the headwords' lengths; one buffer serves them all, so the
  // loop allocates only for a longer headword.
  template <class Visitor>
  Result<std::uint32_t> ForEachHeadword(IndexRange range, Visitor&& visit) const {
    using Callable = std::remove_reference_t<Visitor>;
    return ForEachHeadwordRaw(
        range,
        [](void* context, std::uint32_t index, std::string_view headword) {
          return static_cast<bool>((*static_cast<Callable*>(context))(index, headword));
        },
        const_cast<void*>(static_cast<const void*>(&visit)));
  }

  // Checks the whole file: the whole offset table, every entry as ReadEntry does and without a
  // line feed in headword or definition, and the headwords strictly increasing under the
  // dictionary's order (so none occurs twice). Returns the first violation in file order.
  // Cost: decodes every entry once; memory bounded by the longest headword.
  Result<VerifySummary> Verify() const;

  // Negative, zero or positive as a orders before, with or after b in this dictionary.
  int Compare(std::string_view a, std::string_view b) const;

 private:
  using RawVisitor = bool (*)(void* context, std::uint32_t index, const EntryView& entry);
  Result<std::uint32_t> ForEachRaw(IndexRange range, RawVisitor visit, void* context) const;
  using RawHeadwordVisitor = bool (*)(void* context, std::uint32_t index,
                                      std::string_view headword);
  Result<std::uint32_t> ForEachHeadwordRaw(IndexRange range, RawHeadwordVisitor visit,
                                           void* context) const;

  struct Impl;
  explicit Dictionary(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

}  // namespace quillory

#pragma GCC visibility pop
