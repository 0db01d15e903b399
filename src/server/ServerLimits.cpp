#include "server/ServerLimits.h"

#include <charconv>

namespace quillory::server {

bool SplitHostPort(const std::string& text, std::string& host, unsigned short& port) {
  std::string portText;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos)
      return false;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || text.find(':') != colon)
      return false;
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  // A port above 65535 is out of range for from_chars, and so refused.
  const auto [end, error] =
      std::from_chars(portText.data(), portText.data() + portText.size(), port);
  return !host.empty() && error == std::errc() && end == portText.data() + portText.size();
}

}  // namespace quillory::server
