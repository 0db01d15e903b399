# find_package(Quillory) gives the imported targets Quillory::reader (the reader library, header
# <quillory/reader.h>) and Quillory::search (the search library, header <quillory/search.h>, which
# links the reader, utf8proc and RE2), to be compiled as C++20 or later.
include("${CMAKE_CURRENT_LIST_DIR}/QuilloryTargets.cmake")
