/*
 * Carries words between Python objects and the C++ side in two forms, the dictionary's stored
 * encoding and UTF-8, and turns read failures into Python exceptions. TextMode decides whether the
 * caller deals in str or bytes; incoming words are type-checked first, then encoded, converted or
 * copied. Failed Python calls travel as py::error_already_set. DefineExceptions fills the shared
 * class table that Raise reads, so it has to run before the first Raise.
 */
#include "python/PythonText.h"

#include <pybind11/eval.h>

#include <utility>

namespace quillory::python {
namespace {

// Asks for the length as well as the pointer, so a zero byte inside the word is kept. The result
// is a copy and stays valid after the Python object is gone.
std::string BytesOf(py::handle bytes) {
  char* data = nullptr;
  Py_ssize_t length = 0;
  if (PyBytes_AsStringAndSize(bytes.ptr(), &data, &length) != 0)
    throw py::error_already_set();
  return std::string(data, static_cast<std::size_t>(length));
}

std::string Encoded(py::handle word, const char* codec, const std::string& errors) {
  // The codec call returns a new reference, which the steal takes over without another increment.
  // Null means that Python has already set an error, such as UnicodeEncodeError.
  auto bytes = py::reinterpret_steal<py::object>(
      PyUnicode_AsEncodedString(word.ptr(), codec, errors.c_str()));
  if (!bytes)
    throw py::error_already_set();
  return BytesOf(bytes);
}

// Subclasses of str and bytes pass too. There is no implicit conversion between the two kinds.
void CheckType(const TextMode& mode, py::handle word) {
  if (mode.text && !PyUnicode_Check(word.ptr())) {
    throw py::type_error("expected str, not " + std::string(Py_TYPE(word.ptr())->tp_name) +
                         " (the dictionary was opened for str; encoding=None gives bytes)");
  }
  if (!mode.text && !PyBytes_Check(word.ptr())) {
    throw py::type_error("expected bytes, not " + std::string(Py_TYPE(word.ptr())->tp_name) +
                         " (the dictionary was opened with encoding=None)");
  }
}

py::object MakeError(const py::object& type, const std::string& text) {
  return type(text);
}

}  // namespace

std::string StoredWord(const TextMode& mode, py::handle word) {
  CheckType(mode, word);
  return mode.text ? Encoded(word, mode.codec.c_str(), mode.errors) : BytesOf(word);
}

// With a UTF-8 dictionary opened for bytes, the input is returned as it stands, with no check here
// that it is valid UTF-8.
std::string Utf8Word(const TextMode& mode, py::handle word) {
  CheckType(mode, word);
  if (mode.text)
    return Encoded(word, "utf-8", mode.errors);
  const std::string stored = BytesOf(word);
  if (mode.encoding == search::Encoding::Utf8)
    return stored;
  return Unwrap(search::ToUtf8(mode.encoding, stored), "");
}

// Uses the same codec and error handler as StoredWord, so a lossless handler round-trips: with
// utf-8 and surrogateescape, byte 0xFF becomes U+DCFF here and 0xFF again there.
py::object FromStored(const TextMode& mode, std::string_view stored) {
  if (!mode.text)
    return py::bytes(stored.data(), stored.size());
  auto text = py::reinterpret_steal<py::object>(
      PyUnicode_Decode(stored.data(), static_cast<Py_ssize_t>(stored.size()), mode.codec.c_str(),
                       mode.errors.c_str()));
  if (!text)
    throw py::error_already_set();
  return text;
}

py::object FromUtf8(const TextMode& mode, std::string_view utf8) {
  if (mode.text) {
    auto text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
        utf8.data(), static_cast<Py_ssize_t>(utf8.size()), mode.errors.c_str()));
    if (!text)
      throw py::error_already_set();
    return text;
  }
  if (mode.encoding == search::Encoding::Utf8)
    return py::bytes(utf8.data(), utf8.size());
  // A bytes caller expects the dictionary's own encoding, as FromStored gives, so UTF-8 is
  // converted back first.
  const std::string stored = Unwrap(search::FromUtf8(mode.encoding, utf8), "");
  return py::bytes(stored);
}

// The table is never deleted, so no destructor drops Python references after the interpreter has
// shut down.
ExceptionClasses& Exceptions() {
  // Made at import and kept for the life of the process, as the module is.
  static auto* classes = new ExceptionClasses();
  return *classes;
}

void DefineExceptions(py::module_& module) {
  // Defined in Python so that each has the .position attribute documented on the class and
  // reads as quillory.X in tracebacks and help().
  py::dict scope;
  scope["__builtins__"] = py::module_::import("builtins");
  // A class statement copies this global into the class's __module__.
  scope["__name__"] = "quillory";
  py::exec(R"(
class Error(Exception):
    """A dictionary file that cannot be read as one.

    position -- the byte of the file where the fault was found (0 when it concerns the whole
    file). Errors of the operating system are raised as OSError (FileNotFoundError,
    PermissionError, ...), which carry .position as well.
    """
    position: int = 0

class NotADictionary(Error):
    """The file's first bytes are not those of a dictionary (or it is 4 GiB or more)."""

class Truncated(Error):
    """The file ends before a part its structure announces."""

class Damaged(Error):
    """A part of the file's structure (header, texts, code tree, offset table) is broken."""

class DamagedEntry(Error):
    """An entry does not decode as it must, or (verify) breaks the order; the rest is sound."""

class InvalidText(Error, ValueError):
    """A text or pattern given by the caller is not valid (not GBK-convertible, a bad pattern);
    position is the byte offset in that text."""
)",
           scope);
  ExceptionClasses& classes = Exceptions();
  classes.error = scope["Error"];
  classes.notADictionary = scope["NotADictionary"];
  classes.truncated = scope["Truncated"];
  classes.damaged = scope["Damaged"];
  classes.damagedEntry = scope["DamagedEntry"];
  classes.invalidText = scope["InvalidText"];
  for (const char* name :
       {"Error", "NotADictionary", "Truncated", "Damaged", "DamagedEntry", "InvalidText"}) {
    module.attr(name) = scope[name];
  }
}

void Raise(const ReadError& error, const std::string& path) {
  const ExceptionClasses& classes = Exceptions();
  const std::string where = path.empty() ? "" : path + ": ";
  py::object instance;
  switch (error.kind) {
    case ErrorKind::System:
      // With errno 2 on Linux and path "a.dic", the call yields FileNotFoundError with its
      // filename set. Python prints that filename itself, so the prefix is left out.
      if (error.errorNumber != 0) {
        // OSError(errno, text, filename) makes the subclass that errno names.
        instance = py::reinterpret_borrow<py::object>(PyExc_OSError)(
            error.errorNumber, error.message,
            path.empty() ? py::object(py::none()) : py::object(py::str(path)));
      } else {
        // A single-argument OSError has no filename, so the path goes into the text.
        instance =
            MakeError(py::reinterpret_borrow<py::object>(PyExc_OSError), where + error.message);
      }
      break;
    case ErrorKind::NotADictionary:
      instance = MakeError(classes.notADictionary, where + error.Describe());
      break;
    case ErrorKind::Truncated:
      instance = MakeError(classes.truncated, where + error.Describe());
      break;
    case ErrorKind::Damaged:
      instance = MakeError(classes.damaged, where + error.Describe());
      break;
    case ErrorKind::DamagedEntry:
      instance = MakeError(classes.damagedEntry, where + error.Describe());
      break;
    case ErrorKind::OutOfRange:
      instance = MakeError(py::reinterpret_borrow<py::object>(PyExc_IndexError), error.message);
      break;
    case ErrorKind::InvalidText:
      instance = MakeError(classes.invalidText, error.message);
      break;
    case ErrorKind::Stopped:
      // The module passes no stop token, so this does not arise; the base class if it does.
      instance = MakeError(classes.error, error.message);
      break;
  }
  // Shadows the class default of 0 on Error and adds the attribute to built-in exceptions.
  instance.attr("position") = error.position;
  // The type comes from the instance because OSError may have produced a subclass. The error must
  // be set before the throw, since error_already_set fetches it on construction.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
  throw py::error_already_set();
}

}  // namespace quillory::python
