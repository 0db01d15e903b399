// A refusal of the operating system carries its errno, so that a caller (the Python module's
// FileNotFoundError, PermissionError, ...) can tell the reasons apart without reading messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "reader/support/PlainModel.h"
#include "reader/support/TempFile.h"
#include "reader/support/TestDictionary.h"
#include "support/TemporaryFolder.h"
#include "sysfile/FaultSeam.h"

namespace quillory {
namespace {

reader::testing::Bytes TwoWords() {
  reader::testing::DictionaryPlan plan;
  plan.entries = reader::testing::CompilerOrder({{"bank", "river"}, {"cat", "meow"}}, false);
  return reader::testing::BuildDictionary(plan);
}

TEST(SystemErrorNumber, ARealRefusalCarriesTheSystemsReason) {
  const testing::TemporaryFolder folder;
  struct Case {
    std::string path;
    int errorNumber;
  };
  const Case cases[] = {
      {folder.Path("missing.dql").string(), ENOENT},
      {folder.Path("missing-folder/x.dql").string(), ENOENT},
      {folder.Path(".").string(), EISDIR},  // opened, then refused by the first read
  };
  for (const Case& c : cases) {
    auto opened = Dictionary::Open(c.path);
    ASSERT_FALSE(opened.Ok()) << c.path;
    EXPECT_EQ(opened.Error().kind, ErrorKind::System) << c.path;
    EXPECT_EQ(opened.Error().errorNumber, c.errorNumber) << opened.Error().Describe();
    EXPECT_NE(opened.Error().message.find(std::strerror(c.errorNumber)), std::string::npos)
        << opened.Error().Describe();
  }
}

// Each file operation failed in turn, with several reasons: the one delivered is the one reported.
TEST(SystemErrorNumber, EachFailedOperationReportsTheErrnoItFailedWith) {
  const reader::testing::TempFile file(TwoWords());
  for (const FileAccess access : {FileAccess::Map, FileAccess::Pread}) {
    for (const int reason : {EIO, EACCES, ENOMEM}) {
      int errorsSeen = 0;
      for (std::uint64_t call = 1;; ++call) {
        faults::ReaderFileCalls().FailCall(call, reason);
        Status failed;
        auto opened = Dictionary::Open(file.Path(), access);
        if (!opened.Ok()) {
          failed = opened.Error();
        } else if (auto entry = opened.Value().ReadEntry(1); !entry.Ok()) {
          failed = entry.Error();
        }
        const bool fired = faults::ReaderFileCalls().Fired();
        faults::ReaderFileCalls().Disarm();
        if (!fired)
          break;
        if (failed.Ok())
          continue;  // advice the system may ignore
        ++errorsSeen;
        const ReadError& error = failed.Error();
        EXPECT_EQ(error.kind, ErrorKind::System) << "call " << call << ": " << error.Describe();
        EXPECT_EQ(error.errorNumber, reason) << "call " << call << ": " << error.Describe();
      }
      EXPECT_GE(errorsSeen, 2) << "open and fstat at least fail";
    }
  }
}

// Damage is no system error: its kind says so and it carries no errno.
TEST(SystemErrorNumber, DamageCarriesNone) {
  reader::testing::Bytes bytes = TwoWords();
  bytes.resize(bytes.size() / 2);
  const reader::testing::TempFile file(bytes);
  auto opened = Dictionary::Open(file.Path());
  ASSERT_FALSE(opened.Ok());
  EXPECT_NE(opened.Error().kind, ErrorKind::System);
  EXPECT_EQ(opened.Error().errorNumber, 0);
}

}  // namespace
}  // namespace quillory
