#include "io/OutputTarget.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "io/CheckedCall.h"

namespace quillory {
namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int MOST_LINKS_FOLLOWED = 40;

// A relative link's contents name a file in the folder of the link.
std::string ResolveLink(const std::string& linkPath, const std::string& contents) {
  if (contents.starts_with('/')) {
    return contents;
  }
  const std::size_t slash = linkPath.rfind('/');
  return slash == std::string::npos ? contents : linkPath.substr(0, slash + 1) + contents;
}

}  // namespace

std::optional<OutputTarget> FindOutputTarget(const std::string& path) {
  OutputTarget target;
  target.path = path;
  for (int linksFollowed = 0; linksFollowed <= MOST_LINKS_FOLLOWED; ++linksFollowed) {
    const int error = CheckedErrno([&] { return lstat(target.path.c_str(), &target.status) == 0; });
    if (error == ENOENT) {
      target.status = {};
      return target;
    }
    if (error != 0) {
      return std::nullopt;
    }
    if (!S_ISLNK(target.status.st_mode)) {
      target.exists = true;
      return target;
    }
    char contents[PATH_MAX];
    ssize_t length = 0;
    if (CheckedErrno([&] {
          length = readlink(target.path.c_str(), contents, sizeof contents);
          return length >= 0;
        }) != 0 ||
        static_cast<std::size_t>(length) == sizeof contents) {  // cut short: too long a path
      return std::nullopt;
    }
    target.path = ResolveLink(target.path, std::string(contents, static_cast<std::size_t>(length)));
  }
  return std::nullopt;
}

}  // namespace quillory
