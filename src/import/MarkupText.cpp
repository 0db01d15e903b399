#include "import/MarkupText.h"

#include <array>
#include <cstdint>

#include "format/Utf8.h"
#include "import/ImportText.h"

namespace quillory {
namespace {

char Lower(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The longest name of a tag that breaks a line, and of an entity: a name grown past them is
// none of them.
constexpr std::size_t MAX_BREAKING_NAME = 10;  // "blockquote"
constexpr std::size_t MAX_ENTITY_NAME = 11;    // its ';' at most 12 bytes after its '&'

// Tags after which the text goes on on a new line.
bool BreaksLine(const std::string& name) {
  static constexpr std::array<std::string_view, 15> NAMES = {"br", "p",  "div",        "li", "tr",
                                                             "hr", "h1", "h2",         "h3", "h4",
                                                             "h5", "h6", "blockquote", "dd", "dt"};
  // Closing tags match too, since their '/' is gone by now: "a<p>b</p>c" becomes a, b and c on
  // three lines.
  for (const std::string_view known : NAMES) {
    if (name == known) {
      return true;
    }
  }
  return false;
}

// Decodes the entity `name` (between '&' and ';'); false when it is not one.
bool AppendEntity(std::string_view name, std::string& out) {
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 8> NAMED = {{
      {"lt", '<'},
      {"gt", '>'},
      {"amp", '&'},
      {"quot", '"'},
      {"apos", '\''},
      {"nbsp", 0xA0},
      {"mdash", 0x2014},
      {"ndash", 0x2013},
  }};
  // The comparison is exact, so "AMP" is not known and stays in the text as written.
  for (const auto& [known, code] : NAMED) {
    if (name == known) {
      AppendUtf8(code, out);
      return true;
    }
  }
  if (name.size() < 2 || name[0] != '#') {
    return false;
  }
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  // Eight digits, hexadecimal or decimal, fit in 32 bits, so `code` cannot wrap round to a valid
  // character before the range check below.
  if (digits.empty() || digits.size() > 8) {
    return false;
  }
  std::uint32_t code = 0;
  for (const char digit : digits) {
    std::uint32_t value;
    if (digit >= '0' && digit <= '9') {
      value = static_cast<std::uint32_t>(digit - '0');
    } else if (hex && Lower(digit) >= 'a' && Lower(digit) <= 'f') {
      value = static_cast<std::uint32_t>(Lower(digit) - 'a' + 10);
    } else {
      return false;
    }
    code = code * (hex ? 16 : 10) + value;
  }
  // Surrogates, numbers past Unicode and NUL are no characters.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return false;
  }
  AppendUtf8(code, out);
  return true;
}

}  // namespace

void AppendMarkupText(std::string_view marked, Markup kind, std::string& out) {
  const std::size_t start = out.size();
  MarkupTextStream stream(kind);
  stream.Add(marked, out);
  stream.Finish(out);
  out.resize(start + TrimEnd(std::string_view(out).substr(start)).size());
}

void MarkupTextStream::Add(std::string_view marked, std::string& out) {
  for (const char byte : marked) {
    AddByte(byte, out);
  }
}

void MarkupTextStream::AddByte(char byte, std::string& out) {
  switch (state) {
    case State::TAG:
      if (byte == '>') {
        if (BreaksLine(tagName)) {
          out += '\n';
        }
        state = State::TEXT;
      } else if (!tagStarted && byte == '/') {
        tagStarted = true;  // a closing tag's '/' is no part of its name
      } else if (byte == ' ' || byte == '/' || byte == '\t' || byte == '\n' || byte == '\r') {
        tagStarted = true;
        tagNameEnded = true;
      } else {
        tagStarted = true;
        if (!tagNameEnded && tagName.size() <= MAX_BREAKING_NAME) {
          tagName += Lower(byte);
        }
      }
      return;
    case State::ENTITY:
      if (byte == ';') {
        if (AppendEntity(entity, out)) {
          state = State::TEXT;
        } else {
          entity += byte;
          ReleaseEntity(out);
        }
      } else {
        entity += byte;
        if (entity.size() > MAX_ENTITY_NAME) {
          ReleaseEntity(out);  // its ';' would be too far from its '&'
        }
      }
      return;
    case State::TEXT:
      break;
  }
  if (byte == '<') {
    state = State::TAG;
    tagName.clear();
    tagStarted = false;
    tagNameEnded = false;
  } else if (byte == '&') {
    state = State::ENTITY;
    entity.clear();
  } else if (kind == Markup::HTML && (byte == '\n' || byte == '\r' || byte == '\t')) {
    out += ' ';
  } else {
    out += byte;
  }
}

void MarkupTextStream::ReleaseEntity(std::string& out) {
  out += '&';
  state = State::TEXT;
  const std::string again = std::move(entity);
  entity.clear();
  Add(again, out);
}

void MarkupTextStream::Finish(std::string& out) {
  if (state == State::ENTITY) {
    ReleaseEntity(out);
    Finish(out);
  }
  state = State::TEXT;  // a tag left open is dropped
}

}  // namespace quillory
