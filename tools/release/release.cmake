# The install rules of a release: the three vendor executables and the
# package verifier fchba-verify to DIR/bin and the manual page fchba(8) to
# DIR/share/man/man8 (cmake --install build-release --prefix DIR, after
# tools/release.sh).
include(GNUInstallDirs)
install(TARGETS fchba-qlogic fchba-emulex fchba-brocade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/fchba-verify DESTINATION ${CMAKE_INSTALL_BINDIR})
# The verifier beside the executables of every build tree too (bin/), kept
# up to date with its source.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/fchba-verify
                   COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/fchba-verify ${CMAKE_BINARY_DIR}/bin/fchba-verify
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fchba-verify)
add_custom_target(fchba-verify ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/fchba-verify)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fchba.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

# The release tree's own test: what it ships passes the audit, stripped and
# with its debug information beside it (ctest --preset release).
if(FCHBA_SPLIT_DEBUG)
  add_test(NAME release.shipped
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/audit.sh --shipped $<TARGET_FILE:fchba-qlogic>
                   $<TARGET_FILE:fchba-emulex> $<TARGET_FILE:fchba-brocade>)
  set_tests_properties(release.shipped PROPERTIES LABELS release)
endif()
