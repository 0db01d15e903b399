// A DICT load generator: CLIENTS connections kept open, each sending DEFINE for words from a
// file one after another (waiting for each reply), for SECONDS; prints the replies per second
// and the latency percentiles. Or, with --idle N, holds N connections that only read the banner
// until it is killed (for measuring a server's memory per idle connection).
//
//   dict_load HOST PORT DATABASE WORDS-FILE CLIENTS SECONDS
//   dict_load --idle HOST PORT N
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Connect(const char* host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  inet_pton(AF_INET, host, &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A server that never answers (a connection left in its backlog) ends that client's run
  // rather than the whole run's.
  const timeval wait{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return fd;
}

// Reads one whole reply (up to its final status line); false at the connection's end.
class Replies {
 public:
  explicit Replies(int fd) : fd(fd) {}
  bool Line(std::string& line) {
    for (;;) {
      const auto end = buffer.find("\r\n", at);
      if (end != std::string::npos) {
        line.assign(buffer, at, end - at);
        at = end + 2;
        if (at > 65536) {
          buffer.erase(0, at);
          at = 0;
        }
        return true;
      }
      char chunk[65536];
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got <= 0)
        return false;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }
  bool Reply() {
    std::string line;
    bool inText = false;
    while (Line(line)) {
      if (inText) {
        inText = line != ".";
        continue;
      }
      const int code = line.size() >= 3 ? std::atoi(line.substr(0, 3).c_str()) : 0;
      if (code == 151 || (code >= 110 && code <= 114) || code == 152)
        inText = true;
      else if (code >= 200)
        return true;
    }
    return false;
  }

 private:
  int fd;
  std::string buffer;
  std::size_t at = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--idle") {
    const int n = std::atoi(argv[4]);
    std::vector<int> fds;
    int refused = 0;  // answered with anything but the 220 banner (420: too many clients)
    for (int i = 0; i < n; ++i) {
      fds.push_back(Connect(argv[2], std::atoi(argv[3])));
      std::string banner;
      if (!Replies(fds.back()).Line(banner) || banner.rfind("220 ", 0) != 0)
        ++refused;
    }
    std::printf("holding %d connections, %d refused\n", n - refused, refused);
    std::fflush(stdout);
    pause();
    return 0;
  }
  if (argc != 7) {
    std::fprintf(stderr, "usage: dict_load HOST PORT DATABASE WORDS CLIENTS SECONDS\n");
    return 2;
  }
  const char* host = argv[1];
  const int port = std::atoi(argv[2]);
  const std::string database = argv[3];
  std::vector<std::string> words;
  std::ifstream file(argv[4]);
  for (std::string word; std::getline(file, word);)
    words.push_back(word);
  const int clients = std::atoi(argv[5]);
  const double seconds = std::atof(argv[6]);
  std::atomic<bool> stop{false};
  std::atomic<int> broken{0};  // connections the server stopped answering before the end
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const int fd = Connect(host, port);
      Replies replies(fd);
      replies.Reply();  // banner
      std::size_t next = static_cast<std::size_t>(c) * 7919;
      while (!stop) {
        const std::string command =
            "DEFINE " + database + " \"" + words[next++ % words.size()] + "\"\r\n";
        const auto start = Clock::now();
        if (write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()) ||
            !replies.Reply()) {
          if (!stop)
            ++broken;
          break;
        }
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : threads)
    thread.join();
  std::vector<double> all;
  for (const auto& client : latencies)
    all.insert(all.end(), client.begin(), client.end());
  std::sort(all.begin(), all.end());
  auto percentile = [&](double p) {
    return all.empty() ? 0.0
                       : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))];
  };
  std::printf("replies %zu per_second %.1f p50_ms %.3f p99_ms %.3f broken %d\n", all.size(),
              static_cast<double>(all.size()) / seconds, percentile(0.50), percentile(0.99),
              broken.load());
  return 0;
}
