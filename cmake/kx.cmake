# A test folder becomes one GoogleTest executable named after it; every test
# runs in its own process (the platform layer keeps process-wide state) with
# a time limit.  Further targets a folder needs go in its *.cmake files.
# Scratch files go under the build folder, so builds side by side never share
# a fixed scratch name.
include(GoogleTest)
find_package(GTest REQUIRED)
set(KX_TEST_TMPDIR ${CMAKE_BINARY_DIR}/tmp)
file(MAKE_DIRECTORY ${KX_TEST_TMPDIR})

function(kx_test_folder name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_src)
    add_executable(${name}_tests ${_src})
    set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main GTest::gmock pthread)
    target_compile_definitions(${name}_tests PRIVATE KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KX_PROGRAM_DIR="${KX_PROGRAM_DIR}" KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT 120 ENVIRONMENT "PLATFORM_BACKEND=headless"
        ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${KX_TEST_TMPDIR}")
  endif()
  file(GLOB _extra CONFIGURE_DEPENDS ${dir}/*.cmake)
  foreach(f ${_extra})
    include(${f})
  endforeach()
endfunction()
