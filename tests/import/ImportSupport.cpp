/*
 * Builds, damages and reads back the files the import tests work on. Tests put inputs on disk
 * through Shell and Overwrite, and ReadDictionary turns the resulting dictionary into plain
 * strings that outlive it. Rendered then undoes the stored escapes, so that a definition can be
 * compared with the raw text it came from.
 */
#include "import/ImportSupport.h"

#include <gtest/gtest.h>
#include <quillory/reader.h>

#include <cstdlib>
#include <fstream>

#include "support/TemporaryFolder.h"

namespace quillory::testing {

// The file keeps its length. A range past its end fails before anything is written, but ends only
// this helper: the calling test runs on.
void DamageBytes(const std::string& path, std::size_t from, std::size_t count) {
  std::string bytes = ReadFileBytes(path);
  ASSERT_LE(from + count, bytes.size()) << path;
  bytes.replace(from, count, count, static_cast<char>(0xFF));
  Overwrite(path, bytes);
}

void Overwrite(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char byte : text) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and
    // reopens it: it's becomes 'it'\''s'.
    quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
  }
  return quoted + "'";
}

bool Shell(const std::string& command) {
  // The parentheses make the redirection cover every command of an && chain, while a > inside
  // still writes its own file.
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

ReadBack ReadDictionary(const std::string& path) {
  ReadBack back;
  auto opened = Dictionary::Open(path);
  if (!opened.Ok()) {
    // A fatal assertion cannot be used in a function that returns a value, so the caller goes on
    // with an empty ReadBack.
    ADD_FAILURE() << path << ": " << opened.Error().Describe();
    return back;
  }
  const Dictionary& dictionary = opened.Value();
  const auto verified = dictionary.Verify();
  EXPECT_TRUE(verified.Ok()) << (verified.Ok() ? "" : verified.Error().Describe());
  back.title = dictionary.Info().title;
  back.description = dictionary.Info().description;
  back.flags = dictionary.Info().flags;
  const auto visited = dictionary.ForEach(dictionary.All(), [&](std::uint32_t, const EntryView& e) {
    back.entries.emplace_back(std::string(e.headword), std::string(e.definition));
    return true;
  });
  EXPECT_TRUE(visited.Ok());
  return back;
}

std::string Rendered(const std::string& stored) {
  std::string text;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Both bytes of an escape are consumed together, so an escaped backslash followed by n gives a
    // backslash and an n, not a line break. A lone backslash at the end stays.
    if (stored[i] == '\\' && i + 1 < stored.size()) {
      const char next = stored[i + 1];
      if (next == 'n' || next == 't' || next == '\\') {
        text += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    text += stored[i];
  }
  return text;
}

namespace {
constexpr std::string_view DICTD_DIGITS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string DictdNumber(std::uint64_t value) {
  std::string digits;
  // The body runs once even for 0, which gives "A" rather than nothing; 64 gives "BA".
  do {
    digits.insert(digits.begin(), DICTD_DIGITS[value % 64]);
    value /= 64;
  } while (value != 0);
  return digits;
}

std::uint64_t DictdValue(const std::string& digits) {
  std::uint64_t value = 0;
  for (const char digit : digits)
    value = value * 64 + DICTD_DIGITS.find(digit);
  return value;
}

}  // namespace quillory::testing
