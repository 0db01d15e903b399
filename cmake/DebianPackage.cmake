# `cpack -G DEB` in a build folder makes one Debian package of everything `cmake --install`
# puts: both tools, their manual pages, the format document, and the reader library with its
# development files. Configure with -DCMAKE_INSTALL_PREFIX=/usr so that GNUInstallDirs chooses
# the multiarch library folder, and with -DBUILD_SHARED_LIBS=ON to ship the reader as a shared
# library (the `package` preset does both).

set(QUILLORY_PACKAGE_MAINTAINER "Quillory maintainers <maintainers@quillory.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VENDOR Quillory)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler and reader for compact Huffman-coded dictionary files")
set(CPACK_PACKAGE_CONTACT "${QUILLORY_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLORY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the first line of the package description; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
qlgen compiles a plain-text dictionary source (a title line, a description
line, then headword and definition lines in turn) into one binary dictionary
file: entries sorted by headword, every headword unique, each entry coded by
itself under one Huffman code tree, and an index that finds any entry at once.

qlread looks words up in such files, lists headwords by prefix, dumps a whole
dictionary as source, tab-separated text or JSON lines, and verifies a file.

The package also holds the reader library that qlread is built on, with its
C++20 header, a CMake package (Quillory::reader) and a pkg-config file
(quillory-reader), and a description of the file format.]])
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(BUILD_SHARED_LIBS)
  # The package holds a shared library: a shlibs file for the programs built against it, and
  # the loader's cache refreshed when it is installed or removed.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_LIBDIR})
endif()

# A source package, should anyone make one, leaves out build folders and the repository.
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "\\\\.dql$")

include(CPack)
