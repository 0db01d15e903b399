/*
 * Runs programs as child processes and talks to a server over loopback sockets. Spawn is the
 * shared fork and exec step: RunProgram collects a program's output through a pipe until it ends,
 * while ServerProcess sends it to a log file and polls that file for the port. A positive pid
 * there stands for a child not yet reaped. DictClient keeps bytes received past a line in
 * buffered, which its reading methods use up before they go to the socket, and ended records that
 * the socket has no more to give.
 */
#include "server/support/ServerHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "support/ChildProcesses.h"

namespace quillory::server::testing {

using quillory::testing::BuiltProgram;
using quillory::testing::TemporaryFolder;

namespace {

pid_t Spawn(const std::vector<std::string>& arguments, int outFd, int errFd) {
  const pid_t child = fork();
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // Nothing of the test's own descriptors reaches the program.
    for (int fd = 3; fd < 1024; ++fd)
      close(fd);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  return child;
}

}  // namespace

std::string CompileDictionary(const TemporaryFolder& folder, const std::string& name,
                              const std::string& source, const std::vector<std::string>& options) {
  const std::string qlgen = BuiltProgram("qlgen");
  if (qlgen.empty())
    return "";
  const std::string sourcePath = folder.WriteFile(name + ".source", source);
  std::string output;
  std::vector<std::string> arguments = {qlgen, sourcePath};
  arguments.insert(arguments.end(), options.begin(), options.end());
  if (RunProgram(arguments, output) != 0)
    return "";
  const std::string path = folder.Path(name).string();
  // The program's output is expected at the source path plus ".dql": for the name "a.dql" that is
  // "a.dql.source.dql", moved here to "a.dql".
  std::rename((sourcePath + ".dql").c_str(), path.c_str());
  return path;
}

std::string LongHeadwordsSource() {
  std::string source = "Long\nLong headwords.\n";
  const std::string tail(LONG_HEADWORD_TAIL, 'y');
  // Two-digit numbers keep the headwords equally long, 3 + 60000 bytes each, and in ascending
  // order.
  for (int i = 10; i < 50; ++i)
    source += "x" + std::to_string(i) + tail + "\nA long one.\n";
  return source;
}

int RunProgram(const std::vector<std::string>& arguments, std::string& output) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0)
    return -1;
  const pid_t child = Spawn(arguments, pipeFds[1], pipeFds[1]);
  // The pipe reports its end only when no write end is open, so the parent's copy must go before
  // reading. Reading comes before waitpid because a child blocked on a full pipe would never exit.
  close(pipeFds[1]);
  output = quillory::testing::ReadToEnd(pipeFds[0]);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerProcess::ServerProcess(const TemporaryFolder& folder,
                             const std::vector<std::string>& arguments, Addresses addresses) {
  const std::string qlserve = BuiltProgram("qlserve");
  if (qlserve.empty())
    return;
  // The counter gives each server its own log, so a second one in the same folder doesn't truncate
  // the first one's.
  static int started = 0;
  logPath = folder.Path("qlserve-" + std::to_string(++started) + ".log").string();
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {qlserve};
  if (addresses == Addresses::DictOnLoopback)
    all.insert(all.end(), {"--listen", "127.0.0.1:0"});
  all.insert(all.end(), arguments.begin(), arguments.end());
  pid = Spawn(all, logFd, logFd);
  close(logFd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string log = Log();
    const auto at = log.find("listening on 127.0.0.1:");
    if (at != std::string::npos && log.find('\n', at) != std::string::npos) {
      port = static_cast<unsigned short>(
          std::stoi(log.substr(at + std::strlen("listening on 127.0.0.1:"))));
      return;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The child is reaped and its id may be given to another process, so Signal and the
      // destructor must no longer use it.
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ServerProcess::~ServerProcess() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie for as long as the test program
    // runs.
    waitpid(pid, nullptr, 0);
  }
}

std::string ServerProcess::Log() const {
  std::ifstream file(logPath);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void ServerProcess::Signal(int signal) const {
  if (pid > 0)
    kill(pid, signal);
}

// Polls with WNOHANG, since waitpid has no timeout of its own. After a timeout pid is kept, so
// Wait can be called again; once the child has been reaped, further calls give -1 at once.
int ServerProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

DictClient::DictClient(unsigned short port, const char* from) {
  descriptor = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  // The source port is left 0, so the system picks one and only the address is fixed.
  if (inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
      bind(descriptor, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
    close(descriptor);
    descriptor = -1;
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(descriptor);
    descriptor = -1;
  }
}

DictClient::~DictClient() {
  if (descriptor >= 0)
    close(descriptor);
}

void DictClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the test program.
    const ssize_t sent = send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string DictClient::ReadLine() {
  for (;;) {
    // The whole buffer is searched after each receive because a CRLF can arrive split in two. On a
    // timeout the partial line stays buffered for the next call.
    const auto end = buffered.find("\r\n");
    if (end != std::string::npos) {
      std::string line = buffered.substr(0, end + 2);
      buffered.erase(0, end + 2);
      return line;
    }
    const std::string more = Receive(std::chrono::seconds(5));
    if (more.empty())
      return "";
    buffered += more;
  }
}

std::vector<std::string> DictClient::ReadReply() {
  std::vector<std::string> lines;
  bool inText = false;
  for (;;) {
    std::string line = ReadLine();
    if (line.empty())
      return {};
    lines.push_back(line);
    // Inside a text block only the lone "." counts, so a definition line such as "250 miles" isn't
    // taken for a status. With 150, 151, text, "." and 250, the 150 merely continues the loop, the
    // 151 opens the text and the 250 ends the reply.
    if (inText) {
      inText = line != ".\r\n";
      continue;
    }
    const int code = CodeOf(line);
    if (code == 110 || code == 111 || code == 112 || code == 113 || code == 114 || code == 151 ||
        code == 152)
      inText = true;
    else if (code >= 200)
      return lines;
  }
}

std::string DictClient::ReadSome() {
  if (!buffered.empty())
    return std::exchange(buffered, std::string());
  pollfd wait{descriptor, POLLIN, 0};
  if (ended || poll(&wait, 1, 5000) <= 0)
    return "";
  std::string chunk(65536, '\0');
  const ssize_t got = recv(descriptor, chunk.data(), chunk.size(), 0);
  if (got <= 0) {
    ended = true;
    return "";
  }
  chunk.resize(static_cast<std::size_t>(got));
  return chunk;
}

std::string DictClient::ReadToClose(std::chrono::milliseconds timeout) {
  std::string all = std::move(buffered);
  buffered.clear();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Slices of 50 ms let the deadline be checked even when the server stays silent.
  while (!ended && std::chrono::steady_clock::now() < deadline)
    all += Receive(std::chrono::milliseconds(50));
  return all;
}

std::string DictClient::ReadSome(std::chrono::milliseconds timeout) {
  if (!buffered.empty())
    return std::exchange(buffered, std::string());
  return Receive(timeout);
}

std::string DictClient::Receive(std::chrono::milliseconds timeout) {
  pollfd wait{descriptor, POLLIN, 0};
  // A timeout leaves ended as it was; only a recv that gives nothing or fails sets it, and from
  // then on the socket isn't read again.
  if (ended || poll(&wait, 1, static_cast<int>(timeout.count())) <= 0)
    return "";
  char chunk[65536];
  const ssize_t got = recv(descriptor, chunk, sizeof chunk, 0);
  if (got <= 0) {
    ended = true;
    return "";
  }
  return std::string(chunk, static_cast<std::size_t>(got));
}

unsigned short HttpPort(const ServerProcess& server) {
  const std::string mark = "listening on 127.0.0.1:";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string log = server.Log();
    // Several listening lines may share the mark, so each is tried until one ends in " (HTTP)",
    // which is 7 characters. The mark itself is longer than that, so end - 7 can't fall before the
    // line's start. stoi stops at the space after the port.
    for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
      const auto end = log.find('\n', at);
      if (end != std::string::npos && log.compare(end - 7, 7, " (HTTP)") == 0)
        return static_cast<unsigned short>(std::stoi(log.substr(at + mark.size())));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

// "250 ok" builds 2, 25, 250. A line without a space after three digits gives 0, as "250\r\n"
// does.
int CodeOf(const std::string& line) {
  if (line.size() < 4 || line[3] != ' ')
    return 0;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9')
      return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

}  // namespace quillory::server::testing
