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

// The tag's name in small letters, without the '/' of a closing tag.
std::string TagName(std::string_view tag) {
  std::size_t at = 0;
  if (at < tag.size() && tag[at] == '/') {
    ++at;
  }
  std::string name;
  while (at < tag.size() && tag[at] != ' ' && tag[at] != '/' && tag[at] != '\t' &&
         tag[at] != '\n' && tag[at] != '\r') {
    name += Lower(tag[at++]);
  }
  return name;
}

// Tags after which the text goes on on a new line.
bool BreaksLine(const std::string& name) {
  static constexpr std::array<std::string_view, 15> NAMES = {"br", "p",  "div",        "li", "tr",
                                                             "hr", "h1", "h2",         "h3", "h4",
                                                             "h5", "h6", "blockquote", "dd", "dt"};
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
  std::size_t at = 0;
  while (at < marked.size()) {
    const char byte = marked[at];
    if (byte == '<') {
      const std::size_t close = marked.find('>', at + 1);
      if (close == std::string_view::npos) {
        break;  // a tag cut off by the end: nothing of it is text
      }
      const std::string_view tag = marked.substr(at + 1, close - at - 1);
      if (BreaksLine(TagName(tag))) {
        out += '\n';
      }
      at = close + 1;
    } else if (byte == '&') {
      const std::size_t semicolon = marked.find(';', at + 1);
      if (semicolon != std::string_view::npos && semicolon - at <= 12 &&
          AppendEntity(marked.substr(at + 1, semicolon - at - 1), out)) {
        at = semicolon + 1;
      } else {
        out += byte;
        ++at;
      }
    } else if (kind == Markup::HTML && (byte == '\n' || byte == '\r' || byte == '\t')) {
      out += ' ';
      ++at;
    } else {
      out += byte;
      ++at;
    }
  }
  out.resize(start + TrimEnd(std::string_view(out).substr(start)).size());
}

}  // namespace quillory
