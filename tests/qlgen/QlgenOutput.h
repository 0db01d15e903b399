// qlgen's standard output as its manual page gives it, written out here rather than taken from
// the program, so that a change to either shows: the banner, the usage text that follows it when
// a run cannot start, and the phases of a run that completes.
#pragma once

#include <string>

namespace quillory::testing {

inline const std::string QLGEN_BANNER =
    "Quillory Dictionary Generator\nVersion : 0.5\nBuild   : 20081008\n\n";
inline const std::string QLGEN_USAGE =
    "Usage:\n\tqlgen sourcefile [-i] [-gbk]\n\t\t-i\tIgnore case\n";
inline const std::string QLGEN_PHASES = "Sorting...\nCompressing...\nWriting...\n\nDone!\n";

}  // namespace quillory::testing
