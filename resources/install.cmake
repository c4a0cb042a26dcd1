# Desktop integration for `cmake --install` and the package: the menu entry, the scalable icon
# and its PNG sizes rendered from it at build time (Qt SVG), in the usual places.
include(GNUInstallDirs)
set(_icon_svg ${PROJECT_SOURCE_DIR}/resources/images/azimbra.svg)
install(FILES ${PROJECT_SOURCE_DIR}/resources/azimbra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Sanitizer builds are for tests and are never installed: they skip the build-time rendering.
find_package(Qt6 QUIET COMPONENTS Gui Svg)
if(NOT TARGET Qt6::Svg)
  message(WARNING "Qt SVG (qt6-svg-dev) not found: the PNG icons are not built or installed")
elseif(NOT AZIMBRA_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_executable(azimbra_render_icon ${PROJECT_SOURCE_DIR}/resources/RenderIcon.cpp)
  target_link_libraries(azimbra_render_icon PRIVATE Qt6::Gui Qt6::Svg)
  azimbra_target_setup(azimbra_render_icon)

  set(_icon_sizes 16 22 24 32 48 64 128 256)
  set(_icon_dir ${PROJECT_BINARY_DIR}/icons)
  set(_icon_pngs)
  foreach(_size ${_icon_sizes})
    list(APPEND _icon_pngs ${_icon_dir}/${_size}x${_size}/apps/azimbra.png)
  endforeach()
  add_custom_command(OUTPUT ${_icon_pngs}
      COMMAND azimbra_render_icon ${_icon_svg} ${_icon_dir} ${_icon_sizes}
      DEPENDS azimbra_render_icon ${_icon_svg}
      COMMENT "Rendering the icon's PNG sizes"
      VERBATIM)
  add_custom_target(azimbra_icons ALL DEPENDS ${_icon_pngs})
  foreach(_size ${_icon_sizes})
    install(FILES ${_icon_dir}/${_size}x${_size}/apps/azimbra.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
  endforeach()
endif()
