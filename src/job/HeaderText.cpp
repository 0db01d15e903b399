#include "job/HeaderText.h"

#include <algorithm>
#include <cstdint>

#include "format/DictionaryFormat.h"
#include "format/TextMask.h"

namespace quillory {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Removes the bytes that mask to `endByte`: a reader would take them for the text's end.
std::size_t DropBytesMaskingTo(std::string& text, std::uint8_t endByte) {
  const char unstorable = MaskTextByte(static_cast<char>(endByte));
  const auto kept = std::remove(text.begin(), text.end(), unstorable);
  const auto dropped = static_cast<std::size_t>(text.end() - kept);
  text.erase(kept, text.end());
  return dropped;
}

void FillAndCut(std::string& text, std::size_t maxBytes) {
  if (text.empty()) {
    text.push_back(' ');  // not `text = " "`: g++ 12 warns falsely on that
  }
  if (text.size() > maxBytes) {
    text.resize(maxBytes);
  }
}

}  // namespace

bool HasUtf8Bom(std::string_view text) { return text.starts_with(kUtf8Bom); }

NormalisedText NormaliseTitle(std::string line) {
  if (HasUtf8Bom(line)) {
    line.erase(0, kUtf8Bom.size());
  }
  NormalisedText result;
  result.droppedBytes = DropBytesMaskingTo(line, TITLE_END);
  FillAndCut(line, MAX_TITLE_BYTES);
  result.text = std::move(line);
  return result;
}

NormalisedText NormaliseDescription(std::string line) {
  NormalisedText result;
  result.droppedBytes = DropBytesMaskingTo(line, DESCRIPTION_END);
  FillAndCut(line, MAX_DESCRIPTION_BYTES);
  result.text = std::move(line);
  return result;
}

}  // namespace quillory
