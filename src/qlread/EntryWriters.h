// qlread's output of entries, written as they are decoded so that no definition, however
// long, is held whole:
//   lookup:  the headword line (a homograph copy shown as "bank (copy 1)" rather than with
//            its invisible trailing spaces), then the definition, each of its lines indented
//            by two spaces; both shown as text (UTF-8, escapes rendered) unless raw;
//   source:  headword line, definition line, the stored bytes (the dump that compiles back to
//            the file);
//   tab:     "headword TAB definition", the stored escapes passed through;
//   json:    one JSON object per line, {"headword":...,"definition":...} shown as text unless
//            raw, preceded for lookups by "dictionary", "file", "word", "match" and "copy"; a
//            text that is not valid UTF-8 also carries "<field>_base64" with its exact stored
//            bytes after the definition (so the entry is decoded twice). Even the headword is
//            written as it is decoded, never held.
#pragma once

#include <quillory/reader.h>
#include <quillory/search.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "qlread/Colour.h"

namespace quillory::qlread {

enum class EntryForm { Lookup, Source, Tab, Json };

// What a lookup adds to each entry it shows.
struct LookupContext {
  bool lookup = false;          // whether the entry answers a lookup (else it is dumped)
  std::string_view dictionary;  // the title, for JSON
  std::string_view file;        // the dictionary's file name, for JSON
  std::string_view word;        // as asked for, for JSON
  std::string_view match;       // how the word matched (search::MatchKindName), for JSON
  std::uint32_t copy = 0;       // the entry's copy number (spaces appended to the headword)
  search::Encoding encoding = search::Encoding::Utf8;  // the dictionary's
  bool raw = false;                                    // the stored bytes rather than text
  // Lookups only: the headword and the cross-references in colour (Colour.h); nullptr for
  // none. Lives as long as the call.
  const Palette* colour = nullptr;
};

// Writes entry index in form. Stops early once out has failed. An error is the reader's, or a
// byte a GBK text does not allow (named by entry); out may hold part of the entry by then.
Status WriteEntry(const Dictionary& dictionary, std::uint32_t index, EntryForm form,
                  const LookupContext& context, std::ostream& out);

// One line of a --prefix listing for entry index: its headword shown as lookups show it, or
// as a JSON object {"dictionary":...,"headword":...,"copy":N}. The headword is written as it
// is decoded and never held, however long (decoding stops where the definition starts), unless
// it ends in a space: then it is read whole to tell copy spaces (CopyNumber, <quillory/search.h>).
// The headword is shown as text (UTF-8, escapes rendered) unless context.raw; the JSON object
// carries context.dictionary and context.file.
Status WriteListedHeadword(const Dictionary& dictionary, std::uint32_t index, bool json,
                           const LookupContext& context, std::ostream& out);

// A headword without the `copy` spaces that made it unique, marked with its copy number.
std::string ShownHeadword(std::string_view headword, std::uint32_t copy);

// `"name":"text"`, and `,"name_base64":"..."` when text is not valid UTF-8.
std::string JsonField(std::string_view name, std::string_view text);

}  // namespace quillory::qlread
