# The portable core: the texts, the operating-system layer without the XML files, the serial
# port, the instrument link, the calibration and the simulator, with their unit and link tests.
# Neither Qt nor TinyXML; on Windows this is what the MinGW-w64 cross build makes and wine runs.
add_subdirectory(resources)
foreach(_dir text platform serial link calibration)
  add_subdirectory(src/${_dir})
endforeach()
add_subdirectory(sim)
if(AZIMBRA_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    # A cross build has no GoogleTest of its own: Debian's googletest package ships the sources.
    set(AZIMBRA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${AZIMBRA_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
    # Its own build names the targets GTest::gtest, GTest::gtest_main and GTest::gmock.
  endif()
  set(AZIMBRA_CORE_TESTS text platform serial link calibration kobsim)
  add_subdirectory(tests)
endif()
