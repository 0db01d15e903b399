# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS). CPack calls ldconfig
# from postinst and postrm scripts of a package holding a shared library; Debian refreshes the
# loader's cache with a trigger instead (lintian: maintscript-calls-ldconfig,
# lacks-ldconfig-trigger). This rebuilds libquillory1's package with the trigger in place of
# the two scripts, nothing else changed. CPack's control extras cannot do it: CPack (3.25) writes
# the ldconfig scripts for any library under /usr/lib unless the extras hold a postinst and a
# postrm of their own, and this package needs none (empty ones are lintian's
# maintainer-script-empty). The rebuild takes 0.2 s of a package build.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  if(NOT name MATCHES "^libquillory[0-9]+_")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/trigger-tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
  file(CHMOD "${tree}/DEBIAN/triggers" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
