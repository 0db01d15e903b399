# `cpack -G DEB` in a build folder (the `package` preset, which also configures with
# -DCMAKE_INSTALL_PREFIX=/usr, -DBUILD_SHARED_LIBS=ON, -DQUILLORY_PYTHON=ON and Debian's
# hardening flags) makes one Debian package of each install component (cmake/QuilloryInstall.cmake):
#   quillory          qlgen, qlread, qlimport, qlserve, their manual pages, the systemd units
#   libquillory1      libquillory.so.1, the reader and search libraries, with shlibs and triggers
#   libquillory-dev   headers, CMake package, pkg-config files, the libquillory.so link
#   python3-quillory  the Python module quillory and its type stubs
# Each package's /usr/share/doc/<package>/ holds the machine-readable copyright file and the
# Debian changelog (cmake/debian/), compressed, as lintian asks.

set(QUILLORY_PACKAGE_MAINTAINER "Quillory maintainers <maintainers@quillory.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")
# The Debian revision: the packages' version is <project version>-<revision>.
set(QUILLORY_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the packages")
set(QUILLORY_DEBIAN_VERSION ${PROJECT_VERSION}-${QUILLORY_DEBIAN_REVISION})

set(debian_components tools library development)
if(QUILLORY_PYTHON)
  list(APPEND debian_components python)
endif()

set(tools_package quillory)
# The library's package is named after its soname (cmake/QuilloryInstall.cmake).
set(library_package libquillory${QUILLORY_SOVERSION})
set(development_package libquillory-dev)
set(python_package python3-quillory)
# Only a package build (shared, under /usr) puts the Debian files in each package's doc folder;
# a plain install has the README and format document alone.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND BUILD_SHARED_LIBS)
  # The changelog's newest entry must be this version, or the packages would say one version in
  # their control files and another in their changelogs: a release adds its entry.
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^quillory \\(${QUILLORY_DEBIAN_VERSION}\\) ")
    message(WARNING "cmake/debian/changelog begins \"${newest}\", not an entry for "
                    "${QUILLORY_DEBIAN_VERSION}: add one before packaging this version")
  endif()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
            > ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
  add_custom_target(quillory_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
  foreach(component IN LISTS debian_components)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
                  ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${${component}_package}
            COMPONENT ${component})
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VENDOR Quillory)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUILLORY_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${debian_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUILLORY_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLORY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds libquillory.so.1 in the build, not yet installed; each package that
# links it depends on the libquillory1 of the same build, said below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(same_library "${library_package} (= ${QUILLORY_DEBIAN_VERSION})")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${tools_package})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION text)
# qlread's prompt links libedit (dpkg-shlibdeps finds its version too).
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${same_library}, libedit2")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION [[compiler, reader and server of compact dictionary files
qlgen compiles a plain-text dictionary source (a title line, a description
line, then headword and definition lines in turn) into one binary dictionary
file: entries sorted by headword, each entry coded by itself under one
Huffman code tree, and an index that finds any entry at once.
.
qlread looks words up in such files, forgiving case, accents and spelling,
lists and searches them, dumps them as source, tab-separated text or JSON
lines, and verifies them. qlimport turns StarDict, dictd and tab-separated
dictionaries into sources. qlserve serves dictionaries over the DICT protocol
(RFC 2229); a systemd socket unit starts it on the first connection.]])

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${library_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# Lookups find base forms of inflected words with the hunspell dictionaries installed (the
# library depends on libhunspell through shlibdeps) and WordNet's lists of irregular forms;
# without them that step is skipped.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary, wordnet-base")
# A shlibs file for the programs built against the library (ABI policy:
# cmake/QuilloryInstall.cmake): a program needs this release or a later one of the same soname.
# Only libquillory1 holds a library with a soname, so only it gets one. The trigger that
# refreshes the loader's cache is put in after CPack (cmake/debian/LdconfigTrigger.cmake).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/LdconfigTrigger.cmake)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION [[reader and search library for compact dictionary files
The library opens dictionary files compiled by qlgen and answers lookups,
prefix listings, iteration and verification without decoding more than each
answer needs, reporting damage with its byte position. Its search part
forgives case, accents and spelling in lookups, matches by strategy
(prefix, suffix, substring, regular expression, edit distance, soundex) and
searches definitions.
.
This package holds the shared library libquillory.so.1.]])

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${development_package})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${same_library}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION [[development files of the Quillory dictionary library
The library opens dictionary files compiled by qlgen and answers lookups,
prefix listings, iteration and verification; its search part forgives case,
accents and spelling.
.
This package holds the C++20 headers <quillory/reader.h> and
<quillory/search.h>, a CMake package (find_package(Quillory) gives
Quillory::reader and Quillory::search) and pkg-config files
(quillory-reader, quillory-search).]])

if(QUILLORY_PYTHON)
  string(REPLACE "." ";" python_release "${QUILLORY_PYTHON_VERSION}")
  list(GET python_release 1 python_minor)
  math(EXPR python_next "${python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${python_package})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one Python release, as Debian's own extension modules are.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${QUILLORY_PYTHON_VERSION}~), python3 (<< 3.${python_next}), ${same_library}")
  # Byte-compiled on installation, the compiled files removed before removal.
  foreach(script postinst prerm)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/python3-quillory.${script}
                   ${PROJECT_BINARY_DIR}/debian/python/${script} COPYONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/python/${script})
  endforeach()
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION [[Python module for compact dictionary files
The module quillory reads dictionary files compiled by qlgen like a mapping
from headword to definitions, and offers the search library's lookups that
forgive case, accents and spelling, match strategies and definition search.
Calls release the interpreter lock, so threads read one dictionary at once.
.
This package holds the module for Python 3 and its type stubs.]])
endif()

# A source package, should anyone make one, leaves out build folders and the repository.
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "\\\\.dql$")

include(CPack)
