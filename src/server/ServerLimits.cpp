/*
 * Stateless helpers that do the arithmetic on a side's limits, word a time bound and parse an
 * address, reporting bad text as nullopt.
 */
#include "server/ServerLimits.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace quillory::server {

bool NearCap(std::size_t served, std::size_t most) {
  // Multiplying avoids a rounded threshold: with most 32, 29 served is near (2900 >= 2880), 28 is
  // not.
  return served * 100 >= most * SHED_FROM_PERCENT;
}

std::chrono::milliseconds ShedAfter(unsigned idleSeconds) {
  // Widened before multiplying, so large timeouts cannot wrap; 300 s gives 30000 ms.
  return std::chrono::milliseconds(std::uint64_t{idleSeconds} * 1000 / SHED_IDLE_PART);
}

std::string BoundText(unsigned millis) {
  return millis % 1000 == 0 ? std::to_string(millis / 1000) + " s" : std::to_string(millis) + " ms";
}

std::optional<HostPort> SplitHostPort(const std::string& text) {
  std::string host;
  std::string portText;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos)
      return std::nullopt;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // A second colon means an unbracketed IPv6 address, where the port would be ambiguous.
    if (colon == std::string::npos || text.find(':') != colon)
      return std::nullopt;
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  // A port above 65535 is out of range for from_chars, and so refused.
  unsigned short port = 0;
  const auto [end, error] =
      std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // An empty port sets error; trailing characters, as in "80x", leave end short. Port 0 passes.
  if (host.empty() || error != std::errc() || end != portText.data() + portText.size())
    return std::nullopt;
  return HostPort{std::move(host), port};
}

}  // namespace quillory::server
