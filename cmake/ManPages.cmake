# Manual pages of the programs, made at build time by help2man from their own --help and
# --version (so the page cannot drift from the program), with the sections that --help leaves out
# taken from resources/man/<program>.h2m. Installed gzipped as Debian wants them.
# Skipped where the programs cannot run here (cross builds) and in sanitizer builds.
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip)
if(NOT UNIX OR APPLE OR CMAKE_CROSSCOMPILING OR AZIMBRA_SANITIZE)
  return()
endif()
if(NOT HELP2MAN_EXECUTABLE OR NOT GZIP_EXECUTABLE)
  message(WARNING "help2man or gzip not found: the manual pages are not built or installed")
  return()
endif()

include(GNUInstallDirs)
set(_man_pages)
# <target> "<one-line description for the NAME section>"
foreach(_entry
    "azimbra|calibrate the magnetic compass of a water-current profiler's KOB sensor module"
    "kobsim|simulated instrument with a KOB sensor module on a pseudo-terminal"
    "azimbra-replay|re-run the calibration fit of a recorded diagnostic stream")
  string(REPLACE "|" ";" _entry "${_entry}")
  list(GET _entry 0 _program)
  list(GET _entry 1 _name)
  if(NOT TARGET ${_program})
    continue()
  endif()
  set(_include ${PROJECT_SOURCE_DIR}/resources/man/${_program}.h2m)
  set(_page ${PROJECT_BINARY_DIR}/man/${_program}.1)
  add_custom_command(OUTPUT ${_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${HELP2MAN_EXECUTABLE} --no-info --section=1 --name=${_name}
              --include=${_include} --output=${_page} $<TARGET_FILE:${_program}>
      COMMAND ${GZIP_EXECUTABLE} -9nf ${_page}
      DEPENDS ${_program} ${_include}
      COMMENT "Writing the manual page of ${_program}"
      VERBATIM)
  list(APPEND _man_pages ${_page}.gz)
  install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(azimbra_man_pages ALL DEPENDS ${_man_pages})
