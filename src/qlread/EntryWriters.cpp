#include "qlread/EntryWriters.h"

#include "qlread/Base64.h"
#include "qlread/DumpFormats.h"
#include "qlread/JsonText.h"

namespace quillory::reader {
namespace {

// Writes the entry's pieces as they come, the headword first; the form decides the dress.
class FormSink : public EntrySink {
 public:
  FormSink(EntryForm form, const LookupContext& context, std::ostream& out)
      : form(form), context(context), out(out) {}

  bool Write(EntryPart part, std::string_view piece) override {
    if (part == EntryPart::Headword) {
      headword.append(piece);  // a headword is short, and the lookup form needs it whole
      if (form == EntryForm::Source)
        out << piece;
      if (form == EntryForm::Tab)
        out << EscapeTabField(piece);
    } else {
      if (!inDefinition)
        StartDefinition();
      inDefinition = true;
      if (form == EntryForm::Tab) {
        out << EscapeTabField(piece);
      } else if (form == EntryForm::Json) {
        std::string escaped;
        definition.Write(piece, escaped);
        out << escaped;
      } else {
        out << piece;
      }
    }
    return static_cast<bool>(out);  // once the output has failed, decoding is wasted
  }

  // Ends the entry; whether the definition must follow in base64 (JSON only).
  bool Finish() {
    if (form != EntryForm::Json) {
      out << '\n';
      return false;
    }
    std::string rest;
    definition.Finish(rest);
    out << rest << '"';
    return !definition.Exact();
  }

 private:
  void StartDefinition() {
    switch (form) {
      case EntryForm::Lookup:
        out << ShownHeadword(headword, context.copy) << "\n  ";
        break;
      case EntryForm::Source:
        out << '\n';
        break;
      case EntryForm::Tab:
        out << '\t';
        break;
      case EntryForm::Json: {
        std::string start = "{";
        if (context.lookup) {
          start += JsonField("dictionary", context.dictionary) + ',';
          start +=
              JsonField("word", context.word) + ",\"copy\":" + std::to_string(context.copy) + ',';
        }
        start += JsonField("headword", headword) + ",\"definition\":\"";
        out << start;
        break;
      }
    }
  }

  EntryForm form;
  const LookupContext& context;
  std::ostream& out;
  std::string headword;
  bool inDefinition = false;
  JsonStringWriter definition;
};

// The definition again, as base64.
class Base64Sink : public EntrySink {
 public:
  explicit Base64Sink(std::ostream& out) : out(out) {}
  bool Write(EntryPart part, std::string_view piece) override {
    if (part == EntryPart::Definition) {
      std::string encoded;
      writer.Write(piece, encoded);
      out << encoded;
    }
    return static_cast<bool>(out);
  }
  void Finish() {
    std::string encoded;
    writer.Finish(encoded);
    out << encoded;
  }

 private:
  std::ostream& out;
  Base64Writer writer;
};

}  // namespace

std::optional<ReadError> WriteEntry(const Dictionary& dictionary, std::uint32_t index,
                                    EntryForm form, const LookupContext& context,
                                    std::ostream& out) {
  FormSink sink(form, context, out);
  auto streamed = dictionary.StreamEntry(index, sink);
  if (!streamed.Ok()) {
    return streamed.Error();
  }
  if (streamed.Value().stopped) {
    return std::nullopt;  // the output failed; the caller reports that
  }
  if (sink.Finish()) {
    out << ",\"definition_base64\":\"";
    Base64Sink again(out);
    auto second = dictionary.StreamEntry(index, again);
    if (!second.Ok()) {
      return second.Error();
    }
    again.Finish();
    out << '"';
  }
  if (form == EntryForm::Json) {
    out << "}\n";
  }
  return std::nullopt;
}

std::uint32_t CopyNumber(std::string_view headword) {
  // A headword of spaces alone keeps its first one.
  const std::size_t kept = headword.find_last_not_of(' ');
  const std::size_t length = kept == std::string_view::npos ? 1 : kept + 1;
  return static_cast<std::uint32_t>(headword.size() > length ? headword.size() - length : 0);
}

std::string ShownHeadword(std::string_view headword, std::uint32_t copy) {
  if (copy == 0 || copy > headword.size()) {
    return std::string(headword);
  }
  return std::string(headword.substr(0, headword.size() - copy)) + " (copy " +
         std::to_string(copy) + ")";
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

}  // namespace quillory::reader
