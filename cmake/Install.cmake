# Installation: the executable, its data, and the desktop integration.
include(GNUInstallDirs)
install(TARGETS zavid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
