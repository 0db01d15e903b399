/*
 * Turns a header line that arrives in pieces into text the dictionary can store, and counts the
 * bytes it leaves out. Add first settles whether the line opens with a byte-order mark, then
 * passes bytes to Keep, which filters and cuts them; Finish releases bytes still held back and
 * replaces an empty result with a space. The whole-line functions use the same builder, so both
 * ways give the same text.
 */
#include "job/HeaderText.h"

#include <algorithm>
#include <cstdint>

#include "format/DictionaryFormat.h"
#include "format/TextMask.h"

namespace quillory {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The byte that masks to `endByte`: a reader would take it for the text's end.
constexpr char UnstorableBefore(std::uint8_t endByte) {
  // Masking the end byte yields the byte that masks to it only as long as MaskTextByte is its own
  // inverse.
  return MaskTextByte(static_cast<char>(endByte));
}

}  // namespace

bool HasUtf8Bom(std::string_view text) {
  return text.starts_with(UTF8_BOM);
}

HeaderTextBuilder::HeaderTextBuilder(bool removesMark, char unstorable, std::size_t maxBytes)
    : markUndecided(removesMark), unstorable(unstorable), maxBytes(maxBytes) {}

HeaderTextBuilder HeaderTextBuilder::ForTitle() {
  return {true, UnstorableBefore(TITLE_END), MAX_TITLE_BYTES};
}

HeaderTextBuilder HeaderTextBuilder::ForDescription() {
  return {false, UnstorableBefore(DESCRIPTION_END), MAX_DESCRIPTION_BYTES};
}

void HeaderTextBuilder::Add(std::string_view piece) {
  if (markUndecided) {
    // Takes only what is missing from three held bytes: with one held and a piece of five, wanted
    // is 2 and the other three bytes go to Keep below, after the held ones unless those were the
    // mark.
    const std::size_t wanted = std::min(piece.size(), UTF8_BOM.size() - heldStart.size());
    heldStart.append(piece.substr(0, wanted));
    piece.remove_prefix(wanted);
    if (heldStart.size() < UTF8_BOM.size()) {
      return;
    }
    markUndecided = false;
    if (!HasUtf8Bom(heldStart)) {
      Keep(heldStart);
    }
  }
  Keep(piece);
}

void HeaderTextBuilder::Keep(std::string_view bytes) {
  std::string& text = result.text;
  std::size_t used = 0;
  // The limit is tested against the stored text, so dropped bytes use up no room: with a limit of
  // 127 and two unstorable bytes early in a long line, 129 bytes are read to fill it.
  for (; used < bytes.size() && text.size() < maxBytes; ++used) {
    if (bytes[used] == unstorable) {
      ++result.droppedBytes;
    } else {
      text.push_back(bytes[used]);
    }
  }
  // Past the cut only the count of unstorable bytes can still change.
  bytes.remove_prefix(used);
  result.droppedBytes +=
      static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), unstorable));
}

NormalisedText HeaderTextBuilder::Finish() {
  if (markUndecided) {
    markUndecided = false;
    Keep(heldStart);  // fewer than three bytes are never the mark
  }
  if (result.text.empty()) {
    result.text.push_back(' ');  // not `text = " "`: g++ 12 warns falsely on that
  }
  return std::move(result);
}

NormalisedText NormaliseTitle(std::string_view line) {
  HeaderTextBuilder builder = HeaderTextBuilder::ForTitle();
  builder.Add(line);
  return builder.Finish();
}

NormalisedText NormaliseDescription(std::string_view line) {
  HeaderTextBuilder builder = HeaderTextBuilder::ForDescription();
  builder.Add(line);
  return builder.Finish();
}

}  // namespace quillory
