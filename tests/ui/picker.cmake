# The file-dialog tests run the real file-dialog program from the program folder.
add_dependencies(ui_tests FilePickerHost)
