/*
 * Collects a child's output from a descriptor and finds built programs through the environment.
 */
#include "support/ChildProcesses.h"

#include <unistd.h>

#include <cstdlib>

namespace quillory::testing {

std::string ReadToEnd(int descriptor) {
  std::string text;
  char buffer[4096];
  // On Linux a terminal's master side ends with an error, so -1 stops the loop like 0.
  for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

std::string BuiltProgram(std::string_view name) {
  const char* binDir = std::getenv("QUILLORY_BIN_DIR");
  return binDir == nullptr ? std::string() : std::string(binDir) + "/" + std::string(name);
}

}  // namespace quillory::testing
