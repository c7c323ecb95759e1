# GoogleTest the CMake way: an installed package first, else the packaged
# source tree built along (the cross build always takes that road, since an
# installed library is built for this machine, not for Windows).
set(TRINDLE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree to build when no package is found")

if(NOT CMAKE_CROSSCOMPILING AND NOT TRINDLE_SANITIZE)
  find_package(GTest CONFIG QUIET)
endif()
if(NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${TRINDLE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)  # older trees name their targets only plainly
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
