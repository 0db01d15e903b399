// The dictionaries kept in tests/data/ as a server's databases, named by their files and in
// file-name order: the fixtures of the in-process DICT and HTTP tests.
#pragma once

#include <vector>

#include "server/Databases.h"
#include "support/GoldenFile.h"

namespace quillory::server::testing {

inline std::vector<DatabaseSource> DataDatabases() {
  std::vector<DatabaseSource> sources;
  for (const auto& path : quillory::testing::FilesEndingWith(quillory::testing::DataPath(), ".dql"))
    sources.push_back({DatabaseNameOf(path.string()), path.string()});
  return sources;
}

}  // namespace quillory::server::testing
