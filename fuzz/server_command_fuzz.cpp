// libFuzzer target: arbitrary bytes as DICT command lines and as definition text. A line splits
// into words or is refused at an offset inside it, each word quoted splits back to itself, and
// the protocol answers every line with one status line (no databases: nothing is read). The
// bytes as text become lines each ended by CRLF, none over the limit, none that reads as the
// end mark, and the same whether written whole or in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/CommandWords.h"
#include "server/Databases.h"
#include "server/Protocol.h"
#include "server/ReplyText.h"

using namespace quillory::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto split = SplitCommand(bytes);
  if (!split) {
    if (split.Error().position >= size)
      std::abort();
  } else {
    for (const auto& word : split.Value()) {
      auto again = SplitCommand(QuoteWord(word));
      if (!again || again.Value().size() != 1 || again.Value()[0] != word)
        std::abort();
    }
  }

  static const Databases none({});
  static const Limits limits;
  ProtocolSession session(none, limits, ServerIdentity{"fuzz", "0"}, "<0@fuzz>");
  std::size_t start = 0;
  while (start <= size) {
    const std::size_t end = std::min(bytes.find('\n', start), size);
    const Reply reply = session.Answer(bytes.substr(start, end - start));
    if (reply.text.size() < 6 || reply.text.substr(reply.text.size() - 2) != "\r\n")
      std::abort();
    start = end + 1;
  }

  std::string whole;
  AppendTextLines(whole, bytes);
  std::size_t at = 0;
  while (at < whole.size()) {
    const std::size_t end = whole.find("\r\n", at);
    if (end == std::string::npos || end + 2 - at > TEXT_LINE_BYTES)
      std::abort();
    if (whole.compare(at, end - at, ".") == 0)
      std::abort();  // a lone "." would end the text early
    at = end + 2;
  }
  std::string pieces;
  TextLineWriter writer(pieces);
  for (std::size_t piece = 0; piece < size; piece += 7)
    writer.Write(bytes.substr(piece, 7));
  writer.Finish();
  if (pieces != whole)
    std::abort();
  return 0;
}
