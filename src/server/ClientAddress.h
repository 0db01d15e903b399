// The client's address when a proxy stands between: the addresses trusted to name it
// (trusted-proxies), the PROXY protocol header (versions 1 and 2, as HAProxy's send-proxy and
// send-proxy-v2 send it) that starts a connection from one, and X-Forwarded-For. Used for the
// access log and the per-address caps (AddressCaps.h); a connection from an address not trusted is
// taken as its own client, whatever it sends.
#pragma once

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::server {

// The longest PROXY header taken: version 1's 107 bytes, version 2's 16 and the addresses with
// room for the extensions (TLVs) HAProxy adds.
inline constexpr std::size_t PROXY_HEADER_BYTES = 1024;

class TrustedProxies {
 public:
  // Adds "ADDRESS" or "ADDRESS/BITS" (IPv4 or IPv6); false when text is neither.
  bool Add(const std::string& text);
  bool Trusts(const boost::asio::ip::address& address) const;
  bool Empty() const { return v4.empty() && v6.empty(); }

 private:
  std::vector<boost::asio::ip::network_v4> v4;
  std::vector<boost::asio::ip::network_v6> v6;
};

struct ProxyHeader {
  enum class State {
    NeedMore,  // what came so far may be the start of one: read more
    Absent,    // the bytes are not a PROXY header: they are the protocol's own
    Parsed,    // length bytes are the header; client says whom it names
    Invalid,   // a PROXY header, broken: the connection is to be closed
  };
  State state = State::NeedMore;
  std::size_t length = 0;
  std::string client;  // "ADDRESS:PORT" ("[ADDRESS]:PORT" for IPv6); empty for LOCAL, UNKNOWN
};

// The PROXY header bytes start with, if any. Cost linear in the header.
ProxyHeader ParseProxyHeader(std::string_view bytes);

// The client an X-Forwarded-For value names: of its comma-separated addresses, the last one
// not trusted (those after it are proxies in the chain), else the first; empty when one of
// those looked at is not an address.
std::string ForwardedClient(std::string_view header, const TrustedProxies& trusted);

// The address of a client as the functions above and the log write it: "ADDRESS",
// "ADDRESS:PORT", "[ADDRESS]" or "[ADDRESS]:PORT"; nothing when it is none of them.
std::optional<boost::asio::ip::address> AddressOf(std::string_view client);

}  // namespace quillory::server
