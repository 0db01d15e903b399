/*
 * Holds the JSON writer to nlohmann's compact dump, byte for byte. The string test sends the same
 * bytes through AppendJsonString and through the library, first for chosen edge cases and then for
 * random ones. The nesting test drives JsonWriter through objects, arrays, keys and raw text, then
 * compares the text it built with the dump of an equal value. Comparing text and not parsed values
 * makes key order, commas and escapes count.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "server/JsonWriter.h"

namespace quillory::server {
namespace {

using Json = nlohmann::ordered_json;

// What the answers were before the writer: nlohmann's dump of the same value.
std::string Dumped(const Json& json) {
  // Indent -1 gives one line without spaces, false leaves non-ASCII characters unescaped, and
  // replace puts U+FFFD for malformed UTF-8 where the default would throw.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Written(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

TEST(JsonWriter, StringsAreWhatNlohmannDumpsByteForByte) {
  // The control-byte case gives its length, 11, because it begins with a zero byte and would
  // otherwise be read as empty.
  const std::vector<std::string> cases = {
      "",
      "plain text of a definition, long enough for a few words at once",
      "\"quoted\" and back\\slashed",
      std::string("\x00\x01\x08\x09\x0a\x0b\x0c\x0d\x1f\x20\x7f", 11),
      "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 end",
      "a lone \x80 continuation",
      "cut short \xe6\x97",
      "\xe6\x97",
      "overlong \xc0\xaf and \xe0\x80\xaf",
      "surrogate \xed\xa0\x80 here",
      "past U+10FFFF \xf4\x90\x80\x80",
      "\xff\xfe",
      "broken \xe6x then eight bytes \"here\"\n",
      "1234567\"",  // the escape at the end of the first eight bytes
      "12345678\xc3\xa9",
  };
  for (const std::string& text : cases)
    EXPECT_EQ(Written(text), Dumped(Json(text))) << ::testing::PrintToString(text);
  // Random strings drawn from the bytes that matter, at every length and offset.
  std::mt19937 random(29);
  // Bytes are drawn singly, so multi-byte characters come out mostly cut or out of order.
  const std::string alphabet = "ab \"\\\n\t\x01\x7f\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\x80\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i)
      text += alphabet[random() % alphabet.size()];
    ASSERT_EQ(Written(text), Dumped(Json(text))) << ::testing::PrintToString(text);
  }
}

TEST(JsonWriter, ValuesNestAsNlohmannDumpsThem) {
  std::string out;
  JsonWriter json(out);
  json.BeginObject();
  json.Field("word", "cat");
  json.Field("found", true);
  json.Key("definitions");
  json.BeginArray();
  for (std::uint32_t i = 0; i < 2; ++i) {
    json.BeginObject();
    json.Field("index", i);
    // The largest 64-bit value, 2^64 - 1, shows up a detour through a signed type or a double.
    json.Field("copy", std::uint64_t{18446744073709551615ULL});
    json.Key("parts");
    json.BeginArray();
    json.BeginObject();
    json.Field("see", "dog");
    json.EndObject();
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("empty");
  json.BeginArray();
  json.EndArray();
  json.Key("raw");
  json.Raw(R"([{"a":1}])");
  json.Field("truncated", false);
  json.EndObject();
  const Json parts = Json::array({Json{{"see", "dog"}}});
  // ordered_json keeps insertion order, so the members stand here in the order of the calls above.
  const Json expected{
      {"word", "cat"},
      {"found", true},
      {"definitions",
       Json::array({Json{{"index", 0}, {"copy", 18446744073709551615ULL}, {"parts", parts}},
                    Json{{"index", 1}, {"copy", 18446744073709551615ULL}, {"parts", parts}}})},
      {"empty", Json::array()},
      {"raw", Json::array({Json{{"a", 1}}})},
      {"truncated", false}};
  EXPECT_EQ(out, Dumped(expected));
}

}  // namespace
}  // namespace quillory::server
