// qlread at the process boundary: its standard output checked to the last byte, running out of
// memory turned into a message, and the exit status that follows from both.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "io/ProcessStart.h"
#include "qlread/RunQlread.h"

namespace quillory::qlread {

// Runs qlread with args (those after the program name), writing to outputDescriptor, which it
// closes, and to err. When a write, the final flush or the close fails, it prints
// "qlread: write error: <reason>" and returns 2, whatever the command found; a reader that
// closed the pipe (EPIPE) is no failure to report, and the command's own status stands.
// Memory running out prints "qlread: out of memory" and returns 2. outputDescriptor -1 stands
// for standard output found closed: a command that writes anything then prints "qlread:
// standard output is closed: ..." and returns 2; one that writes nothing keeps its status.
int RunQlreadProcess(std::vector<std::string> args, int outputDescriptor, std::ostream& err,
                     const Surroundings& surroundings = {});

// The process's own surroundings: standard input read for words when it is a pipe, a file or
// a socket; a prompt when it and standard output are terminals; what isatty says of each.
// `closed` is what PrepareProcess found: a descriptor opened on /dev/null is no terminal and
// holds no words.
Surroundings ProcessSurroundings(const ClosedAtStart& closed);

}  // namespace quillory::qlread
