// What a finished compile tells the person who ran it, after "Done!": what was written, which
// headwords were renamed, which pairs were left out and where, and the sizes of both files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "sort/DroppedPairs.h"

namespace quillory {

struct RunSummary {
  std::uint64_t entries = 0;
  std::uint64_t headwordsMadeUnique = 0;
  DroppedPairs dropped;
  std::string sourcePath;
  std::uint64_t sourceBytes = 0;
  std::string dictionaryPath;
  std::uint64_t dictionaryBytes = 0;
};

// "1 entry", "2 entries": the count and the noun that fits it.
std::string Counted(std::uint64_t count, const char* one, const char* many);

// Lines starting "qlgen: ", each ended by a line end.
void PrintRunSummary(const RunSummary& summary, std::ostream& errors);

// The always-shown warning for a compile that found no usable pair, so that a good dictionary
// replaced by the empty one never goes unseen: how many pairs were dropped, and why.
void PrintEmptyDictionaryWarning(const RunSummary& summary, std::ostream& errors);

// The always-shown warning for a byte 0x1A that ended the input before the file's end.
void PrintEarlyEndWarning(std::uint64_t line, std::uint64_t unreadBytes, bool exact,
                          std::ostream& errors);

}  // namespace quillory
