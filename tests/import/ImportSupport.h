// What the import tests share besides qlimport run in-process (support/ToolRuns.h): shell
// commands for the peers that make the test dictionaries (stardict-tools' tabfile, dictzip), a
// .dql read back, and the model of the escape convention.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/ToolRuns.h"

namespace quillory::testing {

// Runs `command` with /bin/sh; true when it exits with 0. Its output is kept out of the
// test's.
bool Shell(const std::string& command);
// Replaces the file at `path` with `bytes`.
void Overwrite(const std::string& path, const std::string& bytes);
// Sets bytes [from, from + count) of the file at `path` to 0xFF.
void DamageBytes(const std::string& path, std::size_t from, std::size_t count);
// Quotes a path for the shell.
std::string Quoted(const std::string& text);
// A number as a dictd index writes it: base 64, A-Z a-z 0-9 + /, most significant digit first;
// and the number such digits write.
std::string DictdNumber(std::uint64_t value);
std::uint64_t DictdValue(const std::string& digits);

inline const char* const TABFILE = "/usr/lib/stardict-tools/tabfile";

struct ReadBack {
  std::string title;
  std::string description;
  std::uint32_t flags = 0;
  std::vector<std::pair<std::string, std::string>> entries;  // in index order, as stored
};
// The dictionary at `path`, verified whole; fails the test when it does not open or verify.
ReadBack ReadDictionary(const std::string& path);

// The text a reader shows for stored text: `\n`, `\t`, `\\` resolved, other bytes as they are.
std::string Rendered(const std::string& stored);

}  // namespace quillory::testing
