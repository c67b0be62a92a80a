// Default folders: the five remembered folders file dialogs start in, their
// preference variable "$DEFAULTDIR", the folder browser's built-ins, the
// shortcuts to the user folders, and cutting a path to its file name.
#pragma once

#include <cstdint>
#include <span>

#include "fe/argcode.h"

struct IOStream;

// The remembered folders as stored: five fields of 261 bytes (NUL-ended),
// kinds 1 open to 5 symbol, then a reserved tail kept as loaded.
constexpr int32_t kDefDirFieldSize = 261;
constexpr int32_t kDefDirKinds = 5;
constexpr int32_t kDefDirBlockSize = 2382;
std::span<const uint8_t, kDefDirBlockSize> defDirBlock();

// The folder browser. Least default: none, as if cancelled.
struct DefDirSeams {
  // Lets the user pick a folder under the title; true with its path (NUL-
  // ended, cut to `size`) in `path`, false when cancelled.
  bool (*browse)(const char* title, char* path, int32_t size);
};
extern DefDirSeams defDirSeams;
void defDirSeamsReset();

// The kind's folder, not terminated (empty for a number that is no kind); 0.
int defDirPathGet(int32_t kind, const char** text, int32_t* length);

// Empties the folders and registers their built-ins and "$DEFAULTDIR".
void defaultDirInit();
// Registers "aGoToUserFolder" and "aGoToAllUsersFolder".
void userFolderInit();
// The owner of "$DEFAULTDIR": the whole block as an "i" length and "*b"
// bytes; taken over only from the preferences document.
int32_t defDirVarIO(const char* name, void* doc, IOStream* s);

int aSetDirectryFromDlog(int32_t kind);
int aGetDirectryPath(int32_t kind, FeTextOut* out);
int aSetDirectryFromText(FeText path, int32_t kind, int32_t* out);
// The text behind the last "/" or "\": aDeletePath gives no result for an
// empty path, ShortFileName the empty text.
int aDeletePath(FeText path, FeTextOut* out);
int ShortFileName(FeText path, FeTextOut* out);
int aGoToUserFolder();
int aGoToAllUsersFolder();
