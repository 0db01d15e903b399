# What `cmake --install` puts under the prefix: the four programs, their manual pages and shell
# completion, the format document, qlserve's systemd units, and the reader and search
# libraries (two static libraries, or with BUILD_SHARED_LIBS one shared libquillory.so.1) with
# their headers, a CMake package (find_package(Quillory) gives Quillory::reader and
# Quillory::search) and pkg-config files (quillory-reader, quillory-search). Every destination comes from GNUInstallDirs, so a
# prefix of /usr on Debian puts the library in its multiarch folder.

set(QUILLORY_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quillory)

# Each rule names the component, the Debian package, it belongs to (cmake/DebianPackage.cmake):
#   tools        quillory          the four programs, their manual pages and completion, the
#                                  systemd units, docs
#   library      libquillory1      the shared library libquillory.so.1 (BUILD_SHARED_LIBS only)
#   development  libquillory-dev   headers, CMake package, pkg-config files, libquillory.so or
#                                  the static libraries
#   python       python3-quillory  the Python module (src/python, QUILLORY_PYTHON only)
# A plain `cmake --install` installs them all.

target_compile_features(quillory_reader PUBLIC cxx_std_20)
set(QUILLORY_SOVERSION 1)
if(BUILD_SHARED_LIBS)
  # One shared library holds the reader and the search library. ABI policy: the soname's number
  # is the ABI's, not the release's. A release that removes or changes anything the public
  # headers declare (a function, a class's layout, an inline function's behaviour) raises it,
  # and the package's name with it (libquillory1); a release that only adds keeps it, so a
  # program needs the release it was built against or a later one (the shlibs file says >=).
  set_target_properties(quillory_shared PROPERTIES
    OUTPUT_NAME quillory
    EXPORT_NAME quillory
    VERSION ${PROJECT_VERSION}
    SOVERSION ${QUILLORY_SOVERSION}
    # Beside the programs, where the package build's dpkg-shlibdeps is told to look.
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  # Users link Quillory::reader or Quillory::search as from a static build; both are the one
  # library (src/CMakeLists.txt).
  foreach(name reader search)
    set_target_properties(quillory_${name}_interface PROPERTIES EXPORT_NAME ${name})
  endforeach()
  set(QUILLORY_PC_READER_LIBS -lquillory)
  set(QUILLORY_PC_SEARCH_LIBS "")
  set(QUILLORY_PC_SEARCH_PRIVATE "")
  set(quillory_installed quillory_shared quillory_reader_interface quillory_search_interface)

  # A program or module installed outside the loader's own folders finds the library beside it.
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" system_libdir)
  if(system_libdir EQUAL -1)
    file(RELATIVE_PATH bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    set_target_properties(qlread qlserve PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
else()
  set_target_properties(quillory_reader PROPERTIES EXPORT_NAME reader)
  set_target_properties(quillory_search PROPERTIES EXPORT_NAME search)
  set(QUILLORY_PC_READER_LIBS -lquillory_reader)
  set(QUILLORY_PC_SEARCH_LIBS -lquillory_search)
  set(QUILLORY_PC_SEARCH_PRIVATE "Requires.private: libutf8proc re2 hunspell")
  set(quillory_installed quillory_reader quillory_search)
endif()

install(TARGETS qlgen qlread qlimport qlserve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT tools)
install(TARGETS ${quillory_installed} EXPORT QuilloryTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/reader/include/ ${PROJECT_SOURCE_DIR}/src/search/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT QuilloryTargets NAMESPACE Quillory:: DESTINATION ${QUILLORY_CMAKE_PACKAGE_DIR}
        COMPONENT development)
include(${CMAKE_CURRENT_LIST_DIR}/QuilloryPaths.cmake)
include(CMakePackageConfigHelpers)
# Before 1.0 only the same minor version is compatible, as with the soname.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuilloryConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/QuilloryConfig.cmake
              ${PROJECT_BINARY_DIR}/QuilloryConfigVersion.cmake
        DESTINATION ${QUILLORY_CMAKE_PACKAGE_DIR} COMPONENT development)

# The pkg-config files find the prefix from where they lie (${pcfiledir}, LIBDIR/pkgconfig), so
# an installation moved elsewhere, or staged with `cmake --install --prefix`, stays usable. An
# absolute LIBDIR or INCLUDEDIR is written as it is.
file(RELATIVE_PATH QUILLORY_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" QUILLORY_PC_TO_PREFIX "${QUILLORY_PC_TO_PREFIX}")
set(QUILLORY_PC_PREFIX "\${pcfiledir}/${QUILLORY_PC_TO_PREFIX}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QUILLORY_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
quillory_full_path(QUILLORY_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}" "\${prefix}")
quillory_full_path(QUILLORY_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}" "\${prefix}")
foreach(pc quillory-reader quillory-search)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
endforeach()

# The manual pages compressed (gzip -n: no name or time stamp, so a build is reproducible), as
# man reads them and Debian ships them.
foreach(page qlgen qlread qlimport qlserve)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 VERBATIM)
  list(APPEND manual_pages ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(quillory_manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/format.md
              ${PROJECT_SOURCE_DIR}/docs/http.md ${PROJECT_SOURCE_DIR}/docs/deploy.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)

# The shells' completion of the four tools, where bash-completion and Debian's zsh look.
foreach(tool qlgen qlread qlimport qlserve)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/bash/${tool}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/zsh/_${tool}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT tools)
endforeach()

# qlserve's systemd units: the service and its socket (socket activation; see qlserve(1)) and
# the replicas' template (docs/deploy.md). They name the programs under the prefix installed to,
# which `cmake --install --prefix` may change after configuring, so they are written then.
install(CODE "
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -DPREFIX=\${CMAKE_INSTALL_PREFIX}
    -DBINDIR=${CMAKE_INSTALL_BINDIR} -DSYSCONFDIR=${CMAKE_INSTALL_SYSCONFDIR}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src/qlserve -DOUTPUT_DIR=${PROJECT_BINARY_DIR}/units
    -P ${PROJECT_SOURCE_DIR}/cmake/QuilloryUnits.cmake COMMAND_ERROR_IS_FATAL ANY)"
  COMPONENT tools)
install(FILES ${PROJECT_BINARY_DIR}/units/qlserve.service ${PROJECT_BINARY_DIR}/units/qlserve.socket
              ${PROJECT_BINARY_DIR}/units/qlserve@.service
        DESTINATION lib/systemd/system COMPONENT tools)
