/*
 * Stored text passes through two stages, the converter and then the renderer, with the buffer
 * converted between them; raw mode skips both.
 */
#include "qlread/ShownText.h"

namespace quillory::qlread {

// In raw mode the converter is never used, so its encoding is only a placeholder.
ShownText::ShownText(search::Encoding encoding, bool raw)
    : raw(raw), converter(raw ? search::Encoding::Utf8 : encoding) {}

Status ShownText::Write(std::string_view piece, std::string& out) {
  if (raw) {
    out.append(piece);
    return {};
  }
  converted.clear();
  if (auto written = converter.Write(piece, converted); !written.Ok())
    return written.Error();
  // Reached only if the whole piece converted, so a failing piece adds nothing to out.
  renderer.Write(converted, out);
  return {};
}

Status ShownText::Finish(std::string& out) {
  if (raw)
    return {};
  converted.clear();
  if (auto finished = converter.Finish(converted); !finished.Ok())
    return finished.Error();
  // The converter's tail must reach the renderer before the renderer itself is finished.
  renderer.Write(converted, out);
  renderer.Finish(out);
  return {};
}

Result<std::string> Shown(search::Encoding encoding, bool raw, std::string_view stored) {
  ShownText shown(encoding, raw);
  std::string out;
  // On failure the partly filled out is dropped and only the error returned.
  if (Status written = shown.Write(stored, out); !written)
    return written.Error();
  if (Status finished = shown.Finish(out); !finished)
    return finished.Error();
  return out;
}

}  // namespace quillory::qlread
