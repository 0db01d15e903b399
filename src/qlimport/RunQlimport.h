// qlimport's run: reads a StarDict, dictd or tab-file dictionary and compiles it into a .dql
// through the compile job qlgen uses, writing the dictionary file as qlgen does (whole or not
// at all, an earlier file kept until the new one is complete).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quillory {

// Runs qlimport with `arguments` (without the program name). Messages and, when `errors` is
// a terminal, the progress line and the summary go to `errors`; `out` gets the usage text when
// asked for it. Returns the exit status: 0 done, 1 the import or the compile failed, 2 a bad
// command line.
int RunQlimport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors,
                bool errorsIsTerminal);

}  // namespace quillory
