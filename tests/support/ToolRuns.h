// The tools run in-process for their tests, and a run in a child process whose memory is
// bounded: what each printed and its exit status.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quillory::testing {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string errors;
};

// Each runs the tool's whole command line handling in this process, its output and error
// streams gathered in strings. `arguments` excludes the program name. qlread's dictionary path
// is empty.
ToolRun Qlgen(const std::vector<std::string>& arguments, bool errorsIsTerminal = false);
ToolRun Qlread(std::vector<std::string> arguments);
ToolRun Qlimport(const std::vector<std::string>& arguments, bool errorsIsTerminal = false);

// The address and thread sanitizers reserve terabytes of address space up front, so a child's
// cannot be bounded under them; tests of running out of memory skip there. (GCC names them
// with macros, clang with __has_feature.)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLORY_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLORY_TESTS_SANITIZED 1
#endif
#endif
#ifdef QUILLORY_TESTS_SANITIZED
inline constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = false;
#else
inline constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = true;
#endif

// Calls `run` in a forked child whose address space may grow by `headroomBytes` at most; the
// child exits with what `run` returns. Gives that status and what `run` wrote to its stream
// (`out` stays empty); status -1, with errors saying so, when the child did not exit by itself.
// Cost: one fork and the child's run; returns when the child has ended.
ToolRun RunWithLimitedMemory(std::size_t headroomBytes,
                             const std::function<int(std::ostream& errors)>& run);
// As above, prepare called in the child before its address space is bounded (to start threads,
// whose stacks are then not counted in the headroom).
ToolRun RunWithLimitedMemory(std::size_t headroomBytes, const std::function<void()>& prepare,
                             const std::function<int(std::ostream& errors)>& run);

}  // namespace quillory::testing
