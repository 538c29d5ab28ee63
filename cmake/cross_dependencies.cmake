# The build's outside dependencies when cross-compiling (the Windows build on
# Debian): the header-only libraries come from the host's include folder, and
# GoogleTest is built from its source with the cross compiler.
#
# Only the libraries' own folders are put on the include path, through a
# folder of links in the build tree: the host's /usr/include itself would
# bring its C library headers in front of the target's.
set(kiv_host_include /usr/include CACHE PATH "Where the host keeps CLI11 and nlohmann-json")
set(kiv_cross_include ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${kiv_cross_include})
foreach(dir nlohmann CLI)
  if(NOT EXISTS ${kiv_host_include}/${dir})
    message(FATAL_ERROR "${kiv_host_include}/${dir} not found (scripts/install-deps.sh)")
  endif()
  file(CREATE_LINK ${kiv_host_include}/${dir} ${kiv_cross_include}/${dir} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${kiv_cross_include})
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${kiv_cross_include})

if(KIV_BUILD_TESTS)
  set(KIV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's libgtest-dev)")
  if(NOT EXISTS ${KIV_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources not found in ${KIV_GTEST_SOURCE_DIR} (scripts/install-deps.sh)")
  endif()
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KIV_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its project defines the GTest:: names find_package(GTest) gives natively.
endif()
