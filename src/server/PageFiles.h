// The lookup page's files (src/server/page/), built into the program so that nothing is
// installed beside it: each with the URL path it is served at and its media type.
#pragma once

#include <span>
#include <string_view>

namespace quillory::server {

struct PageFile {
  std::string_view path;  // "/", "/page.js", ...
  std::string_view type;  // the Content-Type
  std::string_view bytes;
};

// Every file, in a fixed order; the bytes live as long as the program.
std::span<const PageFile> PageFiles();

}  // namespace quillory::server
