/*
 * Connects a run of qlread to the process's descriptors. One function finds out what standard
 * input, output and errors are; the other runs the command over a checked output, offers it a
 * pager, and settles the exit status once the output is closed and the pager has ended.
 */
#include "qlread/QlreadProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "io/CheckedOutput.h"
#include "qlread/Pager.h"
#include "qlread/RunQlread.h"

namespace quillory::qlread {
namespace {

constexpr int EXIT_TROUBLE = 2;

}  // namespace

Surroundings ProcessSurroundings(const ClosedAtStart& closed) {
  Surroundings surroundings;
  const bool inputIsTerminal = !closed.input && isatty(STDIN_FILENO) == 1;
  surroundings.outputIsTerminal = !closed.output && isatty(STDOUT_FILENO) == 1;
  surroundings.errorsIsTerminal = !closed.errors && isatty(STDERR_FILENO) == 1;
  surroundings.interactive = inputIsTerminal && surroundings.outputIsTerminal;
  // Any other input, such as a terminal or /dev/null, leaves words null, so the command does not
  // wait for words there.
  struct stat input {};
  if (!closed.input && fstat(STDIN_FILENO, &input) == 0 &&
      (S_ISFIFO(input.st_mode) || S_ISREG(input.st_mode) || S_ISSOCK(input.st_mode))) {
    surroundings.words = &std::cin;
  }
  return surroundings;
}

int RunQlreadProcess(std::vector<std::string> args, int outputDescriptor, std::ostream& err,
                     const Surroundings& surroundings) {
  CheckedOutput output(outputDescriptor);
  std::ostream out(&output);
  Pager pager;
  Surroundings here = surroundings;
  if (surroundings.outputIsTerminal && outputDescriptor >= 0) {
    here.startPager = [&] {
      // Text buffered so far goes to the terminal before the descriptor turns into the pager's
      // pipe.
      out.flush();
      return pager.Start(outputDescriptor, surroundings.environment);
    };
  }
  // Stands when memory runs out, as the assignment below is then never reached.
  int status = EXIT_TROUBLE;
  try {
    status = RunQlread(std::move(args), out, err, here);
  } catch (const std::bad_alloc&) {
    err << "qlread: out of memory\n";
  }
  // Closed before the wait: the pager sees its input end only then, and waiting first could hang.
  const int error = output.Close();
  pager.Wait();
  // Whoever closed the pipe has read all it wanted: the output ends there, quietly.
  if (error == EBADF && outputDescriptor < 0) {
    err << "qlread: standard output is closed: what was asked for went nowhere\n";
    return EXIT_TROUBLE;
  }
  if (error != 0 && error != EPIPE) {
    err << "qlread: write error: " << std::strerror(error) << '\n';
    return EXIT_TROUBLE;
  }
  return status;
}

}  // namespace quillory::qlread
