// File dialogs: "aGetFilePicker" and "aPutFilePicker" build a request that
// xGetPath hands to the file-dialog program over a private pipe, waiting,
// with only paint messages served, until the chosen path comes back.
#pragma once

#include <cstdint>
#include <span>

#include "base/pickerlink.h"
#include "fe/obj.h"
#include "platform/win/types.h"

inline constexpr size_t kPathFieldSize = 256;  // each text with its NUL

// The one request record of the program.
struct PathRequest {
  char mode;  // 'O' open, 'S' save
  char folder[kPathFieldSize];
  char file[kPathFieldSize];    // default name, save only
  char title[kPathFieldSize];   // always sent empty
  char filter[kPathFieldSize];  // description|pattern| ...
  char answer[kPathFieldSize];  // the chosen path, empty when none
  char program[kPathFieldSize]; // full path of the file-dialog program
};

// Runs one exchange: the answer's length + 1 (1 when no path came back), -1
// when the pipe cannot be made or kPickerNotStarted when the file-dialog
// program cannot be started (the answer is then left as it was).
inline constexpr int32_t kPickerNotStarted = -2;
extern "C" int32_t xGetPath(PathRequest* request, const HWND* owner);

// The request message: mode, filter, title, folder, the owner in decimal
// and, for a save, the default name, each text ending in NUL. Bytes past it
// are left as they were.
void pickerRequestMessage(const PathRequest& request, HWND owner, std::span<uint8_t, kPickerMessageSize> out);
// The path of the last message (`length` bytes): false, with out empty, when
// the message holds no NUL or the path does not fit a field.
bool pickerAnswer(std::span<const uint8_t> message, char (&out)[kPathFieldSize]);

int uiOpPutFilePicker(const FeObj* filters, const FeObj* options);  // "OO"
int uiOpGetFilePicker(const FeObj* filters, const FeObj* options);  // "OO"

// 0 and a new copy (uAlloc) of the file's title, or GetFileTitleA's error
// with a null title and length 0.
int uiFileTitle(const char* text, int32_t length, char** title, int32_t* titleLength);

// Remembered-folder kinds of "pathSetMode".
enum : int32_t { kDirOpen = 1, kDirSave, kDirImport, kDirExport, kDirSymbol };
// Stores that kind's remembered folder (not terminated, possibly empty); 0.
int dirPathGet(int32_t kind, const char** text, int32_t* length);

struct FilePickerSeams {
  // The default-folder module; least: every folder empty.
  int (*dirPathGet)(int32_t kind, const char** text, int32_t* length);
  // The frame window that owns the dialog; least: none.
  HWND (*owner)();
  // Takes every pending message, dispatching only WM_PAINT and keeping a quit;
  // least: that, without the frame's event record.
  void (*pumpPaint)();
};
extern FilePickerSeams filePickerSeams;
void filePickerSeamsReset();
