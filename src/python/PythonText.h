// Between the libraries' bytes and Python's objects: the text of a dictionary as str (through a
// Python codec and error handler) or as bytes, and the reader's errors as Python exceptions.
// Every function here needs the interpreter lock.
#pragma once

#include <pybind11/pybind11.h>
#include <quillory/reader.h>
#include <quillory/search.h>

#include <string>
#include <string_view>

namespace quillory::python {

namespace py = pybind11;

// How a Dictionary hands text over: str (decoded with codec and errors) or the stored bytes.
struct TextMode {
  bool text = true;
  std::string codec = "utf-8";  // the Python codec of the stored text: "utf-8" or "gbk"
  std::string errors = "strict";
  search::Encoding encoding = search::Encoding::Utf8;
};

// A word as the dictionary stores it, for the reader's calls. TypeError for a str in bytes mode
// and the reverse; the codec's error for a str it cannot encode.
std::string StoredWord(const TextMode& mode, py::handle word);
// A word as UTF-8, for the search library's calls (bytes are taken in the stored encoding).
std::string Utf8Word(const TextMode& mode, py::handle word);
// Stored bytes as str or bytes.
py::object FromStored(const TextMode& mode, std::string_view stored);
// The search library's UTF-8 as str, or as bytes in the stored encoding.
py::object FromUtf8(const TextMode& mode, std::string_view utf8);

// The exception classes, made once when the module is imported.
struct ExceptionClasses {
  py::object error;
  py::object notADictionary;
  py::object truncated;
  py::object damaged;
  py::object damagedEntry;
  py::object invalidText;
};
ExceptionClasses& Exceptions();
void DefineExceptions(py::module_& module);

// Raises error as its Python exception: a system error as the OSError subclass of its errno
// (FileNotFoundError, PermissionError, ...), the others as quillory.Error's subclasses, an index
// past the end as IndexError; each with .position, the byte where it was found.
[[noreturn]] void Raise(const ReadError& error, const std::string& path);

template <class T>
T Unwrap(Result<T> result, const std::string& path) {
  if (!result.Ok())
    Raise(result.Error(), path);
  return std::move(result).Value();
}

}  // namespace quillory::python
