// qlread run in-process, with what it printed and its exit status, for tests of the command.
#pragma once

#include <string>
#include <vector>

namespace quillory::reader::testing {

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// `args` excludes the program name.
RunResult Qlread(std::vector<std::string> args);

}  // namespace quillory::reader::testing
