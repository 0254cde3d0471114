# Installation: the executable, its data files, and the desktop
# integration (menu entry, icon, AppStream metadata, manual page).
include(GNUInstallDirs)

install(TARGETS zavid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# `quobs`, the name players look for, is the same program.
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/dist")
file(CREATE_LINK zavid "${PROJECT_BINARY_DIR}/dist/quobs" SYMBOLIC)
install(FILES "${PROJECT_BINARY_DIR}/dist/quobs" DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${PROJECT_SOURCE_DIR}/dist/quobs.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
# The data files made at build time in build/data.
install(DIRECTORY "${PROJECT_BINARY_DIR}/data/"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/zavid"
  FILES_MATCHING PATTERN "*.gfx" PATTERN "*.RGB" PATTERN "*.qob"
  PATTERN "CMakeFiles" EXCLUDE)
install(FILES "${PROJECT_SOURCE_DIR}/dist/zavid.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")

# The desktop entry and its icon only make sense for the windowed game.
if(TARGET quobs_sdl)
  # The icons are drawn from the game's sprite sheet by a small tool.
  add_executable(make_icon "${PROJECT_SOURCE_DIR}/dist/make_icon.cpp")
  target_link_libraries(make_icon PRIVATE quobs_app)
  set(quobs_icon_sizes 16 32 48 64 128 256)
  set(quobs_icons "")
  foreach(size IN LISTS quobs_icon_sizes)
    list(APPEND quobs_icons "${PROJECT_BINARY_DIR}/dist/icons/${size}/quobs.png")
  endforeach()
  file(GLOB quobs_art CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/data/art/*.txt")
  add_custom_command(OUTPUT ${quobs_icons}
    COMMAND make_icon "${PROJECT_BINARY_DIR}/data" "${PROJECT_BINARY_DIR}/dist/icons" ${quobs_icon_sizes}
    DEPENDS make_icon ${quobs_art}
    COMMENT "Drawing the desktop icons from the sprite sheet")
  add_custom_target(quobs_icon ALL DEPENDS ${quobs_icons})
  add_dependencies(quobs_icon game_data)

  install(FILES "${PROJECT_SOURCE_DIR}/dist/quobs.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  foreach(size IN LISTS quobs_icon_sizes)
    install(FILES "${PROJECT_BINARY_DIR}/dist/icons/${size}/quobs.png"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  install(FILES "${PROJECT_SOURCE_DIR}/dist/io.quobs.Quobs.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
endif()
