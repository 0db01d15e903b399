# What `cmake --install` puts under the prefix: the two tools, their manual pages, the format
# document, and the reader and search libraries with their headers, a CMake package
# (find_package(Quillory) gives Quillory::reader and Quillory::search) and pkg-config files
# (quillory-reader, quillory-search). Every destination comes from
# GNUInstallDirs, so a prefix of /usr on Debian puts the library in its multiarch folder.

set(QUILLORY_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quillory)

# The reader library. Its soname carries the minor version too: before 1.0 a minor release may
# change the interface, and programs built against 0.5 must not load 0.6 unawares.
set_target_properties(quillory_reader PROPERTIES
  EXPORT_NAME reader
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
target_compile_features(quillory_reader PUBLIC cxx_std_20)
set_target_properties(quillory_search PROPERTIES
  EXPORT_NAME search
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

# A tool installed outside the loader's own folders finds a shared reader beside it.
if(BUILD_SHARED_LIBS)
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" system_libdir)
  if(system_libdir EQUAL -1)
    file(RELATIVE_PATH bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    set_target_properties(qlread qlserve PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
endif()

install(TARGETS qlgen qlread qlimport qlserve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quillory_reader quillory_search EXPORT QuilloryTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/reader/include/ ${PROJECT_SOURCE_DIR}/src/search/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT QuilloryTargets NAMESPACE Quillory:: DESTINATION ${QUILLORY_CMAKE_PACKAGE_DIR})
include(CMakePackageConfigHelpers)
# Before 1.0 only the same minor version is compatible, as with the soname.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuilloryConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/QuilloryConfig.cmake
              ${PROJECT_BINARY_DIR}/QuilloryConfigVersion.cmake
        DESTINATION ${QUILLORY_CMAKE_PACKAGE_DIR})

# The pkg-config file names the prefix the files are installed under, which `cmake --install
# --prefix` may change after configuring: everything else is filled in now, the prefix when
# installing.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QUILLORY_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(QUILLORY_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QUILLORY_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(QUILLORY_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(QUILLORY_PC_PREFIX "@QUILLORY_PC_PREFIX@")  # left for the second pass, when installing
foreach(pc quillory-reader quillory-search)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc.in @ONLY)
  install(CODE "
    set(QUILLORY_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/${pc}.pc.in\"
                   \"${PROJECT_BINARY_DIR}/${pc}.pc\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/man/qlgen.1 ${PROJECT_SOURCE_DIR}/man/qlread.1
              ${PROJECT_SOURCE_DIR}/man/qlimport.1
              ${PROJECT_SOURCE_DIR}/man/qlserve.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/format.md
              ${PROJECT_SOURCE_DIR}/docs/http.md ${PROJECT_SOURCE_DIR}/docs/deploy.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# qlserve's systemd service and socket (socket activation; see qlserve(1)).
install(FILES ${PROJECT_BINARY_DIR}/qlserve.service ${PROJECT_SOURCE_DIR}/src/qlserve/qlserve.socket
        DESTINATION lib/systemd/system)
