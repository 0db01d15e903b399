// A hunspell language of the test's own, found through DICPATH while the object lives: a folder
// holding NAME.aff and NAME.dic, DICPATH set to it and put back as it was at the end.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

#include "support/TemporaryFolder.h"

namespace quillory::search::testing {

class ScratchLanguage {
 public:
  ScratchLanguage(const std::string& name, const std::string& aff, const std::string& dic) {
    folder.WriteFile(name + ".aff", aff);
    folder.WriteFile(name + ".dic", dic);
    if (const char* before = getenv("DICPATH"))
      saved = before;
    setenv("DICPATH", folder.Path("").c_str(), 1);
  }
  ~ScratchLanguage() {
    if (saved)
      setenv("DICPATH", saved->c_str(), 1);
    else
      unsetenv("DICPATH");
  }
  ScratchLanguage(const ScratchLanguage&) = delete;
  ScratchLanguage& operator=(const ScratchLanguage&) = delete;
  // A folder that holds no language, for DICPATH to point at.
  std::string Empty() const { return folder.Path("nowhere").string(); }
  const quillory::testing::TemporaryFolder& Folder() const { return folder; }

 private:
  quillory::testing::TemporaryFolder folder;
  std::optional<std::string> saved;
};

}  // namespace quillory::search::testing
