# Installation: the executable, its data files, and the desktop
# integration (menu entry, icon, AppStream metadata, manual page).
include(GNUInstallDirs)

install(TARGETS zavid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The data files made at build time in build/data.
install(DIRECTORY "${PROJECT_BINARY_DIR}/data/"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/zavid"
  FILES_MATCHING PATTERN "*.gfx" PATTERN "*.RGB" PATTERN "*.qob"
  PATTERN "CMakeFiles" EXCLUDE)
install(FILES "${PROJECT_SOURCE_DIR}/dist/zavid.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")

# The desktop entry and its icon only make sense for the windowed game.
if(TARGET quobs_sdl)
  # The icon is drawn from the game's sprite sheet by a small tool.
  add_executable(make_icon "${PROJECT_SOURCE_DIR}/dist/make_icon.cpp")
  target_link_libraries(make_icon PRIVATE quobs_sdl quobs_platform)
  set(QUOBS_ICON "${PROJECT_BINARY_DIR}/dist/quobs.png")
  file(GLOB quobs_art CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/data/art/*.txt")
  add_custom_command(OUTPUT "${QUOBS_ICON}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/dist"
    COMMAND make_icon "${PROJECT_BINARY_DIR}/data" "${QUOBS_ICON}"
    DEPENDS make_icon ${quobs_art}
    COMMENT "Drawing the desktop icon from the sprite sheet")
  add_custom_target(quobs_icon ALL DEPENDS "${QUOBS_ICON}")
  add_dependencies(quobs_icon game_data)

  install(FILES "${PROJECT_SOURCE_DIR}/dist/quobs.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${QUOBS_ICON}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps")
  install(FILES "${PROJECT_SOURCE_DIR}/dist/io.quobs.Quobs.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
endif()
