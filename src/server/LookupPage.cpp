/*
 * Fills a copy of the page's HTML by plain text replacement, one marker after another.
 * RenderLookupPage chooses between an error, a define answer and a search answer; DefineHtml and
 * SearchHtml return the results' markup and hand the status line back through a reference. Both
 * are finished HTML by then, so text is escaped where it is joined to markup and not again when it
 * goes into the page. Nothing is kept between calls.
 */
#include "server/LookupPage.h"

#include <map>

namespace quillory::server {
namespace {

using Json = nlohmann::ordered_json;

std::string Escaped(const Json& value) {
  // A string is taken by its content, since dump() would put JSON quotes around it; any other
  // value shows as its JSON text, the number 5 as 5.
  return HtmlEscaped(value.is_string() ? value.get<std::string>() : value.dump());
}

// application/x-www-form-urlencoded, as the form itself would send it.
std::string FormEncoded(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte above 127 would be negative and the shift below would index
    // before HEX. As unsigned, 0xC3 gives 12 and 3, so "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      // A literal plus falls to the branch below and becomes %2B, so the two stay distinct.
      out += '+';
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    }
  }
  return out;
}

// Replaces the one place `marker` stands in the page; the page is ours, so a marker missing is
// a fault of the build, and the page goes out without that part.
void Put(std::string& page, std::string_view marker, std::string_view with) {
  // Only the first occurrence is replaced. Each marker holds a < or a double quote, which
  // HtmlEscaped turns into references, so a word or title put in earlier cannot be taken for a
  // later marker.
  if (const std::size_t at = page.find(marker); at != std::string::npos)
    page.replace(at, marker.size(), with);
}

std::string Options(const Json& databases, std::string_view chosen) {
  std::string html = std::string("<option value=\"*\"") + (chosen == "*" ? " selected" : "") +
                     ">All dictionaries</option>";
  for (const Json& database : databases.value("databases", Json::array())) {
    const std::string name = database.value("name", "");
    // The default covers a missing title; the empty() test below covers one that is present but
    // empty.
    const std::string title = database.value("title", name);
    html += "<option value=\"" + HtmlEscaped(name) + "\"" + (name == chosen ? " selected" : "") +
            ">" + HtmlEscaped(title.empty() ? name : title) + "</option>";
  }
  return html;
}

// A definition's text with its cross-references as links to their own lookups.
std::string DefinitionHtml(const Json& definition, std::string_view db) {
  std::string html;
  for (const Json& part : definition.value("parts", Json::array())) {
    if (part.contains("see")) {
      const std::string see = part["see"].get<std::string>();
      // Encoded twice, for two readers: FormEncoded for the URL, then HtmlEscaped for the
      // attribute. Word "a&b" in database x gives /?q=a%26b&amp;db=x.
      html += "<a class=\"xref\" href=\"" + HtmlEscaped(LookupAddress(see, db)) + "\">" +
              HtmlEscaped(see) + "</a>";
    } else {
      html += Escaped(part.value("text", ""));
    }
  }
  return html;
}

std::string DefineHtml(const Json& define, std::string_view db, std::string& status) {
  std::string html;
  // operator[] on a const Json neither adds nor checks for a key, so "definitions" must be present
  // even when nothing was found.
  const Json& definitions = define["definitions"];
  if (define.value("found", false)) {
    status = definitions.size() == 1 ? "1 definition"
                                     : std::to_string(definitions.size()) + " definitions";
    std::string current;
    bool open = false;
    for (const Json& definition : definitions) {
      const std::string name = definition.value("db", "");
      // A section covers a run of neighbouring definitions with the same db: a, a, b makes two
      // sections, but a, b, a makes three, so the answer must come grouped. The open flag lets the
      // first definition start a section even if its name is empty.
      if (!open || name != current) {
        if (open)
          html += "</section>";
        const std::string title = definition.value("title", name);
        html += "<section class=\"database\"><h2>" + HtmlEscaped(title.empty() ? name : title) +
                "</h2>";
        current = name;
        open = true;
      }
      html += "<article class=\"entry\"><h3>" + Escaped(definition["headword"]);
      // A missing "match" counts as exact, so the key is known to exist where it is read below.
      if (definition.value("match", "exact") != "exact")
        html += "<span class=\"how\">(" + Escaped(definition["match"]) + ")</span>";
      html += "</h3><p class=\"definition\">" + DefinitionHtml(definition, db) + "</p></article>";
    }
    if (open)
      html += "</section>";
    return html;
  }
  // This goes into the page as markup, so the word is escaped here.
  status = "No entry for \u201c" + HtmlEscaped(define.value("word", "")) + "\u201d.";
  const Json& suggestions = define["suggestions"];
  if (!suggestions.empty()) {
    html += "<p class=\"didyoumean\">Did you mean: ";
    for (const Json& suggestion : suggestions) {
      const std::string headword = suggestion.value("headword", "");
      html += "<a href=\"" + HtmlEscaped(LookupAddress(headword, db)) + "\">" +
              HtmlEscaped(headword) + "</a>";
    }
    html += "</p>";
  }
  return html;
}

std::string SearchHtml(const Json& search, std::string_view db, std::string& status) {
  const Json& hits = search["hits"];
  // The count is of the hits listed: three hits of a truncated search read "3 entries (the
  // first)".
  status = hits.empty()
               ? "No definition holds \u201c" + HtmlEscaped(search.value("text", "")) + "\u201d."
               : std::to_string(hits.size()) + (hits.size() == 1 ? " entry" : " entries") +
                     (search.value("truncated", false) ? " (the first)" : "");
  std::string html = "<ul class=\"hits\">";
  for (const Json& hit : hits) {
    const std::string headword = hit.value("headword", "");
    html += "<li><a href=\"" + HtmlEscaped(LookupAddress(headword, db)) + "\">" +
            HtmlEscaped(headword) + "</a> <span class=\"line\">" + Escaped(hit["line"]) +
            "</span></li>";
  }
  return html + "</ul>";
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // Each input character is looked at once, so the & of a reference just written is not
      // escaped again.
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string LookupAddress(std::string_view word, std::string_view db) {
  std::string address = "/?q=" + FormEncoded(word);
  // Without db the address asks all dictionaries, so "*" needs no parameter.
  if (!db.empty() && db != "*")
    address += "&db=" + FormEncoded(db);
  return address;
}

std::string RenderLookupPage(std::string_view html, const PageContent& content) {
  std::string page(html);
  if (!content.word.empty())
    Put(page, "<title>Quillory</title>",
        "<title>" + HtmlEscaped(content.word) + " \u2013 Quillory</title>");
  // Without a databases answer the marker is replaced by nothing, which takes the "All
  // dictionaries" option out too.
  Put(page, "<option value=\"*\">All dictionaries</option>",
      content.databases != nullptr ? Options(*content.databases, content.db) : "");
  Put(page, "id=\"q\" name=\"q\"",
      "id=\"q\" name=\"q\" value=\"" + HtmlEscaped(content.word) + "\"");
  Put(page, "id=\"text\" name=\"text\"",
      "id=\"text\" name=\"text\" value=\"" + HtmlEscaped(content.text) + "\"");
  std::string status;
  std::string results;
  // An error wins over both answers and leaves the results empty; define wins over search, here
  // and in the choice of answered below.
  if (!content.error.empty()) {
    status = HtmlEscaped(content.error);
  } else if (content.define != nullptr) {
    results = DefineHtml(*content.define, content.db, status);
  } else if (content.search != nullptr) {
    results = SearchHtml(*content.search, content.db, status);
  }
  // The marker includes the closing tag, so it matches only while the status paragraph is still
  // empty.
  Put(page, "aria-live=\"polite\"></p>", "aria-live=\"polite\">" + status + "</p>");
  // The script sees what the server answered, and does not ask again.
  const std::string answered = content.define != nullptr   ? "q"
                               : content.search != nullptr ? "text"
                                                           : "";
  Put(page, "<div id=\"results\"></div>",
      "<div id=\"results\" data-answered=\"" + answered + "\">" + results + "</div>");
  return page;
}

}  // namespace quillory::server
