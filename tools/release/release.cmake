# The install rules of a release: the three vendor executables to DIR/bin
# and the manual page fchba(8) to DIR/share/man/man8
# (cmake --install build-release --prefix DIR, after tools/release.sh).
include(GNUInstallDirs)
install(TARGETS fchba-qlogic fchba-emulex fchba-brocade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fchba.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

# The release tree's own test: what it ships passes the audit, stripped and
# with its debug information beside it (ctest --preset release).
if(FCHBA_SPLIT_DEBUG)
  add_test(NAME release.shipped
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/audit.sh --shipped $<TARGET_FILE:fchba-qlogic>
                   $<TARGET_FILE:fchba-emulex> $<TARGET_FILE:fchba-brocade>)
  set_tests_properties(release.shipped PROPERTIES LABELS release)
endif()
