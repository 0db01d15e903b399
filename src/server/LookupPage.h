// The lookup page as the server sends it for "/": the page's HTML with the dictionaries in the
// selector and, for /?q=WORD&db=NAME, the answer in it (and for /?text=TEXT the entries whose
// definitions hold it), so that a browser without script, a text browser, curl and
// GoldenDict's "Websites" source get the answer whole. Every text from a dictionary or the
// request is escaped; nothing is inline script or style, so the page's strict
// Content-Security-Policy holds. The page's script takes over from there.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quillory::server {

struct PageContent {
  const nlohmann::ordered_json* databases = nullptr;  // /api/databases's answer
  const nlohmann::ordered_json* define = nullptr;     // /api/define's for q, or none
  const nlohmann::ordered_json* search = nullptr;     // /api/search's for text, or none
  std::string error;  // said in the status line instead, when an answer is an error
  std::string word;   // q, as asked
  std::string text;   // text, as asked
  std::string db;     // db, as asked ("*" for all)
};

// The page `html` (src/server/page/index.html) with `content` put in. Cost linear in the
// page and the answers.
std::string RenderLookupPage(std::string_view html, const PageContent& content);

// Text fit for HTML, in an element or a quoted attribute: & < > " ' as references.
std::string HtmlEscaped(std::string_view text);

// The page's own address for a lookup: /?q=WORD, with &db=NAME unless NAME is "*" or empty.
std::string LookupAddress(std::string_view word, std::string_view db);

}  // namespace quillory::server
