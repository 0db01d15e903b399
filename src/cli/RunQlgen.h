// The qlgen run: banner, arguments, the compile job's phases with their progress lines, and
// the exit status. Kept apart from main so that tests run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quillory {

// `arguments` excludes the program name. Returns the exit status: 0 after "Done!", 1 after the
// usage text or after a failure reported on `errors` (an earlier dictionary file is then left
// as it was). While it runs, SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the unfinished
// dictionary before they end the process. When `errorsIsTerminal`, a progress line is drawn on
// `errors` while the phases run and a summary follows "Done!"; `out` gets the same lines
// either way.
int RunQlgen(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors,
             bool errorsIsTerminal = false);

}  // namespace quillory
