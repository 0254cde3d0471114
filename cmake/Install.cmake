# Installation: the executable, its data files, and the desktop
# integration (menu entry, icon, AppStream metadata, manual page).
include(GNUInstallDirs)

install(TARGETS zavid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window run, which zavid starts from beside itself.
if(TARGET zavid-window)
  install(TARGETS zavid-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# `quobs`, the name players look for, is the same program.
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/dist")
file(CREATE_LINK zavid "${PROJECT_BINARY_DIR}/dist/quobs" SYMBOLIC)
install(FILES "${PROJECT_BINARY_DIR}/dist/quobs" DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, compressed as Debian wants it, under both names; and the
# package's copyright notice and changelog.
set(quobs_man "${PROJECT_BINARY_DIR}/dist/zavid.6.gz")
set(quobs_changelog "${PROJECT_BINARY_DIR}/dist/changelog.gz")
add_custom_command(OUTPUT "${quobs_man}" "${quobs_changelog}"
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh "${PROJECT_SOURCE_DIR}/dist/zavid.6" "${quobs_man}"
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh "${PROJECT_SOURCE_DIR}/dist/changelog"
    "${quobs_changelog}"
  DEPENDS "${PROJECT_SOURCE_DIR}/dist/zavid.6" "${PROJECT_SOURCE_DIR}/dist/changelog"
  COMMENT "Compressing the manual page and the changelog" VERBATIM)
add_custom_target(quobs_docs ALL DEPENDS "${quobs_man}" "${quobs_changelog}")
file(CREATE_LINK zavid.6.gz "${PROJECT_BINARY_DIR}/dist/quobs.6.gz" SYMBOLIC)
file(CREATE_LINK zavid.6.gz "${PROJECT_BINARY_DIR}/dist/zavid-window.6.gz" SYMBOLIC)
install(FILES "${quobs_man}" "${PROJECT_BINARY_DIR}/dist/quobs.6.gz"
  DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
if(TARGET zavid-window)
  install(FILES "${PROJECT_BINARY_DIR}/dist/zavid-window.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/dist/copyright" "${quobs_changelog}"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The data files made at build time in build/data.
set(quobs_data_files "")
foreach(f ${QUOBS_DATA_FILES})
  list(APPEND quobs_data_files "${PROJECT_BINARY_DIR}/data/${f}")
endforeach()
install(FILES ${quobs_data_files} DESTINATION "${CMAKE_INSTALL_DATADIR}/zavid")

# The desktop entry and its icon only make sense for the windowed game.
if(TARGET quobs_window)
  # The icons are drawn from the game's sprite sheet by a small tool
  # (tools/art-icon).
  set(quobs_icon_sizes 16 32 48 64 128 256)
  set(quobs_icons "")
  foreach(size IN LISTS quobs_icon_sizes)
    list(APPEND quobs_icons "${PROJECT_BINARY_DIR}/dist/icons/${size}/quobs.png")
  endforeach()
  file(GLOB quobs_art CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/data/art/*.txt")
  add_custom_command(OUTPUT ${quobs_icons}
    COMMAND art-icon "${PROJECT_BINARY_DIR}/data" "${PROJECT_BINARY_DIR}/dist/icons" ${quobs_icon_sizes}
    DEPENDS art-icon ${quobs_art}
    COMMENT "Drawing the desktop icons from the sprite sheet")
  add_custom_target(quobs_icon ALL DEPENDS ${quobs_icons})
  add_dependencies(quobs_icon game_data)

  install(FILES "${PROJECT_SOURCE_DIR}/dist/quobs.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  foreach(size IN LISTS quobs_icon_sizes)
    install(FILES "${PROJECT_BINARY_DIR}/dist/icons/${size}/quobs.png"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  install(FILES "${PROJECT_SOURCE_DIR}/dist/io.quobs.quobs.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

  # The screenshots the AppStream data names, made from headless runs of
  # the game and scaled as the window shows them at three times the size
  # (tools/art-screenshot).
  set(quobs_shots "")
  set(shot_run "${PROJECT_BINARY_DIR}/dist/screenshots/run")
  foreach(shot menu:21500 practise:14500)
    string(REPLACE ":" ";" shot "${shot}")
    list(GET shot 0 name)
    list(GET shot 1 until)
    set(out "${PROJECT_BINARY_DIR}/dist/screenshots/${name}.png")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E rm -rf "${shot_run}-${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${shot_run}-${name}"
      COMMAND ${CMAKE_COMMAND} -E copy ${quobs_data_files} "${shot_run}-${name}"
      COMMAND ${CMAKE_COMMAND} -E chdir "${shot_run}-${name}" $<TARGET_FILE:zavid> --headless
        --input "${PROJECT_SOURCE_DIR}/dist/screenshots/${name}.txt" --until-ms ${until}
        --shot "end:${shot_run}-${name}/native.png"
      COMMAND art-screenshot "${shot_run}-${name}/native.png" "${out}"
      DEPENDS zavid art-screenshot game_data "${PROJECT_SOURCE_DIR}/dist/screenshots/${name}.txt"
      COMMENT "Making the ${name} screenshot")
    list(APPEND quobs_shots "${out}")
  endforeach()
  add_custom_target(quobs_screenshots ALL DEPENDS ${quobs_shots})
  install(FILES ${quobs_shots} DESTINATION "${CMAKE_INSTALL_DATADIR}/quobs/screenshots")
endif()
