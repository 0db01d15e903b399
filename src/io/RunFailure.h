// The one way a compile run fails once the dictionary file is open: the message says what
// failed, the unfinished dictionary is dropped, and the entry point ends with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace quillory {

class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& what) : std::runtime_error(what) {}
};

// "cannot <action> <subject>: <system reason for errorNumber>"
[[noreturn]] void ThrowIoFailure(const std::string& action, const std::string& subject,
                                 int errorNumber);

}  // namespace quillory
