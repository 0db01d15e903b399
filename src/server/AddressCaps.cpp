/*
 * Counts what each client address holds and refuses more than a fixed number at once. Take adds
 * one under the lock and returns a Hold; destroying, releasing or assigning over that Hold gives
 * it back. Holds share ownership of the counts, so they may outlive the AddressCounts they came
 * from.
 */
#include "server/AddressCaps.h"

#include <algorithm>

namespace quillory::server {

namespace {

// What an address is counted by: an IPv4 address's 4 bytes, an IPv6 address's first 8 (its /64).
std::string KeyOf(const boost::asio::ip::address& address) {
  // Mapped addresses go round again as IPv4, so a client counts the same whichever socket family
  // it arrives on. Keys of 4 and 8 bytes differ in length and cannot collide.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return KeyOf(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()));
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    return std::string(bytes.begin(), bytes.end());
  }
  const auto bytes = address.to_v6().to_bytes();
  return std::string(bytes.begin(), bytes.begin() + 8);
}

}  // namespace

AddressCounts::AddressCounts(std::size_t most) : counts(std::make_shared<Hold::Counts>()) {
  counts->most = std::max<std::size_t>(most, 1);
}

std::size_t AddressCounts::Most() const {
  return counts->most;
}

AddressCounts::Hold AddressCounts::Take(const boost::asio::ip::address& address) {
  Hold hold;
  std::string key = KeyOf(address);
  std::lock_guard lock(counts->mutex);
  // A new address starts at zero here. As most is at least 1, a zero entry is never refused, so a
  // refusal leaves no empty entry behind.
  std::size_t& held = counts->held[key];
  if (held >= counts->most)
    return hold;
  ++held;
  hold.counts = counts;
  hold.key = std::move(key);
  return hold;
}

AddressCounts::Admission AddressCounts::Admit(const boost::asio::ip::tcp::socket& socket,
                                              const TrustedProxies& trusted) {
  Admission admission;
  boost::system::error_code error;
  const auto remote = socket.remote_endpoint(error);
  // Both fields stay empty here: admitted, but counted nowhere.
  if (error || trusted.Trusts(remote.address()))
    return admission;
  admission.held = Take(remote.address());
  if (!admission.held)
    admission.refused = remote.address().to_string();
  return admission;
}

AddressCounts::Hold& AddressCounts::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    // The old place goes back first; overwriting counts and key without this would leave it taken
    // for good.
    Release();
    counts = std::move(other.counts);
    key = std::move(other.key);
    other.counts.reset();
  }
  return *this;
}

void AddressCounts::Hold::Release() {
  if (!counts)
    return;
  {
    std::lock_guard lock(counts->mutex);
    const auto found = counts->held.find(key);
    // Entries go at zero, so the map holds only addresses with something held.
    if (found != counts->held.end() && --found->second == 0)
      counts->held.erase(found);
  }
  // Dropped after the lock's scope ends: this may be the last owner, and the mutex must not be
  // destroyed while locked.
  counts.reset();
}

}  // namespace quillory::server
