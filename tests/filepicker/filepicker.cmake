# The file-dialog program's tests: its request reader, and the program itself
# against a python3 stand-in for the main program, and which programs load GTK.
target_link_libraries(filepicker_tests PRIVATE pickhost)
add_dependencies(filepicker_tests FilePickerHost Kestrune KestruneCustom)
