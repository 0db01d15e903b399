// What every program of the project does before anything else.
#pragma once

namespace quillory {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, as standard tools do, so
// that no file the program opens later takes the place of standard input, output or error
// (a dictionary opened on descriptor 2 would receive the warnings). And ignores SIGXFSZ, so
// that a write past the file size limit fails with EFBIG, reported like any failed write,
// instead of ending the program.
//
// Says which of the three it found closed: a program whose output is its purpose writes into
// nowhere then, and should say so rather than succeed (CheckedOutput over descriptor -1 does).
struct ClosedAtStart {
  bool input = false;
  bool output = false;
  bool errors = false;
};
ClosedAtStart PrepareProcess();

}  // namespace quillory
