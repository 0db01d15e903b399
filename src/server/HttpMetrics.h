// What the HTTP side counts, given at /metrics in the Prometheus text format (version 0.0.4):
// requests by route and status, their latency as a histogram by route, connections open,
// accepted and refused, and each dictionary's opens and reloads.
//
// Threads: any; a request recorded takes a lock for two map updates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "server/Databases.h"

namespace quillory::server {

class HttpMetrics {
 public:
  // The latency buckets' upper bounds, in seconds.
  static constexpr std::array<double, 12> BUCKETS = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                     0.01,   0.025,   0.05,   0.1,   1,      10};

  void Request(const std::string& route, unsigned status, double seconds);
  std::atomic<std::size_t> open = 0;
  std::atomic<std::uint64_t> accepted = 0;
  std::atomic<std::uint64_t> refused = 0;

  // The whole text. Cost linear in the routes and databases.
  std::string Render(const Databases& databases) const;

 private:
  struct Latency {
    std::array<std::uint64_t, BUCKETS.size()> buckets{};  // each counts its own range only
    std::uint64_t count = 0;
    double sum = 0;
  };
  mutable std::mutex mutex;  // over requests and latency
  std::map<std::pair<std::string, unsigned>, std::uint64_t> requests;
  std::map<std::string, Latency> latency;
};

}  // namespace quillory::server
