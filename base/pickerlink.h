// What the program and its file-dialog program agree on: the program's file
// name, the size of every message, and the form of the endpoint name.
#pragma once

#include <cstddef>

// Shipped beside the main program; started once per file dialog.
inline constexpr char kPickerProgram[] = "FilePickerHost";
// Every message each way is this long, the texts ending in NUL.
inline constexpr size_t kPickerMessageSize = 2000;
// The endpoint is a pipe of this prefix, named anew for each exchange.
inline constexpr char kPickerPipePrefix[] = "\\\\.\\pipe\\";
