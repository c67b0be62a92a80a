// Program and per-user folders, and the fatal error box, used by start-up and
// by every module that names a file of the program or of the user.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kUiPathMax = 260;

// The program folder text, ending in "/": the folder of the program file
// unless aSetPgmPath replaced it.
const std::string& uiPgmFolder();
void aSetPgmPath(const char* text);
// Program folder + name, trailing blanks of the name removed.
std::string uiPgmPathOf(const char* name, int32_t length);

// Per-user folder + name as a new text of the program allocator (free with
// uFree). Makes the folder and its "Scripts" and "Layouts" subfolders when
// missing. 0, or the C error number when a folder cannot be made (ending the
// program instead while uiFolderFailureFatal is set).
extern "C" int userHomePath(const char* name, int32_t length, char** out, int32_t* outLength);
// The same under the all-users application-data folder.
int aAllUserHomePath(const char* name, int32_t length, char** out, int32_t* outLength);
// userHomePath of a NUL-terminated name into a buffer of kUiPathMax bytes
// (cut when longer); the same result.
extern "C" int uiTmpPath(const char* name, char* buffer);
// Program folder + name into a buffer of kUiPathMax bytes.
extern "C" void uiPgmPath(const char* name, char* buffer);

// The absolute form of a path worked out from its text (the current folder
// joined, "\" taken as "/", "." and ".." folded) as a new text of the
// program allocator (free it with uFree); null when longer than kUiPathMax
// characters.
char* uiFullPath(const char* text, int32_t length);

// Makes a folder; one that exists is no failure. 0 or the C error number.
int uiCreateFolder(const char* path);
// While set (start-up provisioning), a folder that cannot be made ends the
// program; later a passing failure must not lose open documents.
extern bool uiFolderFailureFatal;

// Shows the translated message (at most 255 characters) in an error box
// titled `title` and ends the program with exit code 1.
[[noreturn]] void uiFatal(const char* title, const char* message);
