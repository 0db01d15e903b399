# Writes qlserve's systemd units for an installation under PREFIX: the sandbox (sandbox.conf)
# put into each, and the programs' and configuration's paths made from PREFIX, so that an
# installation under /usr/local names /usr/local/bin/qlserve. Run as a script, when installing
# (cmake/QuilloryInstall.cmake) or by the units' test:
#   cmake -DPREFIX=/usr -DBINDIR=bin -DSYSCONFDIR=etc -DSOURCE_DIR=src/qlserve -DOUTPUT_DIR=out
#         -P cmake/QuilloryUnits.cmake
# BINDIR and SYSCONFDIR may be absolute; a relative SYSCONFDIR is /etc under the prefix /usr,
# as GNUInstallDirs has it.
foreach(variable PREFIX BINDIR SYSCONFDIR SOURCE_DIR OUTPUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "QuilloryUnits.cmake needs -D${variable}=...")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/QuilloryPaths.cmake)
quillory_full_path(QUILLORY_UNIT_BINDIR "${BINDIR}" "${PREFIX}")
if(PREFIX STREQUAL "/usr")
  quillory_full_path(QUILLORY_UNIT_SYSCONFDIR "${SYSCONFDIR}" "")
else()
  quillory_full_path(QUILLORY_UNIT_SYSCONFDIR "${SYSCONFDIR}" "${PREFIX}")
endif()

# The sandbox's settings without its comment.
file(STRINGS "${SOURCE_DIR}/sandbox.conf" sandbox REGEX "^[^#]")
list(JOIN sandbox "\n" QUILLORY_UNIT_SANDBOX)
string(APPEND QUILLORY_UNIT_SANDBOX "\n")
foreach(unit qlserve.service qlserve@.service)
  configure_file("${SOURCE_DIR}/${unit}.in" "${OUTPUT_DIR}/${unit}" @ONLY)
endforeach()
configure_file("${SOURCE_DIR}/qlserve.socket" "${OUTPUT_DIR}/qlserve.socket" COPYONLY)
