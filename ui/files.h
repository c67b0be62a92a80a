// Files and paths for the scripts and plug-ins: error values in the Windows
// numbering, path splitting, a copy that never loses the target, and the
// folder walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The longest path a file information or walk request holds.
constexpr int32_t kUiFilePathMax = 255;
// The longest path "aCreateDir" and "aCreateFile" take.
constexpr int32_t kUiCreatePathMax = 511;

// A run-time result as an error value: -1 becomes errno (Windows
// numbering), any other result passes unchanged.
int uiErrno(int result);

// Both "\" and "/" separate folders. The folder part is the text before the
// last separator (empty when there is none), the name part the text after
// it; each is written NUL-terminated, so buffers of the path's length + 1
// always suffice.
extern "C" void extract_name(const char* path, char* name, char* folder);
// folder: the text up to and including the last separator; extension: from
// the last dot after it, else empty; name: the text between. Each output is
// written NUL-terminated with its length; any output may be null.
void uiSplitPath(const char* path, int32_t length, char* folder, int32_t* folderLength, char* name,
                 int32_t* nameLength, char* extension, int32_t* extensionLength);

// For plug-ins. *error receives the error value; the result is 0.
extern "C" int uiDeleteFile(const char* path, int32_t length, int32_t* error);
// Creates or truncates the file; the codes are not kept on this system.
extern "C" int uiCreateFile(const char* path, int32_t length, const char* type, int32_t typeLength,
                            const char* creator, int32_t creatorLength, int32_t* error);

// Copies source over target through a temporary sibling: on any failure the
// target stays as it was and no temporary is left. EINVAL when both name one
// file, EACCES for a read-only or folder target. 0 or the error value.
int uiCopyFile(const char* source, const char* target);
// "aRenameFile": never replaces an existing target (EEXIST).
int uiRenameFile(const char* from, const char* to);

// The creator code of a file name: its extension (with the dot) in capitals
// when 1 to 15 characters long, else ".".
std::string uiCreatorCode(std::string_view path);

struct UiFileSeams {
  // Writes the copy's blocks; tests make it fail.
  int (*write)(int fd, const void* buffer, uint32_t count);
};
extern UiFileSeams uiFileSeams;
void uiFileSeamsReset();
