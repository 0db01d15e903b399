/*
 * Turns the fault code a decoder stopped on into the error its caller receives, pairing a fixed
 * wording with a byte position in the file.
 */
#include "reader/EntryShape.h"

#include <string>

namespace quillory::reader {

ReadError EntryError(EntryFault fault, EntrySpan span, std::uint64_t endByte) {
  const char* what = "";
  std::uint64_t position = span.start;
  switch (fault) {
    // None would read as an empty headword, so both decoders test for it before calling.
    case EntryFault::None:
    case EntryFault::EmptyHeadword:
      what = "empty headword";
      break;
    case EntryFault::NoSeparator:
      what = "no 0x00 between headword and definition";
      break;
    case EntryFault::SecondSeparator:
      what = "more than one 0x00";
      break;
    case EntryFault::EmptyDefinition:
      what = "empty definition";
      break;
    case EntryFault::FillNotZero:
      what = "fill bits after the 0xFF end are not zero";
      position = endByte;
      break;
    case EntryFault::EndsEarly:
      what = "ends before the next entry starts";
      // If the 0xFF's code ends in byte 41, this gives 42, the first surplus byte.
      position = endByte + 1;
      break;
    case EntryFault::NoEnd:
      what = "no 0xFF end before the next entry or the end of the file";
      position = span.end;
      break;
  }
  return ReadError{std::string("damaged entry: ") + what, position, ErrorKind::DamagedEntry};
}

}  // namespace quillory::reader
