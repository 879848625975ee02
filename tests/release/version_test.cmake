# Checks that the manual page and every Ansible collection carry the
# project's version (project() in the top CMakeLists.txt).
# cmake -DVERSION=X.Y.Z -DSOURCE=<repository> -P version_test.cmake
set(failed FALSE)

file(STRINGS ${SOURCE}/tools/release/fchba.8 title REGEX "^\\.TH ")
if(NOT title MATCHES "^\\.TH FCHBA 8 [^ ]+ \"fchba ([^\"]+)\"")
  message(SEND_ERROR "fchba.8: no version in the title line: ${title}")
  set(failed TRUE)
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(SEND_ERROR "fchba.8 says ${CMAKE_MATCH_1}, the project ${VERSION}")
  set(failed TRUE)
endif()

file(GLOB galaxies ${SOURCE}/ansible/ansible_collections/*/*/galaxy.yml)
if(NOT galaxies)
  message(SEND_ERROR "no galaxy.yml found")
  set(failed TRUE)
endif()
foreach(galaxy ${galaxies})
  file(STRINGS ${galaxy} line REGEX "^version:")
  if(NOT line MATCHES "^version: *([^ ]+) *$")
    message(SEND_ERROR "${galaxy}: no version line")
    set(failed TRUE)
  elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(SEND_ERROR "${galaxy} says ${CMAKE_MATCH_1}, the project ${VERSION}")
    set(failed TRUE)
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "versions differ")
endif()
