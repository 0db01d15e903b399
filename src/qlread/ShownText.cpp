#include "qlread/ShownText.h"

namespace quillory::qlread {

ShownText::ShownText(search::Encoding encoding, bool raw)
    : raw(raw), converter(raw ? search::Encoding::Utf8 : encoding) {}

std::optional<ReadError> ShownText::Write(std::string_view piece, std::string& out) {
  if (raw) {
    out.append(piece);
    return std::nullopt;
  }
  converted.clear();
  if (auto written = converter.Write(piece, converted); !written.Ok())
    return written.Error();
  renderer.Write(converted, out);
  return std::nullopt;
}

std::optional<ReadError> ShownText::Finish(std::string& out) {
  if (raw)
    return std::nullopt;
  converted.clear();
  if (auto finished = converter.Finish(converted); !finished.Ok())
    return finished.Error();
  renderer.Write(converted, out);
  renderer.Finish(out);
  return std::nullopt;
}

Result<std::string> Shown(search::Encoding encoding, bool raw, std::string_view stored) {
  ShownText shown(encoding, raw);
  std::string out;
  if (auto error = shown.Write(stored, out))
    return *error;
  if (auto error = shown.Finish(out))
    return *error;
  return out;
}

}  // namespace quillory::qlread
