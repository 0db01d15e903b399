/*
 * Works out which client stands behind a connection or request. ParseProxyHeader looks at the
 * first bytes received and hands them to the parser for version 1 or 2, keeping no state, so a
 * caller told NeedMore calls again with all bytes so far. ForwardedClient walks an X-Forwarded-For
 * list using TrustedProxies, which matches addresses against the networks added to it. AddressOf
 * turns the client texts made here back into addresses.
 */
#include "server/ClientAddress.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace quillory::server {

namespace asio = boost::asio;

namespace {

// Version 2's signature, its first 12 bytes.
constexpr std::array<unsigned char, 12> SIGNATURE = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                                     0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr std::string_view VERSION_1 = "PROXY ";
constexpr std::size_t VERSION_1_BYTES = 107;

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// An address as the log writes it: IPv6 in brackets. Appended piece by piece: GCC 12 warns
// falsely (-Wrestrict) on a literal + a temporary string.
std::string AddressText(const asio::ip::address& address) {
  std::string text;
  if (address.is_v6())
    text += '[';
  text += address.to_string();
  if (address.is_v6())
    text += ']';
  return text;
}

std::string Joined(const asio::ip::address& address, unsigned port) {
  std::string text = AddressText(address);
  text += ':';
  text += std::to_string(port);
  return text;
}

// Compares only the length both have, so a partial start matches too, and so do empty bytes: "PRO"
// is like "PROXY ", "GET" is not.
bool StartsLike(std::string_view bytes, std::string_view start) {
  const std::size_t n = std::min(bytes.size(), start.size());
  return bytes.substr(0, n) == start.substr(0, n);
}

ProxyHeader Invalid() {
  return {ProxyHeader::State::Invalid, 0, ""};
}

// "PROXY TCP4 SOURCE DESTINATION SPORT DPORT\r\n" or "PROXY UNKNOWN ...\r\n".
ProxyHeader VersionOne(std::string_view bytes) {
  const auto end = bytes.find("\r\n");
  // With no line end yet, fewer than 107 bytes may still grow into a header; at 107 or more the
  // longest allowed one would have ended.
  if (end == std::string_view::npos)
    return {
        bytes.size() < VERSION_1_BYTES ? ProxyHeader::State::NeedMore : ProxyHeader::State::Invalid,
        0, ""};
  std::vector<std::string_view> words;
  std::string_view line = bytes.substr(0, end);
  // Splits at every single space. Doubled or trailing spaces yield empty words, which push the
  // count off the 6 required below; <= lets an empty last word be taken.
  for (std::size_t at = 0; at <= line.size();) {
    const auto space = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  // Accepted whatever follows UNKNOWN, with no client named. The length counts the two bytes of
  // the line end, so the protocol's own data starts right after it.
  if (words.size() >= 2 && words[1] == "UNKNOWN")
    return {ProxyHeader::State::Parsed, end + 2, ""};
  if (words.size() != 6 || (words[1] != "TCP4" && words[1] != "TCP6"))
    return Invalid();
  boost::system::error_code error;
  const auto source = asio::ip::make_address(std::string(words[2]), error);
  unsigned port = 0;
  const auto [last, failed] =
      std::from_chars(words[4].data(), words[4].data() + words[4].size(), port);
  // last must reach the word's end, or "80x" would pass as port 80; an empty word or a number too
  // large for unsigned shows up in failed.
  if (error || failed != std::errc() || last != words[4].data() + words[4].size() || port > 65535)
    return Invalid();
  return {ProxyHeader::State::Parsed, end + 2, Joined(source, port)};
}

// 12 bytes of signature, version and command, family and transport, a length, the addresses.
ProxyHeader VersionTwo(std::string_view bytes) {
  if (bytes.size() < 16)
    return {ProxyHeader::State::NeedMore, 0, ""};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Bytes 14 and 15 give, high byte first, the length after the 16 fixed bytes: 0 and 12 make 28,
  // a plain IPv4 header.
  const std::size_t length = 16 + (static_cast<std::size_t>(byte(14)) << 8 | byte(15));
  // An oversized length is refused before the check for missing bytes, so a header over the limit
  // is never waited for.
  if ((byte(12) >> 4) != 2 || length > PROXY_HEADER_BYTES)
    return Invalid();
  if (bytes.size() < length)
    return {ProxyHeader::State::NeedMore, 0, ""};
  // Byte 12 holds the version in its high half and the command in its low half: 0x21 is version 2,
  // command 1.
  const unsigned command = byte(12) & 0x0F;
  const unsigned family = byte(13) >> 4;
  if (command == 0)  // LOCAL: the proxy's own connection (a health check)
    return {ProxyHeader::State::Parsed, length, ""};
  if (command != 1)
    return Invalid();
  // Source at 16 to 19, destination at 20 to 23, source port at 24 and 25: bytes 0xC3 0x50 give
  // 50000. The length test keeps these reads inside the header, and the returned length covers any
  // extensions after the addresses.
  if (family == 1 && length >= 16 + 12) {  // IPv4: source, destination, their ports
    asio::ip::address_v4::bytes_type source{};
    std::memcpy(source.data(), bytes.data() + 16, 4);
    return {ProxyHeader::State::Parsed, length,
            Joined(asio::ip::address_v4(source), byte(24) << 8 | byte(25))};
  }
  // The same layout with 16-byte addresses: source at 16, destination at 32, source port at 48.
  if (family == 2 && length >= 16 + 36) {
    asio::ip::address_v6::bytes_type source{};
    std::memcpy(source.data(), bytes.data() + 16, 16);
    return {ProxyHeader::State::Parsed, length,
            Joined(asio::ip::address_v6(source), byte(48) << 8 | byte(49))};
  }
  if (family == 0 || family == 3)  // UNSPEC, UNIX: no address to give
    return {ProxyHeader::State::Parsed, length, ""};
  return Invalid();
}

}  // namespace

bool TrustedProxies::Add(const std::string& text) {
  boost::system::error_code error;
  // Without a slash, substr takes the whole text and bits keeps the full length, so a lone address
  // is a network of one.
  const auto slash = text.find('/');
  const auto address = asio::ip::make_address(text.substr(0, slash), error);
  if (error)
    return false;
  unsigned bits = address.is_v4() ? 32 : 128;
  if (slash != std::string::npos) {
    const char* first = text.data() + slash + 1;
    const auto [last, failed] = std::from_chars(first, text.data() + text.size(), bits);
    if (failed != std::errc() || last != text.data() + text.size() ||
        bits > (address.is_v4() ? 32u : 128u))
      return false;
  }
  if (address.is_v4())
    v4.push_back(asio::ip::network_v4(address.to_v4(), static_cast<unsigned short>(bits)));
  else
    v6.push_back(asio::ip::network_v6(address.to_v6(), static_cast<unsigned short>(bits)));
  return true;
}

bool TrustedProxies::Trusts(const asio::ip::address& address) const {
  auto plain = address;
  // An IPv4 peer on an IPv6 socket appears as ::ffff:a.b.c.d; unmapped, it is checked against the
  // IPv4 networks.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    plain = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  if (plain.is_v4()) {
    for (const auto& network : v4)
      if ((plain.to_v4().to_uint() & network.netmask().to_uint()) ==
          (network.address().to_uint() & network.netmask().to_uint()))
        return true;
    return false;
  }
  for (const auto& network : v6) {
    // Given the network's own prefix length, the address reduces to the same canonical form
    // exactly when it lies inside.
    const auto host = asio::ip::network_v6(plain.to_v6(), network.prefix_length()).canonical();
    if (host == network.canonical())
      return true;
  }
  return false;
}

ProxyHeader ParseProxyHeader(std::string_view bytes) {
  const std::string_view signature(reinterpret_cast<const char*>(SIGNATURE.data()),
                                   SIGNATURE.size());
  // The two starts differ in their first byte, so at most one fits once a byte has come. A default
  // ProxyHeader is NeedMore, returned while the start is incomplete, also for no bytes at all.
  if (StartsLike(bytes, VERSION_1))
    return bytes.size() < VERSION_1.size() ? ProxyHeader{} : VersionOne(bytes);
  if (StartsLike(bytes, signature))
    return bytes.size() < signature.size() ? ProxyHeader{} : VersionTwo(bytes);
  return {ProxyHeader::State::Absent, 0, ""};
}

std::string ForwardedClient(std::string_view header, const TrustedProxies& trusted) {
  std::vector<std::string> hops;
  for (std::size_t at = 0; at <= header.size();) {
    const auto comma = std::min(header.find(',', at), header.size());
    hops.push_back(Trim(header.substr(at, comma - at)));
    at = comma + 1;
  }
  for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
    boost::system::error_code error;
    const auto address = asio::ip::make_address(*hop, error);
    // An empty header arrives here as one empty hop and ends the same way.
    if (error)
      return "";
    // The leftmost hop is returned even when trusted, as no earlier one is left to name.
    if (!trusted.Trusts(address) || std::next(hop) == hops.rend())
      return AddressText(address);
  }
  return "";
}

std::optional<asio::ip::address> AddressOf(std::string_view client) {
  std::string_view text = client;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    // After the bracket only nothing or a colon may follow. "[::1]:443" leaves "::1" to be parsed.
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() != ':')
      return std::nullopt;
    text = text.substr(1, close - 1);
  } else if (const auto colon = text.find(':');
             colon != std::string_view::npos && text.rfind(':') == colon) {
    text = text.substr(0, colon);  // IPv4 and a port: an IPv6 address holds several colons
  }
  boost::system::error_code error;
  const auto address = asio::ip::make_address(std::string(text), error);
  if (error)
    return std::nullopt;
  return address;
}

}  // namespace quillory::server
