// What a test does when something it needs is missing: a peer program (dict, dictd), a
// package's files (dict-jargon), the programs of this build (QUILLORY_BIN_DIR, set by ctest).
// On a developer's machine the test is skipped, saying what to install; under CI=true it fails,
// so that a missing install step cannot pass unseen. The one place that decides.
#pragma once

#include <cstdlib>
#include <string_view>

namespace quillory::testing {

// Whether a missing prerequisite fails its test: the environment has CI=true.
inline bool MissingPrerequisiteFails() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace quillory::testing

// Ends the test when present is false: skipped, or failed under CI=true, the message saying
// what is missing. Used in a TEST body or a fixture's SetUp (a failed SetUp runs no body).
#define QUILLORY_REQUIRE(present, missing)                    \
  do {                                                        \
    if (!(present)) {                                         \
      if (::quillory::testing::MissingPrerequisiteFails())    \
        GTEST_FAIL() << "missing under CI=true: " << missing; \
      else                                                    \
        GTEST_SKIP() << missing;                              \
    }                                                         \
  } while (false)
