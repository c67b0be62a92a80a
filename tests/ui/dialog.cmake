# The tests' own control class, for the dialog tests.
target_sources(ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dialog_helpers/testctl.cpp)
