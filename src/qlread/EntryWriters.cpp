#include "qlread/EntryWriters.h"

#include <quillory/search.h>

#include "qlread/Base64.h"
#include "qlread/DumpFormats.h"
#include "qlread/JsonText.h"
#include "qlread/ShownText.h"

namespace quillory::qlread {
namespace {

// A text error of entry index, named by the entry.
ReadError InEntry(std::uint32_t index, const ReadError& error) {
  ReadError named = error;
  named.message = "entry " + std::to_string(index) + ": " + error.message;
  return named;
}

// Writes text escaped as a JSON string body through writer, in pieces, so no escaped copy of
// a long text is ever held whole.
void WriteJsonPieces(std::string_view text, JsonStringWriter& writer, std::ostream& out) {
  std::string escaped;
  for (std::size_t at = 0; at < text.size() && out; at += STREAM_PIECE_BYTES) {
    escaped.clear();
    writer.Write(text.substr(at, STREAM_PIECE_BYTES), escaped);
    out << escaped;
  }
}

// Holds back the last `copy` bytes of a headword handed over in pieces (the spaces that made
// it unique), writing the rest as it comes: the lookup form shows "bank (copy 1)".
class CopyTrimmer {
 public:
  explicit CopyTrimmer(std::uint32_t copy) : copy(copy) {}
  void Write(std::string_view piece, std::ostream& out) {
    held.append(piece);
    if (held.size() > copy) {
      out << std::string_view(held).substr(0, held.size() - copy);
      held.erase(0, held.size() - copy);
    }
    seen += piece.size();
  }
  // Ends the headword: the copy's mark, or the held bytes when the headword was too short to
  // carry that many spaces.
  void Finish(std::ostream& out) {
    if (copy == 0 || copy >= seen) {
      out << held;
    } else {
      out << search::CopyLabel(copy);
    }
    held.clear();
  }

 private:
  std::uint32_t copy;
  std::string held;  // at most copy bytes between calls
  std::uint64_t seen = 0;
};

// The opening of a JSON object of an entry or headword, up to the headword's body.
void StartJsonObject(const LookupContext& context, bool copyField, std::ostream& out) {
  out << '{';
  if (context.lookup || copyField) {
    out << JsonField("dictionary", context.dictionary) << ',';
    out << JsonField("file", context.file) << ',';
  }
  if (context.lookup) {
    out << JsonField("word", context.word) << ',';
    out << JsonField("match", context.match) << ',';
  }
  if (context.lookup && !copyField) {
    out << "\"copy\":" << context.copy << ',';
  }
  out << "\"headword\":\"";
}

// Writes the entry's pieces as they come, the headword first; the form decides the dress.
// Nothing of the entry is held but a few bytes (a split character, a copy's spaces).
class FormSink : public EntrySink {
 public:
  FormSink(EntryForm form, const LookupContext& context, std::ostream& out)
      : form(form),
        context(context),
        out(out),
        trimmer(context.copy),
        shownHeadword(context.encoding, Raw()),
        shownDefinition(context.encoding, Raw()),
        palette(context.colour != nullptr && form == EntryForm::Lookup ? *context.colour
                                                                       : Palette{}),
        references(palette) {}

  bool Write(EntryPart part, std::string_view piece) override {
    if (part == EntryPart::Headword) {
      if (!started && form == EntryForm::Json)
        StartJsonObject(context, false, out);
      const bool first = !started;
      started = true;
      switch (form) {
        case EntryForm::Lookup:
          if (!Show(shownHeadword, piece))
            return false;
          if (first)
            out << palette.headwordOn;
          trimmer.Write(shown, out);
          break;
        case EntryForm::Source:
          out << piece;
          break;
        case EntryForm::Tab:
          out << search::EscapeControls(piece);
          break;
        case EntryForm::Json:
          if (!Show(shownHeadword, piece))
            return false;
          WriteJsonPieces(shown, headword, out);
          break;
      }
    } else {
      if (!inDefinition && !StartDefinition())
        return false;
      inDefinition = true;
      if (!WriteDefinition(piece, false))
        return false;
    }
    return static_cast<bool>(out);  // once the output has failed, decoding is wasted
  }

  // Ends the entry.
  void Finish() {
    WriteDefinition({}, true);
    if (form != EntryForm::Json) {
      out << '\n';
      return;
    }
    std::string rest;
    definition.Finish(rest);
    out << rest << '"';
  }
  // JSON only: whether the headword or the definition must follow in base64.
  bool HeadwordInexact() const { return !headword.Exact(); }
  bool DefinitionInexact() const { return !definition.Exact(); }
  // An error when a text is one the dictionary's encoding does not allow.
  const Status& ShownStatus() const { return shownStatus; }

 private:
  bool Raw() const { return context.raw || form == EntryForm::Source || form == EntryForm::Tab; }

  // The piece as shown into `shown`; false (the error kept) when it cannot be.
  bool Show(ShownText& text, std::string_view piece, bool last = false) {
    shown.clear();
    shownStatus = last ? text.Finish(shown) : text.Write(piece, shown);
    return shownStatus.Ok();
  }

  bool WriteDefinition(std::string_view piece, bool last) {
    switch (form) {
      case EntryForm::Tab:
        out << search::EscapeControls(piece);
        return true;
      case EntryForm::Source:
        out << piece;
        return true;
      case EntryForm::Json:
        if (!Show(shownDefinition, piece, last))
          return false;
        WriteJsonPieces(shown, definition, out);
        return true;
      case EntryForm::Lookup:
        if (!Show(shownDefinition, piece, last))
          return false;
        if (!palette.referenceOn.empty()) {
          marked.clear();
          references.Write(shown, marked);
          if (last)
            references.Finish(marked);
          shown.swap(marked);
        }
        // Each line of the definition indented as its first.
        for (std::size_t at = 0; at < shown.size();) {
          const std::size_t end = shown.find('\n', at);
          if (end == std::string::npos) {
            out << std::string_view(shown).substr(at);
            break;
          }
          out << std::string_view(shown).substr(at, end + 1 - at) << "  ";
          at = end + 1;
        }
        return true;
    }
    return true;
  }

  bool StartDefinition() {
    switch (form) {
      case EntryForm::Lookup:
        if (!Show(shownHeadword, {}, true))
          return false;
        trimmer.Write(shown, out);
        trimmer.Finish(out);
        out << palette.headwordOff << "\n  ";
        break;
      case EntryForm::Source:
        out << '\n';
        break;
      case EntryForm::Tab:
        out << '\t';
        break;
      case EntryForm::Json: {
        if (!Show(shownHeadword, {}, true))
          return false;
        WriteJsonPieces(shown, headword, out);
        std::string rest;
        headword.Finish(rest);
        out << rest << "\",\"definition\":\"";
        break;
      }
    }
    return true;
  }

  EntryForm form;
  const LookupContext& context;
  std::ostream& out;
  CopyTrimmer trimmer;
  ShownText shownHeadword;
  ShownText shownDefinition;
  Palette palette;             // empty but in a coloured lookup
  ReferenceMarker references;  // refers to palette
  std::string shown;
  std::string marked;
  Status shownStatus;
  bool started = false;
  bool inDefinition = false;
  JsonStringWriter headword;
  JsonStringWriter definition;
};

// The headword and/or the definition again, as base64 fields, decoded a second time rather
// than held.
class Base64Sink : public EntrySink {
 public:
  Base64Sink(bool headword, bool definition, std::ostream& out)
      : wanted{headword, definition}, out(out) {}
  bool Write(EntryPart part, std::string_view piece) override {
    const int k = part == EntryPart::Headword ? 0 : 1;
    if (!wanted[k])
      return true;
    if (current != k) {
      EndField();
      out << (k == 0 ? ",\"headword_base64\":\"" : ",\"definition_base64\":\"");
      current = k;
    }
    std::string encoded;
    writer.Write(piece, encoded);
    out << encoded;
    return static_cast<bool>(out);
  }
  void EndField() {
    if (current < 0)
      return;
    std::string encoded;
    writer.Finish(encoded);
    out << encoded << '"';
    writer = Base64Writer();
    current = -1;
  }

 private:
  bool wanted[2];
  std::ostream& out;
  Base64Writer writer;
  int current = -1;
};

}  // namespace

Status WriteEntry(const Dictionary& dictionary, std::uint32_t index, EntryForm form,
                  const LookupContext& context, std::ostream& out) {
  FormSink sink(form, context, out);
  auto streamed = dictionary.StreamEntry(index, sink);
  if (!streamed.Ok()) {
    return streamed.Error();
  }
  if (!sink.ShownStatus().Ok()) {
    return InEntry(index, sink.ShownStatus().Error());
  }
  if (streamed.Value().stopped) {
    return {};  // the output failed; the caller reports that
  }
  sink.Finish();
  if (!sink.ShownStatus().Ok()) {
    return InEntry(index, sink.ShownStatus().Error());
  }
  if (form != EntryForm::Json) {
    return {};
  }
  if (sink.HeadwordInexact() || sink.DefinitionInexact()) {
    Base64Sink again(sink.HeadwordInexact(), sink.DefinitionInexact(), out);
    auto second = dictionary.StreamEntry(index, again);
    if (!second.Ok()) {
      return second.Error();
    }
    again.EndField();
  }
  out << "}\n";
  return {};
}

namespace {

// Hands a headword's pieces to write and stops decoding where the definition starts.
template <class PieceWriter>
class HeadwordSink : public EntrySink {
 public:
  explicit HeadwordSink(PieceWriter write) : write(std::move(write)) {}
  bool Write(EntryPart part, std::string_view piece) override {
    return part == EntryPart::Headword && write(piece);
  }

 private:
  PieceWriter write;
};

template <class PieceWriter>
Result<StreamedEntry> StreamHeadword(const Dictionary& dictionary, std::uint32_t index,
                                     PieceWriter write) {
  HeadwordSink<PieceWriter> sink(std::move(write));
  return dictionary.StreamEntry(index, sink);
}

}  // namespace

Status WriteListedHeadword(const Dictionary& dictionary, std::uint32_t index, bool json,
                           const LookupContext& context, std::ostream& out) {
  // The copy spaces are known only at the headword's end: the spaces are held back as they come
  // (a run of them at most).
  std::string spaces;
  JsonStringWriter writer;
  if (json) {
    StartJsonObject(context, true, out);
  }
  ShownText text(context.encoding, context.raw);
  std::string shownPiece;
  Status shownStatus;
  // Text that is not a space: the spaces held before it go out first.
  const auto writeAfterSpaces = [&](std::string_view text) {
    if (json) {
      WriteJsonPieces(spaces, writer, out);
      WriteJsonPieces(text, writer, out);
    } else {
      out << spaces << text;
    }
    spaces.clear();
  };
  auto streamed = StreamHeadword(dictionary, index, [&](std::string_view stored) {
    shownPiece.clear();
    shownStatus = text.Write(stored, shownPiece);
    if (!shownStatus.Ok()) {
      return false;
    }
    const std::string_view piece = shownPiece;
    const std::size_t kept = piece.find_last_not_of(' ');
    if (kept != std::string_view::npos) {
      writeAfterSpaces(piece.substr(0, kept + 1));
    }
    spaces.append(piece.substr(kept == std::string_view::npos ? 0 : kept + 1));
    return static_cast<bool>(out);
  });
  if (!streamed.Ok()) {
    return streamed.Error();
  }
  shownPiece.clear();
  if (shownStatus.Ok())
    shownStatus = text.Finish(shownPiece);
  if (!shownStatus.Ok()) {
    return InEntry(index, shownStatus.Error());
  }
  if (!shownPiece.empty()) {  // a held backslash or character: never a space
    writeAfterSpaces(shownPiece);
  }
  if (!out) {
    return {};
  }
  // Trailing spaces are copy spaces only as far as the shorter headwords are stored: read whole
  // (a headword ending in a space alone) and asked of the dictionary.
  std::uint32_t copy = 0;
  if (!spaces.empty()) {
    auto stored = dictionary.ReadHeadword(index);
    if (!stored.Ok())
      return stored.Error();
    auto number = search::CopyNumber(dictionary, stored.Value());
    if (!number.Ok())
      return number.Error();
    copy = number.Value();
  }
  if (!json) {
    out << spaces.substr(0, spaces.size() - copy) << search::CopyLabel(copy) << '\n';
    return {};
  }
  WriteJsonPieces(spaces, writer, out);
  std::string rest;
  writer.Finish(rest);
  out << rest << "\",\"copy\":" << copy;
  if (!writer.Exact()) {
    out << ",\"headword_base64\":\"";
    Base64Writer base64;
    std::string encoded;
    auto again = StreamHeadword(dictionary, index, [&](std::string_view piece) {
      encoded.clear();
      base64.Write(piece, encoded);
      out << encoded;
      return static_cast<bool>(out);
    });
    if (!again.Ok()) {
      return again.Error();
    }
    encoded.clear();
    base64.Finish(encoded);
    out << encoded << '"';
  }
  out << "}\n";
  return {};
}

std::string ShownHeadword(std::string_view headword, std::uint32_t copy) {
  if (copy == 0 || copy > headword.size()) {
    return std::string(headword);
  }
  return search::HomographLabel(headword.substr(0, headword.size() - copy), copy);
}

std::string JsonField(std::string_view name, std::string_view text) {
  const JsonString escaped = EscapeJsonString(text);
  // Appended piece by piece: chains of operator+ trip g++ 12's false -Wrestrict at -O3.
  std::string field;
  field.append("\"").append(name).append("\":\"").append(escaped.body).append("\"");
  if (!escaped.exact) {
    field.append(",\"").append(name).append("_base64\":\"").append(EncodeBase64(text));
    field.append("\"");
  }
  return field;
}

}  // namespace quillory::qlread
