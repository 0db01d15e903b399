// The qlread command: reads, searches, dumps and verifies dictionary files.
// Exit status follows grep: 0 all found / all good, 1 something not found / a violation,
// 2 an error (bad arguments, unreadable or damaged file).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quillory::qlread {

// args are the arguments after the program name. Work that only writes stops once out has
// failed; telling why is the caller's part (RunQlreadProcess checks standard output).
int RunQlread(std::vector<std::string> args, std::ostream& out, std::ostream& err);

}  // namespace quillory::qlread
