// Golden files in Go's way: what users read, kept in tests/data/ and compared byte for byte.
// An input's golden file is rewritten when the test program is given --update
//   quillory_tests --gtest_filter='GoldenFiles.*:Transcripts.*' --update
// and a mismatch writes what the run gave beside it as NAME.got (compare the two with diff or
// cmp) instead of printing bytes. The inputs are found by their ending, never listed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::testing {

// Whether the test program was given --update.
bool UpdatingGoldenFiles();

// tests/data/ under the source tree, or a file in it.
std::filesystem::path DataPath(std::string_view name = "");

// The files in folder whose names end with ending, in name order.
std::vector<std::filesystem::path> FilesEndingWith(const std::filesystem::path& folder,
                                                   std::string_view ending);

// Compares got with the golden file: under --update writes got to it and gives ""; else ""
// when they are the same bytes (an old NAME.got removed), or a message naming both files once
// got is written to NAME.got.
std::string CompareWithGolden(const std::filesystem::path& golden, std::string_view got);

// Splits a transcript's command line into words at spaces; '...' holds spaces (and is the only
// quoting), '' is an empty word.
std::vector<std::string> CommandWords(std::string_view line);

// The lines of a transcript input, without their line ends; blank lines and "#" comments left
// out.
std::vector<std::string> TranscriptLines(const std::filesystem::path& input);

}  // namespace quillory::testing
