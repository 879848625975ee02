# Portable build (-DFCHBA_PORTABLE=ON): executables that start on glibc 2.17
# and later and carry their own C++ runtime. Every source is compiled with
# glibc_floor.h forced in (the C library functions it calls bound to their
# oldest versions); every target that asks for it with fchba_portable()
# (what ships, what the tests run in its place, and the fake vendor
# libraries such an executable loads) links libstdc++ and libgcc statically,
# keeps their symbols to itself, and takes its stand-ins for the C library
# symbols the static runtime references at newer versions from
# glibc_floor.cc. tools/release/audit.sh checks the outcome.
option(FCHBA_PORTABLE "Build executables that run on glibc 2.17 with their own C++ runtime" OFF)

# What the static runtime and the start file reference at versions newer than
# 2.17: each X goes to __wrap_X of glibc_floor.cc (or glibc_floor_start.cc).
set(FCHBA_GLIBC_WRAPPED stat lstat fstat stat64 lstat64 fstat64 __libc_single_threaded __pthread_key_create pthread_key_create
    pthread_key_delete pthread_getspecific pthread_setspecific pthread_once pthread_rwlock_rdlock
    pthread_rwlock_wrlock pthread_rwlock_unlock getentropy arc4random _dl_find_object)

if(FCHBA_PORTABLE)
  if(FCHBA_SANITIZE OR FCHBA_BUILD_FUZZ)
    message(FATAL_ERROR "FCHBA_PORTABLE does not combine with the sanitizer or fuzz builds")
  endif()
  add_compile_options(-include ${CMAKE_CURRENT_LIST_DIR}/glibc_floor.h)
  add_library(fchba_glibc_floor OBJECT ${CMAKE_CURRENT_LIST_DIR}/glibc_floor.cc)
  add_library(fchba_glibc_floor_start OBJECT ${CMAKE_CURRENT_LIST_DIR}/glibc_floor_start.cc)
endif()

# Asked for by every executable that ships or stands in for one, and every
# library such an executable loads: in a portable build, TARGET is linked
# the portable way; in any other build this does nothing.
function(fchba_portable target)
  if(NOT FCHBA_PORTABLE)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  list(TRANSFORM FCHBA_GLIBC_WRAPPED PREPEND "-Wl,--wrap=" OUTPUT_VARIABLE wraps)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL ${wraps})
  # libdl and libpthread by their shared objects: from glibc 2.34 on -ldl and
  # -lpthread find empty archives, and the old dlopen and pthread functions
  # still live in these two files on older systems.
  target_link_libraries(${target} PRIVATE fchba_glibc_floor
                        "-Wl,--push-state,--no-as-needed" "-l:libdl.so.2" "-l:libpthread.so.0" "-Wl,--pop-state")
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--wrap=__libc_start_main)
    target_link_libraries(${target} PRIVATE fchba_glibc_floor_start)
  else()
    # A vendor library's own references stay within it, so that it never
    # allocates with one C++ runtime and frees with another.
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  endif()
endfunction()
