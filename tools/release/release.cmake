# The install rules of a release: the three vendor executables to DIR/bin
# and the manual page fchba(8) to DIR/share/man/man8
# (cmake --install build-release --prefix DIR, after tools/release.sh).
include(GNUInstallDirs)
install(TARGETS fchba-qlogic fchba-emulex fchba-brocade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fchba.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
