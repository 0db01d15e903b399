// The Python module quillory._quillory: the reader and search libraries for Python, re-exported
// by the package quillory (python/quillory/__init__.py). Every call into the libraries runs
// inside the dictionary's guard, so close() waits for the calls under way. A call answered from
// the index (d[word], a hit of lookup(), `in`, entry()) keeps the interpreter lock: it takes
// about a microsecond, less than handing the lock over would cost. The long ones (misses with
// suggestions, scans, definition search, iteration's batches, verify) release it, so threads
// run them at once; their results become Python objects once the lock is held again.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/GuardedDictionary.h"
#include "python/PythonText.h"

namespace quillory::python {
namespace {

using search::Searcher;

// Entries read per batch by the iterators: enough that the lock is taken rarely, few enough
// that an iteration stopped early has decoded little. A batch of entries also ends once it holds
// ITERATION_BATCH_BYTES of text (after the entry that passes it), so that long entries are
// held a few at a time.
constexpr std::uint32_t ITERATION_BATCH = 256;
// 1 << 20 is 1,048,576 bytes. The walks test this limit after storing an entry, so even an entry
// larger than the limit makes a batch of one and the iteration moves forward.
constexpr std::size_t ITERATION_BATCH_BYTES = std::size_t{1} << 20;
// A word longer than this gets no suggestions: no headword within two edits of it is likely,
// and the walks for them grow faster than the word. (A DICT command line holds 6 KiB.)
constexpr std::size_t MOST_SUGGESTED_WORD_BYTES = 6 * 1024;

// What the header says, converted once when the dictionary is opened. Nothing here refers to the
// file, so it can still be read after close().
struct Info {
  py::object title;
  py::object description;
  std::uint32_t flags = 0;
  std::string ordering;
  std::string encoding;
  std::uint32_t entryCount = 0;
  std::uint64_t fileSize = 0;
};

// The reader's verification numbers copied into a type that can be bound to Python under its own
// name.
struct Summary {
  std::uint32_t entryCount = 0;
  std::uint64_t decodedBytes = 0;
  std::uint64_t entryDataBytes = 0;
};

// One headword of a lookup answer, built from Python objects that are complete when it is made. It
// holds no reference to the dictionary, so it outlives close(); only its index needs an open
// dictionary to be of use.
struct Hit {
  py::object headword;
  std::uint32_t index = 0;
  py::list definitions;
  std::string kind;  // how this headword matched (MatchKindName)
};

// Like Hit, but for a word that was not found: the definitions are not read, and the index leads
// to them through entry().
struct Suggestion {
  py::object headword;
  std::uint32_t index = 0;
  std::size_t distance = 0;
};

// hits holds Hit objects and suggestions holds Suggestion objects. Its truth value in Python comes
// from hits alone, so an answer with nothing but suggestions is false.
struct LookupResult {
  std::string kind;
  py::list hits;
  py::list suggestions;
};

// The headword comes without the spaces that mark a homograph copy, so copy is what tells two
// homographs apart; Label puts the two together again for display.
struct SearchHit {
  py::object headword;
  std::uint32_t index = 0;
  std::uint32_t copy = 0;
  py::object line;
};

// headword (str or bytes, as the mode gives) with search::CopyLabel after it, in its type.
py::object Label(const py::object& headword, std::uint32_t copy) {
  // The label is made in the headword's own type, because Python refuses to add str to bytes. For
  // copy 1 of 'duck' the result is 'duck (copy 1)', or the same text as bytes.
  const std::string label = search::CopyLabel(copy);
  if (py::isinstance<py::bytes>(headword))
    return headword.attr("__add__")(py::bytes(label));
  return headword.attr("__add__")(py::str(label));
}

// Named ahead because PyDictionary's static methods return these types, while their own Next
// methods need PyDictionary complete.
class HeadwordIterator;
class ItemIterator;

// The object behind Python's Dictionary. Its methods turn their arguments into plain strings
// first, enter the guard through RunHeld or Run with code that touches no Python object, and make
// Python objects from the answer once they are out again. The path, header values and entry range
// are copies taken at opening, so they need no guard.
class PyDictionary {
 public:
  PyDictionary(std::shared_ptr<GuardedDictionary> guard, TextMode mode, std::string path,
               const DictionaryInfo& read, IndexRange all)
      : guard(std::move(guard)), mode(std::move(mode)), path(std::move(path)), all(all) {
    // The parameter mode was moved from in the initialiser list and hides the member of the same
    // name, so the member has to be named through this.
    info.title = FromStored(this->mode, read.title);
    info.description = FromStored(this->mode, read.description);
    info.flags = read.flags;
    info.ordering = read.ignoreCase ? "ignore-case" : "bytes";
    info.encoding = read.gbk ? "gbk" : "utf-8";
    // Counted from the range shown rather than from the header, so the information entry is not
    // included.
    info.entryCount = all.Size();
    info.fileSize = read.fileSize;
  }

  // Runs call(dictionary, searcher) keeping the interpreter lock, for calls answered from the
  // index; ValueError when closed. call returns a Result, unwrapped as Run does.
  template <class Call>
  auto RunHeld(Call&& call) const {
    // This may wait for the guard while holding the interpreter lock. The wait ends because a
    // thread inside the guard never needs the interpreter lock to get out: Close and Run give it
    // up beforehand, and call must not use Python. A call that broke that rule could stop both
    // threads for ever.
    auto answer = guard->With(call);
    // An empty optional means closed; a failure of the call itself is inside the Result and is
    // left to Unwrap.
    if (!answer)
      throw py::value_error("I/O operation on a closed dictionary");
    return Unwrap(std::move(*answer), path);
  }

  // Runs call(dictionary, searcher) with the interpreter lock released; ValueError when closed.
  // call returns a Result, unwrapped here into its value or the matching Python exception.
  template <class Call>
  auto Run(Call&& call) const {
    using Answer =
        decltype(call(std::declval<const Dictionary&>(), std::declval<const Searcher&>()));
    // Declared outside the block so that the answer survives it: the signal check, the exceptions
    // and Unwrap below all need the interpreter lock, which is back once the block ends.
    std::optional<Answer> answer;
    {
      py::gil_scoped_release release;
      answer = guard->With(call);
    }
    // A Ctrl-C that came during the call is raised now, not after the next Python bytecode.
    if (PyErr_CheckSignals() != 0)
      throw py::error_already_set();
    // Looked at after the signals, so an exception raised by a handler goes before both the closed
    // error and a finished answer, which is then thrown away.
    if (!answer)
      throw py::value_error("I/O operation on a closed dictionary");
    return Unwrap(std::move(*answer), path);
  }

  void Close() {
    // The wait lasts as long as the longest call under way, which may be a scan of the whole file;
    // the other Python threads keep running meanwhile.
    py::gil_scoped_release release;
    guard->Close();
  }

  // Entry indices run below this; all holds the entries shown (the information entry left out).
  std::uint32_t Count() const { return all.end; }
  // Differs from Count when the range does not begin at 0: for a range from 1 up to 11, Size is 10
  // while Count is 11. EntryAt checks against Count, iteration runs over the range.
  std::uint32_t Size() const { return all.Size(); }

  // The methods Python sees, bound by name in BindDictionary; each documented there.
  py::list GetItem(const py::object& word) const;
  py::object Get(const py::object& word, const py::object& fallback, bool raw) const;
  bool Contains(const py::object& word) const;
  std::uint32_t Headwords() const;
  // Iterate and Entries are static and take the Python object instead of this, so that the
  // iterator can own a reference to it and keep the dictionary alive for as long as it is used
  // itself.
  static HeadwordIterator Iterate(py::object self);
  static ItemIterator Entries(py::object self, const py::object& prefix, bool raw);
  py::tuple EntryAt(std::int64_t index, bool raw) const;
  Summary Verify() const;
  LookupResult Lookup(const py::object& word, std::size_t limit, bool exact, bool raw) const;
  py::list Suggest(const py::object& word, std::size_t limit) const;
  py::list MatchWords(const py::object& word, const std::string& strategy,
                      std::optional<std::size_t> limit) const;
  py::list Prefix(const py::object& start, std::optional<std::size_t> limit) const;
  py::list Search(const py::object& text, std::optional<std::size_t> limit, bool ignoreCase) const;
  py::object RenderText(const py::object& text) const;
  std::string Repr() const;

 private:
  // The headwords strategy finds for word, at most limit (None: all), as Python text.
  py::list Matched(search::Strategy strategy, const py::object& word,
                   std::optional<std::size_t> limit) const;

 public:
  // Shared rather than held directly, because the guard contains a mutex and an atomic, which
  // cannot be moved, while a PyDictionary is returned by value from Open. The members are public
  // for the iterators and the binding lambdas, which read them.
  std::shared_ptr<GuardedDictionary> guard;
  TextMode mode;
  std::string path;
  IndexRange all;
  Info info;
  // Read and written with the interpreter lock held. Run gives the lock up while counting, so two
  // threads may both count the first time; they store the same number. Once set, len(d) no longer
  // enters the guard and is answered even after close().
  mutable std::optional<std::uint32_t> headwords;  // len(d), counted once when first asked
};

// The definitions of word's entries (the headword and its homograph copies), stored bytes.
Result<std::vector<std::string>> Definitions(const Dictionary& dictionary, std::string_view word) {
  // Having no match is not an error here: the result is then an empty list, which GetItem turns
  // into KeyError and Get into the fallback. An error means that the file could not be read
  // properly.
  auto found = dictionary.Find(word);
  if (!found.Ok())
    return found.Error();
  std::vector<std::string> definitions;
  for (const Match& match : found.Value()) {
    auto entry = dictionary.ReadEntry(match.index);
    if (!entry.Ok())
      return entry.Error();
    // The entry is a copy of our own, so its definition can be moved out; its headword is not
    // needed.
    definitions.push_back(std::move(entry.Value().definition));
  }
  return definitions;
}

// A stored definition as Python text: rendered (escapes made text), or as stored when raw.
// Rendered before it is decoded, so that the codec's error handler sees the bytes as stored.
py::object Definition(const TextMode& mode, std::string_view stored, bool raw) {
  if (raw)
    return FromStored(mode, stored);
  // In UTF-8 every byte of a character beyond ASCII is 0x80 or above, so a backslash byte is a
  // real backslash and the stored bytes can be rendered directly.
  if (mode.encoding == search::Encoding::Utf8)
    return FromStored(mode, search::RenderEscapes(stored));
  // A GBK character's second byte may be a backslash: render the characters, not the bytes.
  auto utf8 = search::ToUtf8(mode.encoding, stored);
  if (!utf8.Ok())
    return FromStored(mode, stored);  // not valid GBK: decoded as stored, by the error handler
  return FromUtf8(mode, search::RenderEscapes(utf8.Value()));
}

// Builds Python objects, so it is called with the interpreter lock held and outside the guard. The
// order of the definitions is kept.
py::list ToList(const TextMode& mode, const std::vector<std::string>& stored, bool raw) {
  py::list list;
  for (const std::string& text : stored)
    list.append(Definition(mode, text, raw));
  return list;
}

// A batch of the distinct headwords of a range in dictionary order (a homograph copy, "bank ",
// is left out, as d[word] gives its definition), and the entry after the last one read.
struct HeadwordBatch {
  // May be empty although entries were read, when all of them were homograph copies; next has
  // moved forward all the same.
  std::vector<std::string> distinct;
  std::uint32_t next = 0;
};

// The batch from range.begin, at most ITERATION_BATCH entries, ending once it holds
// ITERATION_BATCH_BYTES of headwords (after the headword that passes it).
Result<HeadwordBatch> DistinctHeadwords(const Dictionary& d, IndexRange range) {
  // Cuts the range to one batch: 0 to 1000 becomes 0 to 256, while 900 to 1000 stays as it is
  // because 1156 lies past its end.
  range.end = std::min(range.end, range.begin + ITERATION_BATCH);
  HeadwordBatch batch{{}, range.begin};
  std::vector<std::string> headwords;
  std::size_t bytes = 0;
  auto walked = d.ForEachHeadword(range, [&](std::uint32_t, std::string_view headword) {
    // Stored before the limit is tested, so the headword that reaches the limit belongs to this
    // batch and headwords.size() is the exact number of entries read.
    headwords.emplace_back(headword);
    bytes += headword.size();
    return bytes < ITERATION_BATCH_BYTES;
  });
  if (!walked.Ok())
    return walked.Error();
  // Counts the entries read, copies included. Were it taken from distinct instead, a batch of 256
  // entries with 6 copies would move on by only 250 and give some headwords twice.
  batch.next = range.begin + static_cast<std::uint32_t>(headwords.size());
  for (std::string& headword : headwords) {
    auto copy = search::CopyNumber(d, headword);
    if (!copy.Ok())
      return copy.Error();
    // Copy number 0 is the headword itself. For 'bank ' the number is above 0 when 'bank' is
    // stored too, so a headword is not dropped merely for ending in a space.
    if (copy.Value() == 0)
      batch.distinct.push_back(std::move(headword));
  }
  return batch;
}

// The distinct headwords in dictionary order, a batch at a time: a homograph copy ("bank ",
// found by looking up its text less one space) is left out, as d[word] gives its definition.
class HeadwordIterator {
 public:
  // owner keeps the Python Dictionary alive. The batch starts empty with at equal to its size, so
  // nothing is read until the first Next.
  HeadwordIterator(py::object owner, IndexRange range)
      : owner(std::move(owner)), next(range.begin), end(range.end) {}

  // Serves headwords from the batch and enters the guard only to refill it, so a close() during
  // the iteration shows as ValueError at the next refill, not before.
  py::object Next() {
    PyDictionary& dictionary = owner.cast<PyDictionary&>();
    // A loop, not a single test, because a batch made up of homograph copies alone comes back
    // empty and the next one must be tried at once.
    while (at == batch.size()) {
      // Tested before Run, so an iterator that is used up keeps raising StopIteration without
      // entering the guard again.
      if (next >= end)
        throw py::stop_iteration();
      HeadwordBatch read = dictionary.Run([&](const Dictionary& d, const Searcher&) {
        return DistinctHeadwords(d, IndexRange{next, end});
      });
      // The position changes only after Run has returned. If it throws, for a signal or a damaged
      // entry, the iterator still stands at the same batch and the next call reads it again.
      batch = std::move(read.distinct);
      at = 0;
      next = read.next;
    }
    return FromStored(owner.cast<PyDictionary&>().mode, batch[at++]);
  }

 private:
  py::object owner;
  std::uint32_t next;
  std::uint32_t end;
  std::vector<std::string> batch;
  std::size_t at = 0;
};

// (headword, definition) of every entry of a range, the headword as stored, the definition
// rendered unless raw, a batch at a time.
class ItemIterator {
 public:
  // Set up as HeadwordIterator is: a reference to its owner, an empty batch, and the first read
  // left to Next.
  ItemIterator(py::object owner, IndexRange range, bool raw)
      : owner(std::move(owner)), next(range.begin), end(range.end), raw(raw) {}

  py::tuple Next() {
    PyDictionary& dictionary = owner.cast<PyDictionary&>();
    // One test is enough here, unlike in HeadwordIterator: no entry is left out, so reading a
    // range that is not empty gives at least one.
    if (at == batch.size()) {
      if (next >= end)
        throw py::stop_iteration();
      // With next at 512 and end at 600 the range is 512 to 600; with end at 1000 it is 512 to
      // 768.
      const IndexRange range{next, std::min(end, next + ITERATION_BATCH)};
      batch =
          dictionary.Run([&](const Dictionary& d, const Searcher&) -> Result<std::vector<Entry>> {
            std::vector<Entry> entries;
            std::size_t bytes = 0;
            auto walked = d.ForEach(range, [&](std::uint32_t, const EntryView& entry) {
              // The texts are copied, since the batch is used after the walk has ended and the
              // guard has been left.
              entries.push_back({std::string(entry.headword), std::string(entry.definition)});
              bytes += entry.headword.size() + entry.definition.size();
              return bytes < ITERATION_BATCH_BYTES;
            });
            if (!walked.Ok())
              return walked.Error();
            return entries;
          });
      at = 0;
      // Taken from the entries received, not from range.end, because the byte limit may end the
      // walk early. With entries of 400,000 bytes the total passes 1,048,576 at the third, so a
      // batch from 0 holds 3 entries and next becomes 3, not 256.
      next = range.begin + static_cast<std::uint32_t>(batch.size());
    }
    // The position moves on before the conversion, so when an entry's text cannot be decoded and
    // raises, a further call goes on with the entry after it.
    const Entry& entry = batch[at++];
    return py::make_tuple(FromStored(dictionary.mode, entry.headword),
                          Definition(dictionary.mode, entry.definition, raw));
  }

 private:
  py::object owner;
  std::uint32_t next;
  std::uint32_t end;
  bool raw;
  std::vector<Entry> batch;
  std::size_t at = 0;
};

// The names are compared exactly, case included; any other text raises ValueError before the file
// is opened.
FileAccess AccessNamed(const std::string& name) {
  if (name == "auto")
    return FileAccess::Automatic;
  if (name == "map")
    return FileAccess::Map;
  if (name == "pread")
    return FileAccess::Pread;
  throw py::value_error("access must be 'auto', 'map' or 'pread', not '" + name + "'");
}

// Turns None into 0, which Matched and Search take as no limit. That is why a 0 from the caller is
// refused: passed on, it would give every result instead of none.
std::size_t Limit(const std::optional<std::size_t>& limit) {
  if (limit && *limit == 0)
    throw py::value_error("limit must be at least 1, or None for no limit");
  return limit.value_or(0);
}

// Checks the arguments before it touches the file, so a bad access, errors or encoding value is
// reported even when the path is wrong as well. The file is then opened without the interpreter
// lock, the text mode is completed from its header, and the languages are set before anyone else
// can see the dictionary.
PyDictionary Open(const py::object& path, const py::object& encoding, const std::string& errors,
                  const std::string& access,
                  const std::optional<std::vector<std::string>>& languages) {
  const py::module_ os = py::module_::import("os");
  // The path is kept in two forms: text for messages and the path attribute, bytes for the system.
  // The functions of os accept str, bytes and path objects alike.
  const std::string name = py::str(os.attr("fsdecode")(path));
  const std::string bytes = os.attr("fsencode")(path).cast<std::string>();
  if (bytes.find('\0') != std::string::npos)
    throw py::value_error("embedded null byte");  // as open() says: the path would end there
  const FileAccess how = AccessNamed(access);
  py::module_::import("codecs").attr("lookup_error")(errors);  // LookupError when unknown
  TextMode mode;
  mode.errors = errors;
  if (encoding.is_none()) {
    // None selects bytes in and out; which encoding those bytes have is still read from the header
    // further down.
    mode.text = false;
  } else {
    const std::string asked = encoding.cast<std::string>();
    // The codec registry gives one name for all spellings, so 'UTF8' and 'utf_8' both come out as
    // 'utf-8' and are accepted. A name it does not know raises LookupError from the lookup itself.
    const std::string codec =
        py::module_::import("codecs").attr("lookup")(asked).attr("name").cast<std::string>();
    if (codec != "utf-8")
      throw py::value_error("encoding must be 'utf-8' (str) or None (bytes), not '" + asked +
                            "'; a GBK dictionary is converted to str by itself");
  }
  // The optional lets the Result be made inside the block without the interpreter lock and
  // unwrapped after it, where an exception can be raised.
  std::optional<Result<Dictionary>> opened;
  {
    py::gil_scoped_release release;
    opened.emplace(Dictionary::Open(bytes, how));
  }
  Dictionary dictionary = Unwrap(std::move(*opened), name);
  // The header values, and the range below, are taken before the dictionary is moved into the
  // guard; afterwards it may be reached only through the guard.
  const DictionaryInfo read = dictionary.Info();
  // The file decides the encoding, not the caller: the encoding argument chose only between str
  // and bytes.
  mode.encoding = search::EncodingOf(read);
  mode.codec = mode.encoding == search::Encoding::Gbk ? "gbk" : "utf-8";
  const IndexRange all = dictionary.All();
  auto guard = std::make_shared<GuardedDictionary>(std::move(dictionary));
  // None leaves the searcher as it was made, whereas an empty list is passed on and means no
  // languages at all. The guard requires this before any call, and here no other thread has the
  // dictionary yet.
  if (languages) {
    if (const Status set = guard->SetLanguages(*languages); !set.Ok())
      throw py::value_error(set.Error().message);
  }
  return PyDictionary(std::move(guard), mode, name, read, all);
}

// Gives back the type it was given. A str is rendered as UTF-8 whatever the dictionary's encoding,
// while bytes are read in that encoding.
py::object Render(const TextMode& mode, py::handle text) {
  if (PyUnicode_Check(text.ptr())) {
    const std::string utf8 = text.cast<std::string>();
    return py::str(search::RenderEscapes(utf8));
  }
  if (!PyBytes_Check(text.ptr()))
    throw py::type_error("expected str or bytes");
  const std::string stored = text.cast<std::string>();
  // Rendering the bytes directly is right for UTF-8, as in Definition.
  if (mode.encoding == search::Encoding::Utf8)
    return py::bytes(search::RenderEscapes(stored));
  // A GBK character's second byte may be a backslash: render the characters, not the bytes.
  const std::string utf8 = Unwrap(search::ToUtf8(mode.encoding, stored), "");
  // The rendered characters are coded as GBK again, so the caller gets bytes in the encoding it
  // passed. Bytes that are not valid GBK raise here, whereas Definition falls back on the stored
  // text. No file is involved, hence the empty name.
  return py::bytes(Unwrap(search::FromUtf8(mode.encoding, search::RenderEscapes(utf8)), ""));
}

// Lets Dictionary[str] and the like be written in annotations evaluated at run time.
void AllowSubscript(py::handle type) {
  // The function gets only the subscript and gives back the type itself, so Dictionary[str] is
  // simply Dictionary. The handle it captures counts no reference; one that did would make the
  // type and its own attribute keep each other alive.
  type.attr("__class_getitem__") = py::cpp_function(
      [type](const py::object&) { return py::reinterpret_borrow<py::object>(type); });
}

// ---- The Dictionary's methods ----

py::list PyDictionary::GetItem(const py::object& word) const {
  // The word is brought into the stored encoding before the search, because Find compares stored
  // bytes.
  const std::string stored = StoredWord(mode, word);
  auto definitions =
      RunHeld([&](const Dictionary& d, const Searcher&) { return Definitions(d, stored); });
  // Read failures have already been raised by RunHeld, so an empty list can only mean that the
  // word has no entry. The key is shown as Python's repr gives it.
  if (definitions.empty())
    throw py::key_error(py::repr(word).cast<std::string>());
  return ToList(mode, definitions, false);
}

// Covers only the missing word: a closed dictionary or a damaged entry raises here just as in
// GetItem and does not give the fallback. The fallback is handed back as the object that was
// passed in.
py::object PyDictionary::Get(const py::object& word, const py::object& fallback, bool raw) const {
  const std::string stored = StoredWord(mode, word);
  auto definitions =
      RunHeld([&](const Dictionary& d, const Searcher&) { return Definitions(d, stored); });
  return definitions.empty() ? fallback : py::object(ToList(mode, definitions, raw));
}

std::uint32_t PyDictionary::Headwords() const {
  if (!headwords) {
    // The whole count runs in one entry of the guard, so a close() from another thread waits until
    // the count is complete.
    headwords = Run([](const Dictionary& d, const Searcher&) -> Result<std::uint32_t> {
      const IndexRange all = d.All();
      std::uint32_t count = 0;
      // Goes on from where each batch says it stopped, not by a fixed step. A range of 600 short
      // headwords is read as 0 to 256, 256 to 512 and 512 to 600.
      for (std::uint32_t next = all.begin; next < all.end;) {
        auto batch = DistinctHeadwords(d, IndexRange{next, all.end});
        if (!batch.Ok())
          return batch.Error();
        // Only the distinct headwords are added, which keeps len(d) equal to the number of items
        // that iteration gives.
        count += static_cast<std::uint32_t>(batch.Value().distinct.size());
        next = batch.Value().next;
      }
      return count;
    });
  }
  return *headwords;
}

// Asks the index alone and reads no definition, so it can say True for a word whose entry then
// fails to decode in GetItem.
bool PyDictionary::Contains(const py::object& word) const {
  const std::string stored = StoredWord(mode, word);
  return RunHeld([&](const Dictionary& d, const Searcher&) -> Result<bool> {
    auto found = d.Find(stored);
    if (!found.Ok())
      return found.Error();
    return !found.Value().empty();
  });
}

// Does not enter the guard. On a closed dictionary it still returns an iterator, which raises
// ValueError when it first has to read.
HeadwordIterator PyDictionary::Iterate(py::object self) {
  return HeadwordIterator(self, self.cast<PyDictionary&>().all);
}

// With a prefix, the range is looked up at once, so a closed dictionary raises here; without one,
// nothing is read until the first item is asked for.
ItemIterator PyDictionary::Entries(py::object self, const py::object& prefix, bool raw) {
  const PyDictionary& dictionary = self.cast<PyDictionary&>();
  if (prefix.is_none())
    return ItemIterator(self, dictionary.all, raw);
  // The prefix is compared in its stored form, as the dictionary orders its headwords. Matching
  // without regard to case and accents is what Prefix does instead.
  const std::string stored = StoredWord(dictionary.mode, prefix);
  IndexRange range =
      dictionary.Run([&](const Dictionary& d, const Searcher&) { return d.FindPrefix(stored); });
  return ItemIterator(self, range, raw);
}

py::tuple PyDictionary::EntryAt(std::int64_t index, bool raw) const {
  // Signed and 64 bits wide, so that a negative index can be added to any 32-bit count without
  // wrapping round.
  const std::int64_t count = Count();
  // With a count of 10, -1 becomes 9 and -10 becomes 0, while -11 becomes -1 and is refused by the
  // test that follows.
  if (index < 0)
    index += count;
  if (index < 0 || index >= count)
    throw py::index_error("entry index out of range");
  // Loses nothing, since the index is now at least 0 and below a 32-bit count.
  const auto at = static_cast<std::uint32_t>(index);
  auto entry = RunHeld([&](const Dictionary& d, const Searcher&) { return d.ReadEntry(at); });
  return py::make_tuple(FromStored(mode, entry.headword), Definition(mode, entry.definition, raw));
}

// Runs without the interpreter lock for as long as the whole file takes. A fault is raised by Run,
// so a Summary is returned only when the check passed.
Summary PyDictionary::Verify() const {
  auto summary = Run([](const Dictionary& d, const Searcher&) { return d.Verify(); });
  return Summary{summary.entryCount, summary.decodedBytes, summary.entryDataBytes};
}

// Answers in two stages: first LookupStored with the interpreter lock kept, then, only if that has
// no answer, the full Lookup with the lock released. Either way the definitions are read inside
// the same entry of the guard as the answer, so a close() cannot come between them.
LookupResult PyDictionary::Lookup(const py::object& word, std::size_t limit, bool exact,
                                  bool raw) const {
  const std::string query = Utf8Word(mode, word);
  // definitions runs parallel to answer.hits: element i holds the texts of hit i. The loop that
  // builds the result relies on this.
  struct Found {
    search::LookupAnswer answer;
    std::vector<std::vector<std::string>> definitions;
  };
  // The definitions of the hits, read from the index.
  const auto read = [](const Dictionary& d, search::LookupAnswer answer) -> Result<Found> {
    Found found{std::move(answer), {}};
    for (const auto& hit : found.answer.hits) {
      std::vector<std::string> definitions;
      for (const Match& match : hit.entries) {
        auto entry = d.ReadEntry(match.index);
        if (!entry.Ok())
          return entry.Error();
        definitions.push_back(std::move(entry.Value().definition));
      }
      // Added for each hit without exception, which keeps the two lists in step.
      found.definitions.push_back(std::move(definitions));
    }
    return found;
  };
  search::LookupOptions how;
  // Only the suggestions are affected: a query of 6,144 bytes still gets them, one of 6,145 does
  // not, and both are looked up in the same way otherwise.
  how.most = query.size() > MOST_SUGGESTED_WORD_BYTES ? 0 : limit;
  how.exactOnly = exact;
  // An answer made from the index (the word stored, with its case forms) with the lock kept;
  // the fallbacks' walks and the suggestions, which probe the index thousands of times, with
  // it released.
  std::optional<Found> held =
      RunHeld([&](const Dictionary& d, const Searcher& s) -> Result<std::optional<Found>> {
        auto answer = s.LookupStored(query, how);
        if (!answer.Ok())
          return answer.Error();
        // An empty answer is not a failure: it says that the index alone could not settle the
        // word, and held stays empty so that the second stage runs.
        if (!answer.Value())
          return std::optional<Found>();
        auto found = read(d, std::move(*answer.Value()));
        if (!found.Ok())
          return found.Error();
        return std::optional<Found>(std::move(found).Value());
      });
  Found found =
      held ? std::move(*held) : Run([&](const Dictionary& d, const Searcher& s) -> Result<Found> {
        auto answer = s.Lookup(query, how);
        if (!answer.Ok())
          return answer.Error();
        return read(d, std::move(answer).Value());
      });
  // From here on the interpreter lock is held and the guard left, as making the Python objects
  // requires.
  LookupResult result;
  result.kind = std::string(search::MatchKindName(found.answer.kind));
  for (std::size_t i = 0; i < found.answer.hits.size(); ++i) {
    // The kind belongs to the single hit and may differ from that of the whole answer: in one
    // answer the word as typed can be 'exact' and its other forms 'case'.
    const auto& hit = found.answer.hits[i];
    result.hits.append(Hit{FromUtf8(mode, hit.headword), hit.index,
                           ToList(mode, found.definitions[i], raw),
                           std::string(search::MatchKindName(hit.kind))});
  }
  for (const auto& offered : found.answer.suggestions) {
    result.suggestions.append(
        Suggestion{FromUtf8(mode, offered.headword), offered.index, offered.distance});
  }
  return result;
}

// The limit goes to the searcher as it is. It is a plain number with a default, not an optional
// one, so it does not pass through Limit and None is not accepted.
py::list PyDictionary::Suggest(const py::object& word, std::size_t limit) const {
  const std::string query = Utf8Word(mode, word);
  auto offered = Run([&](const Dictionary&, const Searcher& s) { return s.Suggest(query, limit); });
  py::list list;
  for (const auto& one : offered)
    list.append(Suggestion{FromUtf8(mode, one.headword), one.index, one.distance});
  return list;
}

// The strategy name is settled before anything is searched, so an unknown one raises ValueError at
// once, even on a closed dictionary.
py::list PyDictionary::MatchWords(const py::object& word, const std::string& strategy,
                                  std::optional<std::size_t> limit) const {
  const std::optional<search::Strategy> chosen = search::StrategyNamed(strategy);
  if (!chosen)
    throw py::value_error("unknown strategy '" + strategy + "'; quillory.STRATEGIES lists them");
  return Matched(*chosen, word, limit);
}

py::list PyDictionary::Prefix(const py::object& start, std::optional<std::size_t> limit) const {
  return Matched(search::Strategy::Prefix, start, limit);
}

// Shared by MatchWords and Prefix. Word and limit are checked before the guard is entered, so a
// limit of 0 raises without a scan.
py::list PyDictionary::Matched(search::Strategy strategy, const py::object& word,
                               std::optional<std::size_t> limit) const {
  const std::string query = Utf8Word(mode, word);
  const std::size_t most = Limit(limit);
  auto hits =
      Run([&](const Dictionary&, const Searcher& s) { return s.Match(strategy, query, most); });
  py::list list;
  for (const auto& one : hits)
    list.append(FromUtf8(mode, one.headword));
  return list;
}

// Collects the hits as plain values inside the guard and makes the Python objects afterwards, so
// the scan of the definitions runs without the interpreter lock.
py::list PyDictionary::Search(const py::object& text, std::optional<std::size_t> limit,
                              bool ignoreCase) const {
  const std::string query = Utf8Word(mode, text);
  const std::size_t most = Limit(limit);
  search::TextSearch options;
  options.foldCase = ignoreCase;
  auto found =
      Run([&](const Dictionary&, const Searcher& s) -> Result<std::vector<search::DefinitionHit>> {
        std::vector<search::DefinitionHit> hits;
        auto searched = s.SearchDefinitions(query, options, [&](const auto& hit) {
          // Stored first, then tested: with a limit of 3 the third hit makes the size 3, the
          // callback returns false and the scan stops with exactly 3. This is correct only because
          // Limit has refused 0; here 0 means no limit.
          hits.push_back(hit);
          return most == 0 || hits.size() < most;
        });
        if (!searched.Ok())
          return searched.Error();
        return hits;
      });
  py::list list;
  for (const auto& one : found) {
    list.append(
        SearchHit{FromUtf8(mode, one.headword), one.index, one.copy, FromUtf8(mode, one.line)});
  }
  return list;
}

py::object PyDictionary::RenderText(const py::object& text) const {
  return Render(mode, text);
}

std::string PyDictionary::Repr() const {
  return "<quillory.Dictionary " + py::repr(py::str(path)).cast<std::string>() +
         (guard->Closed() ? " closed>" : " " + std::to_string(Size()) + " entries>");
}

// ---- The bindings, one function per Python type ----

void BindInfo(py::module_& module) {
  // Has no constructor for Python, as with the other result types below: instances come only from
  // the module's own calls, and their attributes cannot be assigned.
  py::class_<Info>(module, "Info", "What a dictionary's header says; Dictionary.info.")
      .def_readonly("title", &Info::title, "The title line (str, or bytes with encoding=None).")
      .def_readonly("description", &Info::description, "The description line.")
      .def_readonly("flags", &Info::flags, "The header's flags word.")
      .def_readonly("ordering", &Info::ordering,
                    "'ignore-case' (A-Z folded, compiled with -i) or 'bytes'.")
      .def_readonly("encoding", &Info::encoding, "The stored text's encoding: 'utf-8' or 'gbk'.")
      .def_readonly("entry_count", &Info::entryCount,
                    "The number of entries, homograph copies included.")
      .def_readonly("file_size", &Info::fileSize, "The file's size in bytes.")
      .def("__repr__", [](const Info& info) {
        // The title goes through Python's repr because it may be str or bytes and may contain
        // quotes; ordering and encoding come from fixed words and are quoted by hand.
        return "<quillory.Info title=" + py::repr(info.title).cast<std::string>() +
               " entry_count=" + std::to_string(info.entryCount) + " ordering='" + info.ordering +
               "' encoding='" + info.encoding + "'>";
      });
}

void BindVerifySummary(py::module_& module) {
  py::class_<Summary>(module, "VerifySummary", "What Dictionary.verify() found in a sound file.")
      .def_readonly("entry_count", &Summary::entryCount, "The number of entries checked.")
      .def_readonly("decoded_bytes", &Summary::decodedBytes,
                    "Decoded length of all entries: headword, 0x00, definition and 0xFF each.")
      .def_readonly("entry_data_bytes", &Summary::entryDataBytes,
                    "Coded length of all entries: the file from the first entry to its end.")
      .def("__repr__", [](const Summary& summary) {
        return "<quillory.VerifySummary entry_count=" + std::to_string(summary.entryCount) +
               " decoded_bytes=" + std::to_string(summary.decodedBytes) +
               " entry_data_bytes=" + std::to_string(summary.entryDataBytes) + ">";
      });
}

void BindHit(py::module_& module) {
  auto hit = py::class_<Hit>(module, "Hit", "A headword a lookup found, with its definitions.")
                 .def_readonly("headword", &Hit::headword,
                               "The headword as stored, less any homograph copy's spaces.")
                 .def_readonly("index", &Hit::index, "The headword's entry: d.entry(index).")
                 .def_readonly("definitions", &Hit::definitions,
                               "The definitions of the headword and its homographs, rendered\n"
                               "(as stored with lookup(..., raw=True)).")
                 .def_readonly("kind", &Hit::kind,
                               "How this headword matched: 'exact' or 'trimmed' for the word\n"
                               "as typed, 'case' for its other case forms, else as the answer.")
                 .def("__repr__", [](const Hit& hit) {
                   return "<quillory.Hit " + py::repr(hit.headword).cast<std::string>() + " " +
                          std::to_string(py::len(hit.definitions)) + " definitions>";
                 });
  AllowSubscript(hit);
}

void BindSuggestion(py::module_& module) {
  auto suggestion =
      py::class_<Suggestion>(module, "Suggestion", "A headword offered for a word not found.")
          .def_readonly("headword", &Suggestion::headword, "The headword, less copy spaces.")
          .def_readonly("index", &Suggestion::index, "The headword's entry.")
          .def_readonly("distance", &Suggestion::distance,
                        "Edits between the folded forms of word and headword: 1 or 2.")
          .def("__repr__", [](const Suggestion& suggestion) {
            return "<quillory.Suggestion " + py::repr(suggestion.headword).cast<std::string>() +
                   " distance=" + std::to_string(suggestion.distance) + ">";
          });
  AllowSubscript(suggestion);
}

void BindLookupResult(py::module_& module) {
  // The lists are bound as ordinary Python lists: the attribute cannot be replaced, but the list
  // it gives is the one the result holds.
  auto lookupResult =
      py::class_<LookupResult>(module, "LookupResult",
                               "The answer of Dictionary.lookup(): how the word matched, the\n"
                               "headwords found, or else the suggestions. True when found.")
          .def_readonly("kind", &LookupResult::kind,
                        "How it matched, the first of 'exact', 'trimmed' (white space around\n"
                        "the word removed), 'case' (Unicode case folded), 'accents' (folded\n"
                        "and without marks), or 'suggested' (nothing matched).")
          .def_readonly("hits", &LookupResult::hits,
                        "The headwords found (list of Hit), in dictionary order.")
          .def_readonly("suggestions", &LookupResult::suggestions,
                        "When kind is 'suggested', the headwords offered (list of Suggestion).")
          .def("__bool__", [](const LookupResult& result) { return !result.hits.empty(); })
          .def("__repr__", [](const LookupResult& result) {
            // The repr of each list calls the repr of its elements, so the hits and suggestions
            // appear in their own short form.
            return "<quillory.LookupResult kind='" + result.kind +
                   "' hits=" + py::repr(result.hits).cast<std::string>() +
                   " suggestions=" + py::repr(result.suggestions).cast<std::string>() + ">";
          });
  AllowSubscript(lookupResult);
}

void BindSearchHit(py::module_& module) {
  auto searchHit =
      py::class_<SearchHit>(module, "SearchHit", "An entry whose definition holds a text.")
          .def_readonly("headword", &SearchHit::headword, "The headword, less copy spaces.")
          .def_readonly("index", &SearchHit::index, "The entry: d.entry(index).")
          .def_readonly("copy", &SearchHit::copy, "0 for a headword, k for its k-th homograph.")
          .def_property_readonly(
              "label", [](const SearchHit& hit) { return Label(hit.headword, hit.copy); },
              "The headword as every Quillory tool labels it: 'duck (copy 1)' for copy 1.")
          .def_readonly("line", &SearchHit::line,
                        "The rendered line of the definition that holds the first match.")
          .def("__repr__", [](const SearchHit& hit) {
            return "<quillory.SearchHit " + py::repr(hit.headword).cast<std::string>() +
                   " line=" + py::repr(hit.line).cast<std::string>() + ">";
          });
  AllowSubscript(searchHit);
}

void BindIterators(py::module_& module) {
  // Returning itself from __iter__ is what lets a for loop take the iterator directly. The
  // stop_iteration thrown by Next reaches Python as StopIteration and ends the loop.
  py::class_<HeadwordIterator>(module, "_HeadwordIterator")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &HeadwordIterator::Next);
  py::class_<ItemIterator>(module, "_ItemIterator")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &ItemIterator::Next);
}

void BindDictionary(py::module_& module) {
  // No constructor is bound, so Python code gets a Dictionary only through open(), which has
  // checked the file and set up the guard.
  auto dictionary = py::class_<PyDictionary>(
      module, "Dictionary",
      "An open dictionary file; made by quillory.open(). A mapping from headword to the list of\n"
      "its definitions (a homograph's entries together), with the search library's lookups.\n"
      "Definitions come rendered (\\n a line break, \\t a tab); raw=True gives them as stored.\n"
      "A collections.abc.Mapping: keys(), values(), items(), len(), in, iteration.\n"
      "Safe to use from several threads at once; close() (or leaving a with block) waits for\n"
      "the calls under way, and any call after it raises ValueError.");
  AllowSubscript(dictionary);
  dictionary
      .def("close", &PyDictionary::Close,
           "Release the file, after waiting for the calls other threads have under way.\n"
           "Closing twice does nothing.")
      .def_property_readonly(
          "closed", [](const PyDictionary& self) { return self.guard->Closed(); },
          "Whether close() was called.")
      .def("__enter__", [](py::object self) { return self; })
      .def(
          "__exit__",
          [](PyDictionary& self, const py::object&, const py::object&, const py::object&) {
            // The lambda returns nothing, which Python sees as None, so an exception raised in the
            // with block is passed on after the dictionary is closed.
            self.Close();
          },
          py::arg("type"), py::arg("value"), py::arg("traceback"))
      .def_readonly("path", &PyDictionary::path, "The path it was opened from.")
      .def_property_readonly(
          "info", [](const PyDictionary& self) { return self.info; },
          "The header's title, description, flags, ordering, encoding, entry count and file\n"
          "size (an Info), read when opened.")
      .def("__len__", &PyDictionary::Headwords,
           "The number of headwords, each once as iteration gives them (info.entry_count counts\n"
           "a homograph's entries apart). Counted when first asked: it reads every headword.")
      .def("__getitem__", &PyDictionary::GetItem, py::arg("word"),
           "The definitions of word's entries (the word and its homographs), in their order,\n"
           "as people read them (\\n a line break, \\t a tab); get(word, raw=True) gives them as\n"
           "stored. KeyError when it has none. Compared as the dictionary orders: bytes, or A-Z\n"
           "folded for an ignore-case dictionary; lookup() forgives more.")
      .def("get", &PyDictionary::Get, py::arg("word"), py::arg("default") = py::none(),
           py::kw_only(), py::arg("raw") = false,
           "d[word], or default when the word has no entry; raw: the definitions as stored.")
      .def(
          "keys",
          [](py::object self) {
            // The view works through the object's own __iter__, __contains__ and __len__, so it
            // holds no copy of the headwords and the first len() of it counts them.
            return py::module_::import("collections.abc").attr("KeysView")(self);
          },
          "A view of the headwords (collections.abc.KeysView).")
      .def(
          "values",
          [](py::object self) {
            // This view iterates over the headwords and fetches d[headword] for each, so the
            // definitions are looked up one headword at a time and not in batches as entries()
            // reads them.
            return py::module_::import("collections.abc").attr("ValuesView")(self);
          },
          "A view of each headword's definitions, rendered (collections.abc.ValuesView).")
      .def(
          "items",
          [](py::object self) {
            // Pairs each headword with d[headword] in the same way as the view of values.
            return py::module_::import("collections.abc").attr("ItemsView")(self);
          },
          "A view of (headword, definitions) pairs, as d[headword] gives them\n"
          "(collections.abc.ItemsView). entries() gives each entry instead.")
      .def("__contains__", &PyDictionary::Contains, py::arg("word"), "Whether word has an entry.")
      .def("__iter__", &PyDictionary::Iterate,
           "The headwords in dictionary order, each once (homograph copies left out), read\n"
           "lazily.")
      .def("entries", &PyDictionary::Entries, py::arg("prefix") = py::none(), py::kw_only(),
           py::arg("raw") = false,
           "Lazily, (headword, definition) of every entry whose headword starts with prefix (as\n"
           "the dictionary compares; None: every entry), in dictionary order; homographs are\n"
           "entries of their own, their headwords stored with a space per copy ('bank',\n"
           "'bank '). The definition rendered, or as stored when raw.")
      .def("entry", &PyDictionary::EntryAt, py::arg("index"), py::kw_only(), py::arg("raw") = false,
           "(headword, definition) of entry index in dictionary order, negative counting from\n"
           "the end; IndexError past either end. The headword as stored (a homograph copy with\n"
           "its spaces), the definition rendered, or as stored when raw.")
      .def("verify", &PyDictionary::Verify,
           "Check the whole file: every offset, every entry, the order of the headwords. Returns\n"
           "a VerifySummary, or raises the first fault found (DamagedEntry, Damaged, ...).")
      .def("lookup", &PyDictionary::Lookup, py::arg("word"),
           py::arg("limit") = search::DEFAULT_SUGGESTIONS, py::kw_only(), py::arg("exact") = false,
           py::arg("raw") = false,
           "Look word up as a person means it: as given (or without the white space around\n"
           "it) together with every headword that differs from it only in case; else Unicode\n"
           "case folded, then also without accents, then its base forms (mouse for mice, in\n"
           "the languages open() was given); the first that finds something is the answer (a\n"
           "LookupResult saying which, and each Hit how it matched). When none does, the\n"
           "answer holds at most limit suggestions instead. exact=True: a word stored as\n"
           "given answers that headword alone. The hits' definitions are rendered, or as\n"
           "stored when raw.")
      .def("suggest", &PyDictionary::Suggest, py::arg("word"),
           py::arg("limit") = search::DEFAULT_SUGGESTIONS,
           "Headwords one edit from word (case and accents ignored), else two; never the word\n"
           "itself. Closest first, at most limit (list of Suggestion).")
      .def("match", &PyDictionary::MatchWords, py::arg("word"), py::arg("strategy") = "lev",
           py::arg("limit") = py::none(),
           "The headwords a DICT strategy finds for word, in dictionary order, at most limit\n"
           "(None: all). Strategies: exact, prefix, substring, suffix, word (ignoring case and\n"
           "accents), lev (one edit), soundex, re (POSIX extended) and regexp (basic).")
      .def("prefix", &PyDictionary::Prefix, py::arg("prefix"), py::arg("limit") = py::none(),
           "The headwords starting with prefix, ignoring case and accents, each once, in\n"
           "dictionary order, at most limit (None: all).")
      .def("search", &PyDictionary::Search, py::arg("text"), py::arg("limit") = py::none(),
           py::kw_only(), py::arg("ignore_case") = false,
           "The entries whose rendered definition holds text, in dictionary order, at most\n"
           "limit (None: all), each a SearchHit with the line that holds it. Reads every entry.")
      .def("render", &PyDictionary::RenderText, py::arg("text"),
           "A stored text as people read it: \\n a line break, \\t a tab, \\\\ a backslash.\n"
           "str gives str; bytes are taken in the dictionary's encoding and give bytes.")
      .def("__repr__", &PyDictionary::Repr);
}

void BindFunctions(py::module_& module) {
  // Everything after the path must be given by name, so options can be added or reordered without
  // changing what existing calls mean.
  module.def("open", &Open, py::arg("path"), py::kw_only(), py::arg("encoding") = "utf-8",
             py::arg("errors") = "strict", py::arg("access") = "auto",
             py::arg("languages") = py::none(),
             "Open the dictionary file at path (str or os.PathLike) and check its structure.\n\n"
             "encoding -- 'utf-8' for str in and out (a GBK dictionary converted), None for\n"
             "    the stored bytes.\n"
             "errors -- the codec error handler for stored text that does not decode\n"
             "    ('strict', 'replace', 'surrogateescape', ...), as for bytes.decode().\n"
             "access -- 'auto' (map the file; pread where mapping fails), 'map' or 'pread'.\n"
             "languages -- the hunspell languages whose base forms lookup() tries ('en_US',\n"
             "    ...); None: the locale's language where installed, else en_US where\n"
             "    installed; []: none. ValueError for one not installed.\n\n"
             "Raises FileNotFoundError, PermissionError, ... (OSError) when the system refuses,\n"
             "NotADictionary, Truncated or Damaged when the file is not a sound dictionary.\n"
             "The Dictionary is a context manager that closes it.");
  // Needs no dictionary: with no header to name an encoding, it uses a default TextMode. GBK bytes
  // belong to Dictionary.render, which knows the file's encoding.
  module.def(
      "render", [](const py::object& text) { return Render(TextMode{}, text); }, py::arg("text"),
      "A stored text as people read it: \\n a line break, \\t a tab, \\\\ a backslash; any\n"
      "other backslash stays. str gives str, bytes (UTF-8 or ASCII-compatible) give bytes.");
}

}  // namespace
}  // namespace quillory::python

using namespace quillory::python;
using quillory::Dictionary;
using quillory::IndexRange;
using quillory::Result;

PYBIND11_MODULE(_quillory, module) {
  module.doc() =
      "Read Quillory dictionaries (.dql files compiled by qlgen): lookups that forgive what\n"
      "people type, match strategies, definition search and full verification.\n\n"
      "    with quillory.open('animals.txt.dql') as d:\n"
      "        print(d['duck'])                 # every definition of 'duck'\n"
      "        print(d.lookup('DUCK').kind)     # 'case': how the fallback chain matched\n\n"
      "Text is str by default (GBK dictionaries converted); open(..., encoding=None) gives\n"
      "the stored bytes. Long calls release the GIL, so threads can read one Dictionary at once.";
  module.attr("__version__") = QUILLORY_VERSION;
  // The names come from the search library's own table, so the tuple shown to Python cannot drift
  // from it. A tuple is used so that callers cannot alter it.
  py::list strategies;
  for (const quillory::search::StrategyInfo& strategy : quillory::search::Strategies())
    strategies.append(std::string(strategy.name));
  module.attr("STRATEGIES") = py::tuple(strategies);
  // Each type before the methods that name it, so that their signatures say its name.
  DefineExceptions(module);
  BindInfo(module);
  BindVerifySummary(module);
  BindHit(module);
  BindSuggestion(module);
  BindLookupResult(module);
  BindSearchHit(module);
  // Before the Dictionary, whose __iter__ and entries return these types.
  BindIterators(module);
  BindDictionary(module);
  // Last, because the signature of open() names the Dictionary type.
  BindFunctions(module);
}
