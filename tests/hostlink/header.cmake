# The plug-in interface header compiled as plain C11, warnings as errors.
add_library(hostlink_header_c OBJECT ${CMAKE_CURRENT_LIST_DIR}/header/header_check.c)
target_include_directories(hostlink_header_c PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(hostlink_header_c PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(hostlink_header_c PRIVATE -Wall -Wextra -Wstrict-prototypes -pedantic -Werror)
add_dependencies(hostlink_tests hostlink_header_c)
# The library's tests read both editions' builds.
add_dependencies(hostlink_tests Hostlink_standart Hostlink_custom)
