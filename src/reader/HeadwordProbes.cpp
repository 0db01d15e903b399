#include "reader/HeadwordProbes.h"

#include "format/DictionaryFormat.h"
#include "format/HeadwordOrder.h"
#include "reader/ByteSteps.h"

namespace quillory::reader {
namespace {

// The rule of CompareHeadword, symbol by symbol: fault stays NoEnd until the comparison is
// decided or the headword is found unsound.
class KeyComparer {
 public:
  KeyComparer(std::string_view key, bool ignoreCase)
      : key(reinterpret_cast<const unsigned char*>(key.data())),
        keySize(key.size()),
        ignoreCase(ignoreCase) {}

  // False once decided.
  bool operator()(std::uint8_t symbol) {
    if (symbol == ENTRY_SEPARATOR) {
      // The headword ends: equal to the key, or a shorter start of it. Every earlier byte was
      // compared, so none came before an empty headword's 0x00.
      fault = compared == 0 ? EntryFault::EmptyHeadword : EntryFault::None;
      result = {compared == keySize ? 0 : -1, compared == keySize};
      return false;
    }
    if (symbol == ENTRY_TERMINATOR) {
      fault = EntryFault::NoSeparator;
      return false;
    }
    if (compared == keySize) {
      fault = EntryFault::None;
      result = {1, true};  // longer than the key, which it starts with
      return false;
    }
    const unsigned char mine = OrderByte(symbol, ignoreCase);
    const unsigned char theirs = OrderByte(key[compared], ignoreCase);
    if (mine != theirs) {
      fault = EntryFault::None;
      result = {mine < theirs ? -1 : 1, false};
      return false;
    }
    ++compared;
    return true;
  }

  EntryFault fault = EntryFault::NoEnd;
  KeyComparison result;

 private:
  const unsigned char* const key;
  const std::size_t keySize;
  const bool ignoreCase;
  std::size_t compared = 0;  // headword bytes equal to the key's so far
};

// The rule of the headword's start: copies symbols to out up to the 0x00 or maxBytes of them.
class StartCopier {
 public:
  StartCopier(char* out, std::size_t maxBytes) : out(out), maxBytes(maxBytes) {}

  bool operator()(std::uint8_t symbol) {
    if (symbol == ENTRY_TERMINATOR) {
      fault = EntryFault::NoSeparator;
      return false;
    }
    if (symbol == ENTRY_SEPARATOR || start.length == maxBytes) {
      fault = symbol == ENTRY_SEPARATOR && start.length == 0 ? EntryFault::EmptyHeadword
                                                             : EntryFault::None;
      start.complete = symbol == ENTRY_SEPARATOR;
      return false;
    }
    out[start.length++] = static_cast<char>(symbol);
    return true;
  }

  EntryFault fault = EntryFault::NoEnd;
  HeadwordStartBytes start;

 private:
  char* const out;
  const std::size_t maxBytes;
};

}  // namespace

Result<std::size_t> DecodeHeadword(const DecodeTable& table, const FileSource& source,
                                   EntrySpan span, std::string& out) {
  out.clear();
  const char* const steps = table.Bytes();
  // Plain steps are copied whole into a buffer on the stack, which is appended to out when
  // full and at the 0x00; steps that hold a 0x00 or the end go through StartCopier.
  constexpr std::size_t BUFFER_BYTES = 256;
  char buffer[BUFFER_BYTES];
  std::size_t fill = 0;
  std::uint32_t row = DecodeTable::ROOT_ROW;
  EntryFault fault = EntryFault::NoEnd;
  auto consume = [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
    const std::uint8_t* in = bytes.data();
    const std::uint8_t* const end = in + bytes.size();
    while (in != end) {
      const PlainProgress plain = PlainSteps(steps, in, static_cast<std::size_t>(end - in),
                                             buffer + fill, BUFFER_BYTES - fill, row);
      fill += plain.produced;
      in += plain.consumed;
      row = plain.row;
      if (fill + BYTE_STEP_BYTES > BUFFER_BYTES) {
        out.append(buffer, fill);
        fill = 0;
        continue;
      }
      if (in == end) {
        break;
      }
      // A step with a 0x00 or the end: its symbols one by one, at most 8 into the room left.
      StartCopier copier(buffer + fill, BUFFER_BYTES - fill);
      if (!StepSymbols(steps, row, in, in + 1, copier)) {
        fill += copier.start.length;
        out.append(buffer, fill);
        fault = copier.fault == EntryFault::EmptyHeadword && !out.empty() ? EntryFault::None
                                                                          : copier.fault;
        return false;
      }
      fill += copier.start.length;
      ++in;
    }
    return true;
  };
  auto read = ForEachPiece(source, span, FIRST_HEADWORD_READ, consume);
  if (!read.Ok()) {
    return read.Error();
  }
  if (fault != EntryFault::None) {
    return EntryError(fault, span);
  }
  return out.size();
}

Result<KeyComparison> CompareHeadword(const DecodeTable& table, const FileSource& source,
                                      EntrySpan span, std::string_view key, bool ignoreCase) {
  const char* const steps = table.Bytes();
  std::uint32_t row = DecodeTable::ROOT_ROW;
  KeyComparer comparer(key, ignoreCase);
  auto consume = [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
    return StepSymbols(steps, row, bytes.data(), bytes.data() + bytes.size(), comparer);
  };
  auto read = ForEachPiece(source, span, FIRST_HEADWORD_READ, consume);
  if (!read.Ok()) {
    return read.Error();
  }
  if (comparer.fault != EntryFault::None) {
    return EntryError(comparer.fault, span);
  }
  return comparer.result;
}

EntryFault CompareHeadwordBytes(const DecodeTable& table, const std::uint8_t* begin,
                                const std::uint8_t* end, std::string_view key, bool ignoreCase,
                                KeyComparison& result) {
  std::uint32_t row = DecodeTable::ROOT_ROW;
  KeyComparer comparer(key, ignoreCase);
  StepSymbols(table.Bytes(), row, begin, end, comparer);
  result = comparer.result;
  return comparer.fault;
}

EntryFault DecodeHeadwordStart(const DecodeTable& table, const std::uint8_t* begin,
                               const std::uint8_t* end, std::size_t maxBytes, char* out,
                               HeadwordStartBytes& start) {
  std::uint32_t row = DecodeTable::ROOT_ROW;
  StartCopier copier(out, maxBytes);
  StepSymbols(table.Bytes(), row, begin, end, copier);
  start = copier.start;
  return copier.fault;
}

}  // namespace quillory::reader
