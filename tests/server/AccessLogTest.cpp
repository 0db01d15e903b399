/*
 * Checks the text of access log lines: the order and form of the fields, the escaping of the
 * request and the rounding of the seconds.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "server/AccessLog.h"

namespace quillory::server {
namespace {

// The line's fields after its time, which is now's.
std::string AfterTime(const std::string& line) {
  // The search starts inside the time, which holds no space, so the space found is the one before
  // the peer.
  const auto peer = line.find(' ', std::string("access ").size());
  return line.substr(peer + 1);
}

TEST(AccessLog, TheLineHasTheDocumentedFields) {
  const std::string line =
      AccessLine({"127.0.0.1:4000", "http", "GET /api/define", 200, 926, 0.00089});
  // 32 is 7 for the opening word and its space, 24 for the time and 1 for the space after it.
  EXPECT_TRUE(std::regex_match(line.substr(0, 32),
                               std::regex(R"(access \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )")))
      << line;
  EXPECT_EQ(AfterTime(line), "127.0.0.1:4000 http \"GET /api/define\" 200 926 0.000890");
  // What the request says is one line, whatever bytes it holds.
  EXPECT_EQ(AfterTime(AccessLine({"[::1]:5", "dict", "A \"b\"\\\n\x7f\xc3", 550, 0, 0})),
            "[::1]:5 dict \"A \\x22b\\x22\\x5c\\x0a\\x7f\\xc3\" 550 0 0.000000");
}

TEST(AccessLog, SecondsAreWrittenAsPrintfWritesThemToTheMicrosecond) {
  // Includes values that round either way at the sixth decimal: 0.0000004 gives 0.000000,
  // 0.0000006 gives 0.000001, and 59.9999996 carries over to 60.000000.
  for (const double seconds : {0.0, 0.000001, 0.0000004, 0.0000006, 0.000089, 0.001203, 0.5, 1.0,
                               1.25, 12.3456789, 59.9999996, 300.0, 86400.123456}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.6f", seconds);
    const std::string line = AccessLine({"p", "http", "r", 200, 1, seconds});
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), expected) << seconds;
  }
}

}  // namespace
}  // namespace quillory::server
