/*
 * Puts a pager between a descriptor and the place it wrote to. The command is chosen and its
 * program looked for first; then a pipe and a fork give the child the read end, while the parent's
 * descriptor is replaced by the write end. The caller closes that descriptor before Wait, since
 * the pager reads until its input ends.
 */
#include "qlread/Pager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace quillory::qlread {
namespace {

// Whether the command's first word is a program that can run: a path, or a name on PATH.
bool ProgramThere(const std::string& command, const Environment& environment) {
  const std::size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos)
    return false;
  // With no blank after the program the count is huge and substr stops at the end: "less -R" and
  // "less" both give "less".
  const std::string program = command.substr(start, command.find_first_of(" \t", start) - start);
  if (program.find('/') != std::string::npos)
    return access(program.c_str(), X_OK) == 0;
  const char* path = environment("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    // An empty folder in PATH means the current one: ":/usr/bin" tries "./less" first.
    const std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return true;
    if (end == std::string_view::npos)
      return false;
    folders.remove_prefix(end + 1);
  }
}

}  // namespace

std::string PagerCommand(const Environment& environment) {
  const char* pager = environment("PAGER");
  const std::string command = pager != nullptr ? pager : "less -FRX";
  if (command.find_first_not_of(" \t") == std::string::npos || command == "cat" ||
      !ProgramThere(command, environment)) {
    return "";
  }
  return command;
}

bool Pager::Start(int descriptor, const Environment& environment) {
  const std::string command = PagerCommand(environment);
  if (command.empty() || pid != -1)
    return false;
  int ends[2];
  // Close-on-exec keeps the pager from inheriting the write end, which would hold off its own end
  // of input.
  if (pipe2(ends, O_CLOEXEC) != 0)
    return false;
  const bool setLess = environment("LESS") == nullptr;
  const pid_t child = fork();
  if (child == 0) {
    // The pager reads the pipe and writes where qlread's output went.
    if (dup2(ends[0], STDIN_FILENO) < 0 || dup2(descriptor, STDOUT_FILENO) < 0)
      _exit(127);
    if (setLess)
      setenv("LESS", "FRX", 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // _exit, as exit would flush the child's copy of the parent's stdio buffers.
    _exit(127);
  }
  // With a read end still open here, writing after the pager has left would fill the pipe and
  // block instead of failing with EPIPE.
  close(ends[0]);
  if (child < 0 || dup2(ends[1], descriptor) < 0) {
    close(ends[1]);
    if (child > 0) {
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
    return false;
  }
  // Leaves descriptor as the parent's one write end, so closing it ends the pager's input.
  close(ends[1]);
  signal(SIGPIPE, SIG_IGN);
  pid = child;
  return true;
}

void Pager::Wait() {
  if (pid == -1)
    return;
  while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
  }
  pid = -1;
}

}  // namespace quillory::qlread
