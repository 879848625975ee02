# fchba_discover_tests(TARGET LABELS label...): every GoogleTest test of
# TARGET becomes a ctest test carrying all the labels given (say e2e and
# root). gtest_discover_tests alone flattens a list of labels into its
# property arguments, so only the first label would stick; instead a file
# that ctest reads after the discovered tests sets the labels on the list
# of their names that the discovery leaves behind.
function(fchba_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS")
  gtest_discover_tests(${target})
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${labels_file}
       "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${arg_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
