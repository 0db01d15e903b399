/*
 * Gives callers one shared sink whose Report does nothing; the static is built on first use.
 */
#include "io/ProgressSink.h"

namespace quillory {
namespace {

class IgnoredProgress final : public ProgressSink {
 public:
  void Report(ProgressStep, std::uint64_t, std::uint64_t) override {}
};

}  // namespace

ProgressSink& NoProgress() {
  static IgnoredProgress ignored;
  return ignored;
}

}  // namespace quillory
