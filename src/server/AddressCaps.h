// The caps one client address holds to, counted over every loop: its connections on each side
// (each side a count of its own) and its searches on the pool (one count for both sides), so
// that no one address takes what the server has for all (docs/http.md, qlserve(1)). The address
// is the client's as trusted-proxies yields it (ClientAddress.h). An IPv6 address counts by its
// /64, which one host commonly holds whole; an IPv4-mapped one as its IPv4 address.
//
// Threads: any; a take or a release takes the counts' lock for one map update.
#pragma once

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/ClientAddress.h"

namespace quillory::server {

// Copies share the counts.
class AddressCounts {
 public:
  // At most `most` held at once by each address (at least 1).
  explicit AddressCounts(std::size_t most);

  // One of an address's `most`, given back when destroyed (or emptied by Release); an empty
  // one holds nothing. Movable; it keeps the counts alive.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept { *this = std::move(other); }
    Hold& operator=(Hold&& other) noexcept;
    ~Hold() { Release(); }
    explicit operator bool() const { return counts != nullptr; }
    void Release();

   private:
    friend class AddressCounts;
    struct Counts;
    std::shared_ptr<Counts> counts;
    std::string key;
  };

  // A hold for address, or an empty one when it holds `most` already.
  Hold Take(const boost::asio::ip::address& address);

  // A fresh connection's place: a hold for its peer's address; an empty one for a peer in
  // trusted (whose PROXY header, if any, is to name the client) or one unknown; or, refused,
  // the peer's address when it holds `most` already.
  struct Admission {
    Hold held;
    std::string refused;  // empty when admitted
  };
  Admission Admit(const boost::asio::ip::tcp::socket& socket, const TrustedProxies& trusted);
  std::size_t Most() const;

 private:
  std::shared_ptr<Hold::Counts> counts;
};

struct AddressCounts::Hold::Counts {
  std::mutex mutex;
  std::unordered_map<std::string, std::size_t> held;
  std::size_t most = 1;
};

}  // namespace quillory::server
