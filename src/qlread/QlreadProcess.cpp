#include "qlread/QlreadProcess.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "io/CheckedOutput.h"
#include "qlread/RunQlread.h"

namespace quillory::qlread {
namespace {

constexpr int EXIT_TROUBLE = 2;

}  // namespace

int RunQlreadProcess(std::vector<std::string> args, int outputDescriptor, std::ostream& err) {
  CheckedOutput output(outputDescriptor);
  std::ostream out(&output);
  int status = EXIT_TROUBLE;
  try {
    status = RunQlread(std::move(args), out, err);
  } catch (const std::bad_alloc&) {
    err << "qlread: out of memory\n";
  }
  const int error = output.Close();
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
