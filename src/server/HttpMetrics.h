// What the server counts, given at /metrics in the Prometheus text format (version 0.0.4)
// (docs/http.md lists every metric): the HTTP side's requests by route and status with their
// latency, the DICT side's commands by command and reply code with theirs, each side's
// connections, the process (memory, descriptors, start, version), each dictionary (entries,
// loads, availability) and the reloads.
//
// Threads: any; a request or command recorded takes its side's lock for two map updates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

#include "server/Databases.h"

namespace quillory::server {

// Latencies counted in buckets, rendered as a histogram.
class Histogram {
 public:
  // The buckets' upper bounds, in seconds.
  static constexpr std::array<double, 12> BUCKETS = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                     0.01,   0.025,   0.05,   0.1,   1,      10};
  void Add(double seconds);
  // The histogram's lines: name_bucket{labels,le=...}, name_sum{labels}, name_count{labels};
  // labels is `key="value"` pairs joined by commas, already quoted.
  void Render(std::ostream& out, const std::string& name, const std::string& labels) const;

 private:
  std::array<std::uint64_t, BUCKETS.size()> buckets{};  // each counts its own range only
  std::uint64_t count = 0;
  double sum = 0;
};

// A label value as the text format quotes it.
std::string LabelValue(const std::string& value);

// A side's connections: open now, accepted, refused at its cap or an address's, closed idle
// near the cap.
struct ConnectionCounts {
  std::atomic<std::size_t> open = 0;
  std::atomic<std::uint64_t> accepted = 0;
  std::atomic<std::uint64_t> refused = 0;
  std::atomic<std::uint64_t> shed = 0;
  // As qlserve_SIDE_connections_total, _refused_total and _shed_total, and the gauge openName.
  void Render(std::ostream& out, const std::string& side, const std::string& openName) const;
};

// The DICT side's counts (Server.cpp).
class DictMetrics : public ConnectionCounts {
 public:
  // One command answered: its command word (upper case, or "other"), the reply's first status
  // code, the time from its turn to its reply written.
  void Command(const std::string& command, unsigned code, double seconds);
  std::atomic<std::uint64_t> bytesSent = 0;

  void Render(std::ostream& out) const;

 private:
  mutable std::mutex mutex;  // over commands and latency
  std::map<std::pair<std::string, unsigned>, std::uint64_t> commands;
  std::map<std::string, Histogram> latency;
};

class HttpMetrics : public ConnectionCounts {
 public:
  void Request(const std::string& route, unsigned status, double seconds);

  // The whole text: this side's, the DICT side's (dict), the process's and the dictionaries'.
  // Cost linear in the routes, commands and databases, and a stat per database.
  std::string Render(const Databases& databases, const DictMetrics& dict,
                     const std::string& version) const;

 private:
  mutable std::mutex mutex;  // over requests and latency
  std::map<std::pair<std::string, unsigned>, std::uint64_t> requests;
  std::map<std::string, Histogram> latency;
};

}  // namespace quillory::server
