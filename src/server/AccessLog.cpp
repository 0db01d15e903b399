/*
 * Builds the text of an access log line and reduces a DICT command to the part of it that is
 * logged. AccessLine appends its fields in order to one reserved string through small append
 * helpers, escaping the request on the way. DescribeCommand splits and classifies a command line
 * and drops the words looked up. The one thing kept between calls is a timestamp cached per
 * thread, so nothing here takes a lock.
 */
#include "server/AccessLog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "server/CommandWords.h"

namespace quillory::server {

namespace {

constexpr std::size_t MOST_WORD_BYTES = 64;

std::string Upper(std::string word) {
  // The lambda takes unsigned char because toupper is undefined for the negative values a plain
  // char can hold from 0x80 up.
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return word;
}

// number in decimal, at least width digits (zeros before), appended to line: what printf's
// "%0*llu" writes, without its parsing of the format on every line.
void AppendDigits(std::string& line, std::uint64_t number, int width = 1) {
  // to_chars writes no terminating zero, hence the append by end pointer; 24 bytes hold the 20
  // digits of the largest 64-bit number. For 7 at width 3, count is 1 and two zeros go first: 007.
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  const auto count = static_cast<int>(end - digits.data());
  if (count < width)
    line.append(static_cast<std::size_t>(width - count), '0');
  line.append(digits.data(), end);
}

// The time to the millisecond, appended to line. The part to the second is made once a second
// (per thread): gmtime_r and strftime on every line cost more than the rest of it.
void AppendNow(std::string& line) {
  thread_local std::time_t shownSecond = -1;
  thread_local std::array<char, 24> shown{};
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  if (seconds != shownSecond) {
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::strftime(shown.data(), shown.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    shownSecond = seconds;
  }
  // Taken from the same clock reading as the seconds, so the two parts agree even when a second
  // turns during the call.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  line.append(shown.data()).append(1, '.');
  AppendDigits(line, static_cast<std::uint64_t>(millis), 3);
  line.append(1, 'Z');
}

}  // namespace

std::string AccessLine(const Access& access) {
  std::string line;
  line.reserve(96 + access.peer.size() + access.request.size());
  line.append("access ");
  AppendNow(line);
  line.append(" ").append(access.peer).append(" ").append(access.side).append(" \"");
  for (const char c : access.request) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
      // Five bytes: backslash, x, two hex digits and the terminating zero. Byte 0x0a becomes \x0a.
      std::array<char, 5> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\x%02x", byte);
      line += escaped.data();
    } else {
      line += c;
    }
  }
  line.append("\" ");
  AppendDigits(line, access.status);
  line.append(1, ' ');
  AppendDigits(line, access.bytes);
  // SECONDS to the microsecond, as "%.6f" writes it.
  const auto micros = static_cast<std::uint64_t>(std::llround(std::max(0.0, access.seconds) * 1e6));
  line.append(1, ' ');
  AppendDigits(line, micros / 1'000'000);
  line.append(1, '.');
  AppendDigits(line, micros % 1'000'000, 6);
  return line;
}

CommandAsked DescribeCommand(std::string_view line) {
  auto split = SplitCommand(line);
  if (!split || split.Value().empty())
    return {"other", "other"};
  const auto& words = split.Value();
  const std::string command = Upper(words[0]);
  // Word i with a space before it, cut to the limit, or nothing when the line has fewer words, so
  // summaries can be joined without checking the count.
  auto word = [&](std::size_t i) {
    std::string text;
    if (i < words.size())
      text.append(" ").append(words[i], 0, MOST_WORD_BYTES);
    return text;
  };
  if (command == "DEFINE")
    return {command, command + word(1)};
  if (command == "MATCH")
    return {command, command + word(1) + word(2)};
  if (command == "SHOW") {
    // The subject keeps word's leading space, hence the comparison with " INFO"; the database
    // after it keeps its case.
    const std::string subject = Upper(word(1));
    return {command, command + subject + (subject == " INFO" ? word(2) : "")};
  }
  if (command == "OPTION")
    return {command, command + Upper(word(1))};
  // These give their name alone: arguments such as AUTH's credentials stay out of the summary.
  for (const char* known : {"CLIENT", "STATUS", "HELP", "QUIT", "AUTH", "SASLAUTH"})
    if (command == known)
      return {command, command};
  return {"other", "other"};
}

}  // namespace quillory::server
