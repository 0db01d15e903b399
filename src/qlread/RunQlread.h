// The qlread command: reads, searches, dumps and verifies dictionary files.
// Exit status follows grep: 0 all found / all good, 1 something not found / a violation,
// 2 an error (bad arguments, unreadable or damaged file).
#pragma once

#include <cstdlib>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "io/DictionaryPath.h"

namespace quillory::qlread {

// What qlread knows of where it runs beyond its arguments: the process's own in qlread,
// made up in tests. Lives as long as the run.
struct Surroundings {
  Environment environment = [](const char* name) -> const char* { return std::getenv(name); };
  // Where words come from, one a line, when the command line gives none: a pipe or a file on
  // standard input. nullptr when there is none (a terminal, /dev/null, closed).
  std::istream* words = nullptr;
  // Standard input and output are a terminal: a prompt opens when no word is given (line
  // editing on the process's own standard input and output).
  bool interactive = false;
  // Standard output is a terminal: what --color=auto and the pager go by.
  bool outputIsTerminal = false;
  // Standard error is a terminal: the notes on it are coloured under --color=auto.
  bool errorsIsTerminal = false;
  // Sends standard output through the pager from now on; false when none could start (then
  // the output goes on as it was). Empty where there is none to start.
  std::function<bool()> startPager;
};

// args are the arguments after the program name. Work that only writes stops once out has
// failed; telling why is the caller's part (RunQlreadProcess checks standard output).
int RunQlread(std::vector<std::string> args, std::ostream& out, std::ostream& err,
              const Surroundings& surroundings = {});

}  // namespace quillory::qlread
