#include <gtest/gtest.h>

#include "import/ImportText.h"
#include "import/MarkupText.h"

namespace quillory {
namespace {

// CR LF counts as one line break and a lone CR as another form of it, even at the end of the text.
// A backslash is doubled, so text that already reads as an escape is not mistaken for one later.
TEST(ImportText, EscapesLineBreaksTabsAndBackslashes) {
  const struct {
    std::string raw;
    std::string escaped;
  } cases[] = {
      {"plain", "plain"},
      {"two\nlines", "two\\nlines"},
      {"crlf\r\nline", "crlf\\nline"},
      {"lone\rcr", "lone\\ncr"},
      {"cr at end\r", "cr at end\\n"},
      {"a\tb", "a\\tb"},
      {"back\\slash", "back\\\\slash"},
      {"\\n stays text", "\\\\n stays text"},
      {"\n\n", "\\n\\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Starting with some text proves that AppendEscaped adds to the string and does not replace
    // it.
    std::string out = "kept:";
    AppendEscaped(c.raw, out);
    EXPECT_EQ(out, "kept:" + c.escaped) << c.raw;
  }
}

// A header text too long for its field is cut where a reader still reads whole characters
// and whole escapes.
TEST(ImportText, AHeaderTextIsCutOnACharacterAndAnEscape) {
  const struct {
    std::string escaped;
    std::size_t limit;
    std::size_t cut;
  } cases[] = {
      {"short", 10, 5},
      {"exactly", 7, 7},
      {"abcdef", 4, 4},
      {"ab\xC3\xA9", 3, 2},            // before the two bytes of é
      {"ab\xE2\x80\x99x", 4, 2},       // before the three bytes of ’
      {"ab\xF0\x9F\x98\x80x", 5, 2},   // before the four bytes of an emoji
      {"ab\\nc", 3, 2},                // before an escape, not between its bytes
      {"a\\\\b", 2, 1},                // an escaped backslash kept whole
      {"a\\\\\\nb", 4, 3},             // after an escaped backslash, before \n
      {"\x80\x80\x80\x80\x80", 3, 0},  // not UTF-8: three steps back at most
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapedCut(c.escaped, c.limit), c.cut) << c.escaped << " / " << c.limit;
}

TEST(ImportText, TrimsBlanksAndLineBreaks) {
  EXPECT_EQ(Trim(" \t word \r\n"), "word");
  EXPECT_EQ(TrimEnd(" word \n\n"), " word");
  EXPECT_EQ(Trim(" \n "), "");
}

TEST(MarkupText, RemovesTagsBreaksLinesAndDecodesEntities) {
  const struct {
    Markup kind;
    std::string marked;
    std::string text;
  } cases[] = {
      {Markup::HTML, "<b>bold</b> and <i>it</i>", "bold and it"},
      {Markup::HTML, "one<br>two<br/>three<BR />four", "one\ntwo\nthree\nfour"},
      {Markup::HTML, "<p>first</p><p>second</p>", "\nfirst\n\nsecond"},
      {Markup::HTML, "wrapped\nsource\tline", "wrapped source line"},
      {Markup::HTML, "&lt;tag&gt; &amp; &quot;q&quot; &apos;", "<tag> & \"q\" '"},
      {Markup::HTML, "&#65;&#x42;&#x20AC;&#128512;", "AB\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {Markup::HTML, "a&nbsp;b",
       "a\xC2\xA0"
       "b"},
      {Markup::HTML, "AT&T &unknown; &#xD800; &#0; &", "AT&T &unknown; &#xD800; &#0; &"},
      {Markup::HTML, "&&lt; &abcdefghijkl; &abc&amp;", "&< &abcdefghijkl; &abc&"},
      {Markup::HTML, "<blockquotes>no break</blockquotes>", "no break"},
      {Markup::HTML, "cut <b", "cut"},
      {Markup::HTML, "ends in breaks<br><br>", "ends in breaks"},
      {Markup::XDXF, "<k>word</k>\n<def>kept\nlines</def>", "word\nkept\nlines"},
      {Markup::XDXF, "<blockquote>quoted</blockquote>", "\nquoted"},
      {Markup::PANGO, "<span foreground=\"red\">red</span>\nnext", "red\nnext"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendMarkupText(c.marked, c.kind, out);
    EXPECT_EQ(out, c.text) << c.marked;
    // Given a byte at a time, tags and entities cut between pieces, the text is the same.
    MarkupTextStream stream(c.kind);
    std::string streamed;
    for (const char byte : c.marked) {
      stream.Add(std::string_view(&byte, 1), streamed);
    }
    stream.Finish(streamed);
    EXPECT_EQ(TrimEnd(streamed), c.text) << c.marked;
  }
}

}  // namespace
}  // namespace quillory
