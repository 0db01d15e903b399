// The qlgen run: banner, arguments, the compile job's phases with their progress lines, and
// the exit status. Kept apart from main so that tests run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quillory {

// `arguments` excludes the program name. Returns the exit status: 0 after "Done!", 1 after the
// usage text or after a failure reported on `errors` (an earlier dictionary file is then left
// as it was). While it runs, a signal that ends the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
// SIGXCPU and the others) removes the unfinished dictionary first. When `errorsIsTerminal`, a
// progress line is drawn on `errors` while the phases run and a summary follows "Done!"; `out` gets
// the same lines either way.
int RunQlgen(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors,
             bool errorsIsTerminal = false);

// RunQlgen at the process boundary: standard output written to outputDescriptor, which it
// closes, every write, the final flush and the close checked. When one fails, the dictionary
// stays as the run left it and "qlgen: write error: <reason>" on errors makes the status 1; a
// reader that closed the pipe (EPIPE, where SIGPIPE is ignored) is no failure to report.
int RunQlgenProcess(const std::vector<std::string>& arguments, int outputDescriptor,
                    std::ostream& errors, bool errorsIsTerminal);

}  // namespace quillory
