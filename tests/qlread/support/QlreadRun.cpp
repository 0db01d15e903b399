/*
 * Runs RunQlread with two string streams in place of the console, then returns its status and both
 * texts together.
 */
#include "qlread/support/QlreadRun.h"

#include <sstream>
#include <utility>

#include "qlread/RunQlread.h"

namespace quillory::reader::testing {

using namespace quillory::qlread;

RunResult Qlread(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunQlread(std::move(args), out, err);
  return {status, out.str(), err.str()};
}

}  // namespace quillory::reader::testing
