# Release build (-DFCHBA_SPLIT_DEBUG=ON, the release preset): right after a
# shipped executable is linked, its debug information moves to NAME.debug
# beside it, and the executable, stripped, keeps a debug link to that file
# (a debugger finds it there). Every link does this, so what ships is never
# left unstripped; tools/release/audit.sh --shipped checks it.
option(FCHBA_SPLIT_DEBUG "Split the debug information of shipped executables into NAME.debug" OFF)

function(fchba_split_debug target)
  if(NOT FCHBA_SPLIT_DEBUG)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
