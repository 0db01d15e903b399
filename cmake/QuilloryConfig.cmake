# find_package(Quillory) gives the imported targets Quillory::reader (the reader library, header
# <quillory/reader.h>) and Quillory::search (the search library, header <quillory/search.h>, which
# links the reader, utf8proc, RE2 and hunspell), to be compiled as C++20 or later. From a shared
# build (Debian's libquillory-dev) both are the one library Quillory::quillory, libquillory.so.1.
# The search library's definition search and scans run threads.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/QuilloryTargets.cmake")
