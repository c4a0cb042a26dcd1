# Desktop integration for `cmake --install`: the menu entry and the icon in the usual places
# (the programs install themselves where they are built).
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/azimbra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/azimbra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/azimbra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
