# A C frame, built as plug-ins are, that the allocation tests call through.
add_library(hostlink_abandon_c OBJECT ${CMAKE_CURRENT_LIST_DIR}/abandon/through_c.c)
target_include_directories(hostlink_abandon_c PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(hostlink_abandon_c PROPERTIES C_STANDARD 11)
target_compile_options(hostlink_abandon_c PRIVATE -fexceptions)
target_sources(hostlink_tests PRIVATE $<TARGET_OBJECTS:hostlink_abandon_c>)
