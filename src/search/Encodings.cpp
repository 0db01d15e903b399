/*
 * Turns stored dictionary text, UTF-8 or GBK, into UTF-8 and back. Whole texts and texts arriving
 * in pieces pass through iconv in one shared loop, while walks that go character by character use
 * a pair of tables filled from iconv on first use. Stored UTF-8 is copied without a check, whereas
 * UTF-8 given for storing is checked first. A converter fed in pieces keeps back a character cut
 * at a piece's end, so its finishing call must follow the last piece to settle what is still held.
 */
#include "search/Encodings.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "format/Utf8.h"

namespace quillory::search {
namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD

constexpr char ICONV_GBK[] = "GBK";
constexpr char ICONV_UTF8[] = "UTF-8";

ReadError InvalidText(std::string message, std::uint64_t offset) {
  return ReadError{std::move(message), offset, ErrorKind::InvalidText};
}

// The two-byte GBK characters: lead 0x81..0xFE, trail 0x40..0xFE but 0x7F.
constexpr unsigned LEADS = 0xFE - 0x81 + 1;
// Counts the slot of 0x7F as well, so that an index is plain arithmetic: 126 leads by 191 trails
// give 24,066 slots, and those for 0x7F stay 0.
constexpr unsigned TRAILS = 0xFE - 0x40 + 1;

bool IsLead(unsigned char byte) {
  return byte >= 0x81 && byte <= 0xFE;
}
bool IsTrail(unsigned char byte) {
  return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

struct GbkTables {
  std::vector<char32_t> decode;  // by (lead - 0x81) * TRAILS + trail - 0x40; 0 where none
  std::unordered_map<char32_t, std::uint16_t> encode;
};

// The static's initialiser runs once even when threads race to the first call, and the tables are
// not freed, so references to them stay good until the process ends. If iconv has no such
// converter, decode stays all 0 and encode empty: every two-byte character then reads as invalid
// and no code from 0x80 up to INVALID_BASE can be stored.
const GbkTables& Gbk() {
  static const GbkTables* tables = [] {
    auto* built = new GbkTables();
    built->decode.assign(LEADS * TRAILS, 0);
    iconv_t converter = iconv_open("UTF-32LE", ICONV_GBK);
    if (converter == reinterpret_cast<iconv_t>(-1))
      return built;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F)
          continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char out[8];
        char* inPointer = in;
        char* outPointer = out;
        std::size_t inLeft = 2;
        std::size_t outLeft = sizeof out;
        // Back to the initial state, so that a pair that failed leaves nothing behind for the
        // next.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // Only a pair that gives exactly one UTF-32 unit (4 of the 8 bytes used) is kept; for
        // others the slot stays 0.
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) ==
                static_cast<std::size_t>(-1) ||
            outLeft != 4) {
          continue;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(out);
        // Put together from little-endian bytes whatever the machine's own order: 4A 55 00 00 is
        // U+554A.
        const char32_t code =
            bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<char32_t>(bytes[3]) << 24;
        built->decode[(lead - 0x81) * TRAILS + (trail - 0x40)] = code;
        // emplace keeps the first pair met, so where two pairs decode to the same character, the
        // lower one is what gets stored.
        built->encode.emplace(code, static_cast<std::uint16_t>(lead << 8 | trail));
      }
    }
    iconv_close(converter);
    return built;
  }();
  return *tables;
}

// Converts all of input with converter into out; the error names the offset of the first byte
// that could not be converted (offsetBase added).
// With replaceInvalid, a byte that starts no character becomes U+FFFD.
Status Convert(iconv_t converter, std::string_view input, std::string& out,
               std::uint64_t offsetBase, bool toGbk, std::size_t* unconsumed = nullptr,
               bool replaceInvalid = false) {
  char* inPointer = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPointer = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    // Appended before the result is looked at: on an error, out keeps what was converted ahead of
    // the bad byte.
    out.append(buffer, static_cast<std::size_t>(outPointer - buffer));
    if (done != static_cast<std::size_t>(-1))
      continue;
    // Only the buffer is full; iconv has moved inPointer and inLeft on, so the next turn continues
    // from there.
    if (errno == E2BIG)
      continue;
    // iconv stops at the start of the sequence it rejects: with offsetBase 4096, 10 bytes of input
    // and 3 left, the offset is 4103.
    const std::uint64_t offset = offsetBase + (input.size() - inLeft);
    if (errno == EINVAL && unconsumed != nullptr) {  // a character split at the piece's end
      *unconsumed = inLeft;
      return {};
    }
    // Only one byte is skipped, so the byte after it gets its own chance: 81 30 becomes U+FFFD and
    // then "0".
    if (errno == EILSEQ && replaceInvalid) {
      out += REPLACEMENT_CHARACTER;
      ++inPointer;
      --inLeft;
      continue;
    }
    if (toGbk && errno == EILSEQ) {
      return InvalidText("the character at byte " + std::to_string(offset) +
                             " has no GBK form, or the text is not valid UTF-8",
                         offset);
    }
    return InvalidText(std::string("text not valid ") + (toGbk ? "UTF-8" : "GBK") + " at byte " +
                           std::to_string(offset),
                       offset);
  }
  if (unconsumed != nullptr)
    *unconsumed = 0;
  return {};
}

}  // namespace

Encoding EncodingOf(const DictionaryInfo& info) {
  return info.gbk ? Encoding::Gbk : Encoding::Utf8;
}

Result<std::string> ToUtf8(Encoding encoding, std::string_view stored) {
  if (encoding == Encoding::Utf8)
    return std::string(stored);
  // The whole text is one piece. Write holds back a lead byte at the very end and still succeeds,
  // so it takes Finish to notice it.
  Utf8Converter converter(encoding);
  std::string out;
  if (auto written = converter.Write(stored, out); !written.Ok())
    return written.Error();
  if (auto finished = converter.Finish(out); !finished.Ok())
    return finished.Error();
  return out;
}

Result<std::string> FromUtf8(Encoding encoding, std::string_view utf8) {
  // Checked for both encodings and before iconv sees the text, so that a character Convert then
  // rejects is one GBK lacks, not broken UTF-8.
  const std::size_t invalid = FirstInvalidUtf8(utf8);
  if (invalid != std::string_view::npos) {
    return InvalidText("text not valid UTF-8 at byte " + std::to_string(invalid), invalid);
  }
  if (encoding == Encoding::Utf8)
    return std::string(utf8);
  iconv_t converter = iconv_open(ICONV_GBK, ICONV_UTF8);
  if (converter == reinterpret_cast<iconv_t>(-1))
    return InvalidText("the C library cannot convert to GBK", 0);
  std::string out;
  auto converted = Convert(converter, utf8, out, 0, true);
  // Closed before the result is tested, so the error path releases it too.
  iconv_close(converter);
  if (!converted.Ok())
    return converted.Error();
  return out;
}

// What is kept between pieces. held starts at offset consumed of the whole text, and converter
// stays -1 for UTF-8 or where iconv_open failed.
struct Utf8Converter::State {
  Encoding encoding;
  bool replaceInvalid = false;
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  std::string held;            // the start of a character split at a piece's end
  std::uint64_t consumed = 0;  // bytes converted before held
};

Utf8Converter::Utf8Converter(Encoding encoding, bool replaceInvalid)
    : state(std::make_unique<State>()) {
  state->encoding = encoding;
  state->replaceInvalid = replaceInvalid;
  // A failure here is not reported until the first Write, which returns the error.
  if (encoding == Encoding::Gbk)
    state->converter = iconv_open(ICONV_UTF8, ICONV_GBK);
}

Utf8Converter::~Utf8Converter() {
  if (state->converter != reinterpret_cast<iconv_t>(-1))
    iconv_close(state->converter);
}

Status Utf8Converter::Write(std::string_view piece, std::string& out) {
  if (state->encoding == Encoding::Utf8) {
    out.append(piece);
    return {};
  }
  if (state->converter == reinterpret_cast<iconv_t>(-1))
    return InvalidText("the C library cannot convert from GBK", 0);
  std::string joined;
  std::string_view input = piece;
  // The held byte goes in front of the new piece, so that iconv sees the character whole. The copy
  // is made only when something is held.
  if (!state->held.empty()) {
    joined = state->held;
    joined.append(piece);
    input = joined;
  }
  std::size_t unconsumed = 0;
  // With pieces "A" B0 and A1 "B", the first call leaves consumed at 1 and holds B0; the second
  // converts B0 A1 "B" and brings consumed to 4. On an error neither field changes.
  if (auto converted = Convert(state->converter, input, out, state->consumed, false, &unconsumed,
                               state->replaceInvalid);
      !converted.Ok()) {
    return converted;
  }
  state->consumed += input.size() - unconsumed;
  // input views piece or joined, not held itself, so held can be overwritten from it.
  state->held.assign(input.substr(input.size() - unconsumed));
  return {};
}

Status Utf8Converter::Finish(std::string& out) {
  if (!state->held.empty() && state->replaceInvalid) {
    out += REPLACEMENT_CHARACTER;  // a GBK character is two bytes: one is held at most
    state->held.clear();
  }
  // The error's offset is that of the held lead byte, not the end of the text.
  if (!state->held.empty()) {
    return InvalidText("text not valid GBK at byte " + std::to_string(state->consumed) +
                           ": it ends inside a character",
                       state->consumed);
  }
  return {};
}

CodePoint DecodeStored(Encoding encoding, std::string_view text) {
  if (encoding == Encoding::Utf8)
    return DecodeUtf8(text);
  // Reads the first byte without a size check: text must not be empty.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80)
    return {lead, 1};
  // For B0 A1 the slot is 47 * 191 + 97 = 9074.
  if (IsLead(lead) && text.size() >= 2 && IsTrail(static_cast<unsigned char>(text[1]))) {
    const char32_t code =
        Gbk().decode[(lead - 0x81) * TRAILS + (static_cast<unsigned char>(text[1]) - 0x40)];
    if (code != 0)
      return {code, 2};
  }
  // Reached by 0x80 and 0xFF, by a lead at the end of text or before a bad trail, and by a pair
  // with an empty slot. The length of 1 lets a walk try the next byte by itself.
  return {INVALID_BASE + lead, 1};
}

bool AppendStored(Encoding encoding, char32_t code, std::string& out) {
  if (encoding == Encoding::Utf8 || code < 0x80 || code >= INVALID_BASE) {
    AppendUtf8(code, out);  // an invalid byte gives itself back
    return true;
  }
  const auto& encode = Gbk().encode;
  const auto found = encode.find(code);
  if (found == encode.end())
    return false;
  // Lead byte first: 0xB0A1 is stored as B0, then A1.
  out.push_back(static_cast<char>(found->second >> 8));
  out.push_back(static_cast<char>(found->second & 0xFF));
  return true;
}

Result<std::string> StoredToUtf8(Encoding encoding, std::string_view stored, std::string& out) {
  out.clear();
  if (encoding == Encoding::Utf8) {
    out.assign(stored);
    return std::string();
  }
  std::size_t offset = 0;
  while (offset < stored.size()) {
    const CodePoint code = DecodeStored(encoding, stored.substr(offset));
    // On this error out holds the characters before offset, already converted.
    if (code.value >= INVALID_BASE) {
      return ReadError{"text not valid GBK at byte " + std::to_string(offset), offset,
                       ErrorKind::InvalidText};
    }
    AppendUtf8(code.value, out);
    offset += code.length;
  }
  return std::string();
}

}  // namespace quillory::search
