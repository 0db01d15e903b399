// The counts of each client address: what counts as one address, and holds that give their
// place back however they end.
#include <gtest/gtest.h>

#include <vector>

#include "server/AddressCaps.h"

namespace quillory::server {
namespace {

namespace ip = boost::asio::ip;

TEST(AddressCounts, AnAddressHoldsAtMostItsShareAndGetsItBackAsHoldsEnd) {
  AddressCounts counts(2);
  const auto one = ip::make_address("192.0.2.1");
  const auto other = ip::make_address("192.0.2.2");
  auto first = counts.Take(one);
  auto second = counts.Take(one);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(counts.Take(one));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(counts.Take(other));  // a hold dropped at once gives its place back
  // Moved, a hold is given back once; released, at once.
  AddressCounts::Hold moved = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_FALSE(counts.Take(one));
  moved.Release();
  auto third = counts.Take(one);
  EXPECT_TRUE(third);
  second = AddressCounts::Hold();  // assigned over: given back
  EXPECT_TRUE(counts.Take(one));
}

TEST(AddressCounts, AnIpv6AddressCountsByItsSlash64AndAMappedOneAsIpv4) {
  struct Case {
    const char* held;
    const char* asked;
    bool same;  // counted as one address
  };
  const std::vector<Case> cases = {
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff::9", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:192.0.2.7", "192.0.2.7", true},
      {"192.0.2.7", "192.0.2.8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " then " + c.asked);
    AddressCounts counts(1);
    const auto held = counts.Take(ip::make_address(c.held));
    ASSERT_TRUE(held);
    EXPECT_EQ(static_cast<bool>(counts.Take(ip::make_address(c.asked))), !c.same);
  }
}

TEST(AddressOf, TakesTheClientAsTheLogWritesIt) {
  EXPECT_EQ(AddressOf("192.0.2.7:4444"), ip::make_address("192.0.2.7"));
  EXPECT_EQ(AddressOf("192.0.2.7"), ip::make_address("192.0.2.7"));
  EXPECT_EQ(AddressOf("[2001:db8::1]:80"), ip::make_address("2001:db8::1"));
  EXPECT_EQ(AddressOf("[2001:db8::1]"), ip::make_address("2001:db8::1"));
  EXPECT_EQ(AddressOf("2001:db8::1"), ip::make_address("2001:db8::1"));
  for (const char* wrong : {"", "unknown peer", "[2001:db8::1", "[2001:db8::1]x", "1.2.3:80"})
    EXPECT_EQ(AddressOf(wrong), std::nullopt) << wrong;
}

}  // namespace
}  // namespace quillory::server
