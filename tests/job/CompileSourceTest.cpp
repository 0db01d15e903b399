#include "job/CompileSource.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "io/IoFaults.h"
#include "io/RunFailure.h"

namespace quillory {
namespace {

TEST(CompileSource, GivesTheDictionaryOrAnEmptyResult) {
  EXPECT_EQ(CompileSource("T\nD\na\nb\n", 0).size(), 45U);
  EXPECT_TRUE(CompileSource("T\nD\n", 0).empty());
}

TEST(CompileSource, EveryFailedFileOperationThrowsAndLeaksNothing) {
  const std::vector<std::uint8_t> expected = CompileSource("T\nD\ndog\nbarks\ncat\nmews\n", 0);
  for (std::uint64_t call = 1;; ++call) {
    io_faults::FailCall(call, EIO);
    std::vector<std::uint8_t> result;
    bool threw = false;
    try {
      result = CompileSource("T\nD\ndog\nbarks\ncat\nmews\n", 0);
    } catch (const RunFailure&) {
      threw = true;
    }
    const bool fired = io_faults::Fired();
    io_faults::Disarm();
    EXPECT_EQ(threw, fired) << "call " << call;
    if (!fired) {
      EXPECT_EQ(result, expected);
      break;
    }
  }
}

}  // namespace
}  // namespace quillory
