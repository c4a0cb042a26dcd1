# The Debian package: `cpack -G DEB` in a build folder makes azimbra_<version>_<arch>.deb with the
# three programs, the menu entry, the icons and the manual pages. The shared-library dependencies
# are computed from the binaries (dpkg-shlibdeps); what the binaries load at run time without
# linking it (Qt's platform plugins) is named here.
set(AZIMBRA_PACKAGE_MAINTAINER "Azimbra developers <azimbra@invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME azimbra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${AZIMBRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "compass calibration for the KOB sensor module of water-current profilers")
set(CPACK_PACKAGE_DESCRIPTION
    "Azimbra calibrates the magnetic compass of the KOB sensor module inside water-current
profilers. The operator turns the instrument through all headings while Azimbra polls the
module over a serial port and shows which orientations still lack good data; it then fits a
soft-iron matrix and a hard-iron offset, verifies the fit on fresh samples, reports the heading
error that remains and stores the new calibration in the instrument.
.
The package also holds kobsim, a simulated instrument on a pseudo-terminal, and
azimbra-replay, which re-runs the fit of a recorded diagnostic stream.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its window-system plugins at run time; no binary links them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The texts come in nine languages: a CJK font for Chinese and Japanese, DejaVu for the
# Latin and Cyrillic ones.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
