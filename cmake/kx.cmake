# A test folder becomes one GoogleTest executable named after it.  Starting a
# sanitized test program costs more than most of its tests (about a quarter
# of a second of processor), so in the folders listed below ctest runs each
# suite's tests in one process, one after another, with the sum of their time
# limits (up to 20 minutes); in those also listed as batched, the tests of up
# to KX_TEST_BATCH suites in the program's order.  A folder joins a list once
# its suites pass that way: in the others every test still runs in its own
# process (the platform layer keeps process-wide state).
# Further targets a folder needs go in its *.cmake files.  Scratch files go
# under the build folder, so builds side by side never share a fixed scratch
# name.
include(GoogleTest)
find_package(GTest REQUIRED)
set(KX_TEST_TMPDIR ${CMAKE_BINARY_DIR}/tmp)
file(MAKE_DIRECTORY ${KX_TEST_TMPDIR})
set(KX_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/kx_test_groups.cmake)
set(KX_TEST_FOLDERS_GROUPED base classes dimension exchange fe filepicker freeform gx hostlink model preview text tools view
  ui platform app plugins scripts)
set(KX_TEST_FOLDERS_BATCHED app dimension exchange fe filepicker freeform gx hostlink model platform plugins preview
  text tools ui view)
set(KX_TEST_BATCH 8)

# One ctest test per batch of up to `batch` suites of the program, declared
# when ctest starts (the suites are known only once the program is built).
function(kx_test_groups target timeout batch)
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake)
  file(GENERATE OUTPUT ${_include} CONTENT
"set(KX_EXE [==[$<TARGET_FILE:${target}>]==])
set(KX_BATCH ${batch})
set(KX_SETTINGS [==[${_include}]==])
set(KX_NAME ${target})
set(KX_GROUPS [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake]==])
set(KX_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KX_TMPDIR [==[${KX_TEST_TMPDIR}]==])
set(KX_TIMEOUT ${timeout})
set(KX_GROUP_TIMEOUT 1200)
include([==[${KX_TEST_GROUPS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# Most of a test file's compile is spent parsing GoogleTest and the standard
# headers; the test programs parse them once (below). Only names in angle
# brackets: the precompiled header then names no path of this clone, and its
# compiles are shared through the cache (see cmake/ccache-launch.sh).
set(KX_TEST_PCH_HEADERS <gtest/gtest.h> <string> <vector> <cmath> <cstring> <cstdlib> <cstdio>
  <filesystem> <fstream> <algorithm> <sstream> <functional>)
# Every test program takes the one header made for kx_test_pch, compiled with
# the options they all share (a folder's own include folders and definitions
# reach none of these headers): made once rather than once per program.
function(kx_test_precompiled_headers target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT TARGET kx_test_pch)
    # A program, as the test programs are: the header records how its code
    # was to be compiled (position-independent or not) and must match.  It
    # holds no header of the checkout (tests/test_paths.h is read after it):
    # the header records the path of each file it holds and checks them when
    # used, so one taken from the cache would fail wherever the clone that
    # stored it has since changed such a file.  Written only when it changes:
    # a new file would make every test program compile again.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kx_test_pch.cpp CONTENT "int main() { return 0; }\n")
    add_executable(kx_test_pch ${CMAKE_BINARY_DIR}/kx_test_pch.cpp)
    target_link_libraries(kx_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(kx_test_pch PRIVATE ${KX_TEST_PCH_HEADERS})
    # No time stamps in the header, so that the cache can compare it by
    # content; and the files it was made from inside it, so that one the cache
    # gives to another clone still loads after the folder that made it is gone.
    set(_opts "SHELL:-Xclang -fno-pch-timestamp" "SHELL:-Xclang -fmodules-embed-all-files")
    target_compile_options(kx_test_pch PRIVATE ${_opts})
    set_property(GLOBAL PROPERTY KX_TEST_PCH_OPTIONS "${_opts}")
  endif()
  target_precompile_headers(${target} REUSE_FROM kx_test_pch)
  get_property(_opts GLOBAL PROPERTY KX_TEST_PCH_OPTIONS)
  target_compile_options(${target} PRIVATE ${_opts})
endfunction()

function(kx_test_folder name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_src)
    add_executable(${name}_tests ${_src})
    set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main GTest::gmock pthread
      kx_test_paths)
    kx_test_precompiled_headers(${name}_tests)
    if(name IN_LIST KX_TEST_FOLDERS_BATCHED)
      kx_test_groups(${name}_tests 120 ${KX_TEST_BATCH})
    elseif(name IN_LIST KX_TEST_FOLDERS_GROUPED)
      kx_test_groups(${name}_tests 120 1)
    else()
      # Listing the tests starts the program, which takes longer than the
      # default 5 s on a loaded machine.
      gtest_discover_tests(${name}_tests
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 ENVIRONMENT "PLATFORM_BACKEND=headless"
          ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${KX_TEST_TMPDIR}")
    endif()
  endif()
  file(GLOB _extra CONFIGURE_DEPENDS ${dir}/*.cmake)
  foreach(f ${_extra})
    include(${f})
  endforeach()
endfunction()

# A plain-C test plug-in built by gcc, as a plug-in writer would build it,
# from a source beside the calling *.cmake file; the folder's test program
# offers it the program's plug-in symbols.  The plug-in is named after its
# source; header is the exported header it includes.
function(kx_c_test_plugin tests target source header what)
  get_filename_component(_name ${source} NAME_WE)
  set(_out ${CMAKE_BINARY_DIR}/tests/${_name}.so)
  add_custom_command(OUTPUT ${_out}
    COMMAND gcc -std=c11 -Wall -Wextra -Werror -shared -fPIC -I${CMAKE_SOURCE_DIR}
            -o ${_out} ${CMAKE_CURRENT_LIST_DIR}/${source} -ldl
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${source} ${CMAKE_SOURCE_DIR}/${header}
    COMMENT "Building the C ${what} plug-in with gcc")
  add_custom_target(${target} DEPENDS ${_out})
  add_dependencies(${tests} ${target})
  target_link_options(${tests} PRIVATE -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/main/exports.list)
  target_link_libraries(${tests} PRIVATE dl)
endfunction()
