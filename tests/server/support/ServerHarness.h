// qlserve run as a child process for the tests: started on 127.0.0.1 with a port the system
// chooses (read from its "listening on" line), stopped by its process id. And a plain blocking
// DICT client over loopback that reads whole replies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/TemporaryFolder.h"

namespace quillory::server::testing {

// The second database of the server tests: fern, and a cat of its own.
inline constexpr const char* PLANTS_SOURCE =
    "Plants\nA second database.\nfern\nA green plant.\ncat\nA plant named cat.\n";

// Compiles source (title line, description line, headword and definition lines) with the
// built qlgen, given options ("-gbk"), into folder/name and returns the dictionary's path;
// empty when qlgen is missing.
std::string CompileDictionary(const quillory::testing::TemporaryFolder& folder,
                              const std::string& name, const std::string& source,
                              const std::vector<std::string>& options = {});

// A source of 40 headwords, "x10" to "x49" each followed by LONG_HEADWORD_TAIL bytes of "y",
// for the bounds of MATCH answers in bytes.
inline constexpr std::size_t LONG_HEADWORD_TAIL = 60000;
std::string LongHeadwordsSource();

// Whether ServerProcess puts "--listen 127.0.0.1:0" before the arguments.
enum class Addresses { DictOnLoopback, AsGiven };

class ServerProcess {
 public:
  // Starts qlserve with arguments (after "--listen 127.0.0.1:0" unless addresses is AsGiven);
  // its standard error goes to a file in folder. Waits (at most 10 s) for its first listening
  // line; Port() is that line's port, 0 when it never came (the process ended: Log() says why).
  ServerProcess(const quillory::testing::TemporaryFolder& folder,
                const std::vector<std::string>& arguments,
                Addresses addresses = Addresses::DictOnLoopback);
  ~ServerProcess();  // SIGKILL if still running
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  unsigned short Port() const { return port; }
  pid_t Pid() const { return pid; }
  std::string Log() const;
  void Signal(int signal) const;
  // Waits for the process to end (at most timeout); its exit status, or -1 when it did not end
  // or was ended by a signal.
  int Wait(std::chrono::milliseconds timeout);

 private:
  std::string logPath;
  pid_t pid = -1;
  unsigned short port = 0;
};

// Runs a program to its end with stdout and stderr captured together; the exit status.
int RunProgram(const std::vector<std::string>& arguments, std::string& output);

class DictClient {
 public:
  // Connects to 127.0.0.1:port from the loopback address `from` (another client's, as
  // 127.0.0.2 is); Connected() says whether it did.
  explicit DictClient(unsigned short port, const char* from = "127.0.0.1");
  ~DictClient();
  DictClient(const DictClient&) = delete;
  DictClient& operator=(const DictClient&) = delete;
  bool Connected() const { return descriptor >= 0; }

  void Send(std::string_view bytes);
  // The next reply's lines (each with its CRLF): status lines, and the text blocks that 1xx
  // statuses announce up to and including their "." line, up to the status that ends the
  // reply (2xx to 5xx). Empty when the connection ends or nothing comes in 5 s; Ended() then
  // says whether the server closed it.
  std::vector<std::string> ReadReply();
  // One line with its CRLF; empty at the end or after 5 s without one.
  std::string ReadLine();
  // What one receive gives (at most 64 KiB), after what was buffered; empty at the end or
  // after 5 s without a byte.
  std::string ReadSome();
  // Everything until the server closes the connection (at most timeout).
  std::string ReadToClose(std::chrono::milliseconds timeout);
  // The bytes buffered, else those that come within timeout; empty at the end or on timeout.
  std::string ReadSome(std::chrono::milliseconds timeout);
  bool Ended() const { return ended; }

 private:
  // What one recv gives within timeout; empty on timeout or at the end (Ended() says which).
  std::string Receive(std::chrono::milliseconds timeout);
  int descriptor = -1;
  std::string buffered;
  bool ended = false;
};

// The port of the server's "listening on 127.0.0.1:PORT (HTTP)" line (waiting for it at most
// 5 s), or 0.
unsigned short HttpPort(const ServerProcess& server);

// The status code a reply line starts with, or 0.
int CodeOf(const std::string& line);

}  // namespace quillory::server::testing
