#pragma once
// Where a test finds the sources, the built program, the test binaries and
// the folder for kept pictures. Read from one small file compiled per build,
// so that no other test file carries the checkout's place: their compiles
// are then shared by every clone through the compiler cache.

const char* kxSourceDir();
const char* kxProgramDir();
const char* kxTestBinDir();
const char* kxKeptDir();
const char* kxBuildDir();
// `dir` followed by `rest`, kept for the life of the process.
const char* kxPath(const char* dir, const char* rest);

#define KX_SOURCE_DIR kxSourceDir()
#define KX_PROGRAM_DIR kxProgramDir()
#define KX_TEST_BIN_DIR kxTestBinDir()
#define KX_KEPT_DIR kxKeptDir()
#define KX_BUILD_DIR kxBuildDir()
