#include "sort/EntrySorter.h"

#include <span>
#include <vector>

#include "dictfile/DictionaryFormat.h"
#include "job/RunFailure.h"

namespace quillory {
namespace {

bool HoldsSeparator(const std::string& text) {
  return text.find_first_of(std::string_view("\x00\xFF", 2)) != std::string::npos;
}

}  // namespace

void EntrySorter::ThrowStreamLimit() const {
  throw RunFailure("the entries reach the dictionary format's limit of " +
                   std::to_string(streamLimit) +
                   " bytes (headwords and definitions with two bytes each)");
}

EntrySorter::EntrySorter(LineReader& source, StdioFile& sortedFile, std::int32_t ignoreCase,
                         std::uint64_t streamLimit)
    : source(source),
      output(sortedFile),
      entries(ChooseHeadwordLess(ignoreCase != 0)),
      spacesTaken(ChooseHeadwordLess(ignoreCase != 0)),
      streamLimit(streamLimit) {
  ReadEntries();
  WriteSortedStream();
}

void EntrySorter::ReadEntries() {
  // No line of a kept entry can reach the stream limit, so longer lines are not stored whole.
  const std::size_t longestUsefulLine = streamLimit;
  std::string headword;
  std::string definition;
  while (!source.AtEnd()) {
    const bool headwordWhole = source.ReadLine(headword, longestUsefulLine);
    const bool definitionWhole = source.ReadLine(definition, longestUsefulLine);
    if (headword.empty() || definition.empty()) {
      continue;
    }
    if (!headwordWhole || !definitionWhole) {
      ThrowStreamLimit();
    }
    if (HoldsSeparator(headword) || HoldsSeparator(definition)) {
      continue;
    }
    AddEntry(std::move(headword), std::move(definition));
  }
}

void EntrySorter::AddEntry(std::string headword, std::string definition) {
  auto hint = spacesTaken.find(headword);
  const std::size_t known = hint == spacesTaken.end() ? 0 : hint->second;
  std::string key = headword;
  key.append(known, ' ');
  std::size_t spaces = known;
  while (entries.contains(key)) {
    key.push_back(' ');
    ++spaces;
  }
  streamBytes += key.size() + definition.size() + 2;
  if (streamBytes >= streamLimit) {
    ThrowStreamLimit();
  }
  if (spaces != 0) {
    if (hint == spacesTaken.end()) {
      spacesTaken.emplace(std::move(headword), spaces + 1);
    } else {
      hint->second = spaces + 1;
    }
  }
  entries.emplace(std::move(key), std::move(definition));
}

void EntrySorter::WriteSortedStream() {
  constexpr std::size_t kChunkBytes = 1 << 20;
  std::vector<std::uint8_t> chunk;
  chunk.reserve(kChunkBytes);
  auto append = [&chunk](std::string_view bytes) {
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
  };
  for (const auto& [headword, definition] : entries) {
    append(headword);
    chunk.push_back(ENTRY_SEPARATOR);
    append(definition);
    chunk.push_back(ENTRY_TERMINATOR);
    if (chunk.size() >= kChunkBytes) {
      output.Write(chunk);
      chunk.clear();
    }
  }
  output.Write(chunk);
  output.Flush();
}

}  // namespace quillory
