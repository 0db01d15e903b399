/*
 * Runs SplitHostPort over a table of texts, checking that accepted ones give the right host and
 * port, with brackets taken off, and that malformed ones give no value at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/ServerLimits.h"

namespace quillory::server {
namespace {

// The unnamed namespace keeps this type apart from the SplitCase in ServerConfigTest.cpp if both
// are linked into one program.
struct SplitCase {
  std::string text;
  std::optional<HostPort> split;
};

TEST(ServerLimits, SplitHostPortTakesHostPortOrBracketedAddress) {
  const std::vector<SplitCase> cases = {
      {"127.0.0.1:2628", HostPort{"127.0.0.1", 2628}},
      {"localhost:0", HostPort{"localhost", 0}},
      {"example.org:65535", HostPort{"example.org", 65535}},
      {"[::1]:80", HostPort{"::1", 80}},
      {"[fe80::1%eth0]:8080", HostPort{"fe80::1%eth0", 8080}},
      {"host:65536", std::nullopt},
      {"host:", std::nullopt},
      {"host:8o", std::nullopt},
      {"host:+80", std::nullopt},
      {":80", std::nullopt},
      {"host", std::nullopt},
      {"::1:80", std::nullopt},
      {"[::1]80", std::nullopt},
      {"[]:80", std::nullopt},
      {"", std::nullopt},
  };
  for (const SplitCase& c : cases) {
    const std::optional<HostPort> split = SplitHostPort(c.text);
    // Fatal on purpose: past it, a split with a value means that c.split has one to compare with.
    ASSERT_EQ(split.has_value(), c.split.has_value()) << c.text;
    if (split) {
      EXPECT_EQ(split->host, c.split->host) << c.text;
      EXPECT_EQ(split->port, c.split->port) << c.text;
    }
  }
}

}  // namespace
}  // namespace quillory::server
