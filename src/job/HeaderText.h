// The normalisation of the source's title and description lines into what the dictionary
// header can store.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory {

// True when the text starts with the UTF-8 byte-order mark EF BB BF.
bool HasUtf8Bom(std::string_view text);

struct NormalisedText {
  std::string text;
  std::size_t droppedBytes = 0;  // bytes left out because the file could not store them
};

// Normalises a title or description line while it is read, in pieces of any size: the result
// is that of the whole line, yet only the bytes the cut leaves are kept, so a line of any
// length costs no more memory than its cut. Unstorable bytes are counted over the whole line.
class HeaderTextBuilder {
 public:
  // Mark removed, unstorable bytes dropped, empty made " ", cut to 127 bytes; in that order.
  static HeaderTextBuilder ForTitle();
  // Unstorable bytes dropped, empty made " ", cut to 1023 bytes.
  static HeaderTextBuilder ForDescription();

  // Appends the next piece of the line.
  void Add(std::string_view piece);
  // The normalised text of the pieces added so far; the builder is spent afterwards.
  NormalisedText Finish();

 private:
  HeaderTextBuilder(bool removesMark, char unstorable, std::size_t maxBytes);
  // Drops, counts and cuts; the mark is settled before bytes get here.
  void Keep(std::string_view bytes);

  // The line's first bytes are held back until three have come, which settles whether they
  // are the mark; the title alone looks for one.
  bool markUndecided;
  std::string heldStart;
  char unstorable;
  std::size_t maxBytes;
  NormalisedText result;
};

// The same normalisations for a line held whole.
NormalisedText NormaliseTitle(std::string_view line);
NormalisedText NormaliseDescription(std::string_view line);

}  // namespace quillory
