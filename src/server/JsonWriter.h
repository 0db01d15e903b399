// JSON text written as it goes, without a tree of values: the bytes nlohmann's
// dump(-1, ' ', false, error_handler_t::replace) gives for the same values in the same order
// (no blanks; strings' quotes, backslashes and control characters escaped, \u00XX in lower
// case; other UTF-8 passed through; a string that is not valid UTF-8 given as nlohmann gives
// it, each invalid sequence U+FFFD). The HTTP answers whose size grows with a definition's
// (/api/define) are written so: a tree costs an allocation per value and a walk to dump it
// (bench/RESULTS.md).
//
// Preconditions: calls nest as JSON does (a Key before each value of an object, none in an
// array); the writer checks nothing. Cost: linear in the bytes written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillory::server {

class JsonWriter {
 public:
  // Appends to out, which must outlive the writer.
  explicit JsonWriter(std::string& out) : out(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(std::string_view key);
  void String(std::string_view text);
  // String, and whether text was valid UTF-8: then each byte was escaped on its own, so that a
  // slice of text between two ASCII bytes that need no escape is written as the slice between
  // them of what String wrote.
  bool ValidString(std::string_view text);
  // A string whose escaped bytes (no quotes) the output holds already at [from, from + length),
  // as the next value.
  void StringAt(std::size_t from, std::size_t length);
  void Number(std::uint64_t number);
  void Bool(bool value);
  // JSON text made elsewhere (nlohmann's dump of a value), as the next value.
  void Raw(std::string_view json);

  // A key and its value at once.
  template <typename Value>
  void Field(std::string_view key, const Value& value) {
    Key(key);
    Put(value);
  }

 private:
  void Put(std::string_view text) { String(text); }
  void Put(const std::string& text) { String(text); }
  void Put(const char* text) { String(text); }
  void Put(bool value) { Bool(value); }
  void Put(std::uint64_t number) { Number(number); }
  void Put(std::uint32_t number) { Number(number); }
  void Before();  // the comma before a value or key that is not its container's first
  void Open(char bracket);
  void Close(char bracket);

  std::string& out;
  // Bit d: the container open at depth d (from 0) has nothing in it yet. Deeper than 64 the
  // bits repeat; no answer nests so deep.
  std::uint64_t first = 0;
  unsigned depth = 0;
  bool afterKey = false;  // the next value is a key's: no comma
};

// The JSON string of text (quoted) appended to out, as JsonWriter::String writes it.
void AppendJsonString(std::string& out, std::string_view text);
// AppendJsonString for a text that is valid UTF-8; false, and out as it was, for one that is not.
bool AppendValidJsonString(std::string& out, std::string_view text);

}  // namespace quillory::server
