# find_package(Quillory) gives the imported target Quillory::reader: the reader library with its
# header <quillory/reader.h>, to be compiled as C++20 or later.
include("${CMAKE_CURRENT_LIST_DIR}/QuilloryTargets.cmake")
