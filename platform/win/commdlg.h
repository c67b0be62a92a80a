// The open and save dialogs and the file title. The dialogs take their
// answer from the test hook ("open /p", "save /p", "cancel"); on a display,
// without one queued, the user types the name in a small modal dialog.
#pragma once

#include "platform/win/types.h"

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;

// The 76-byte record of the 32-bit interface, with pointers at their own width here.
struct OPENFILENAMEA {
  DWORD lStructSize = 0;
  HWND hwndOwner{};
  HINSTANCE hInstance{};
  LPCSTR lpstrFilter = nullptr;  // description NUL pattern NUL ..., ended by a second NUL
  LPSTR lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;  // from 1
  LPSTR lpstrFile = nullptr;  // in: the initial name; out: the chosen path
  DWORD nMaxFile = 0;
  LPSTR lpstrFileTitle = nullptr;  // out: the chosen file's name
  DWORD nMaxFileTitle = 0;
  LPCSTR lpstrInitialDir = nullptr;
  LPCSTR lpstrTitle = nullptr;
  DWORD Flags = 0;
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  LPCSTR lpstrDefExt = nullptr;  // added, after a period, to a name without extension
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;
  LPCSTR lpTemplateName = nullptr;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;
inline constexpr DWORD kOpenFileNameSize = 76;

// TRUE with the path in lpstrFile; FALSE after a cancel (CommDlgExtendedError
// 0) or a failure (its code). A relative answer is taken in the initial folder.
PLATFORM_API BOOL GetOpenFileNameA(LPOPENFILENAMEA record);
PLATFORM_API BOOL GetSaveFileNameA(LPOPENFILENAMEA record);
PLATFORM_API DWORD CommDlgExtendedError();
// The name after the last "/" or "\": 0 when it fits with its NUL, else the
// size it needs; -1 for an empty path or one ending in a separator.
PLATFORM_API short GetFileTitleA(LPCSTR file, LPSTR title, WORD size);

// The colour dialog. Its answer is "color R G B" (0 to 255 each); on a
// display the user picks a basic colour or types the RGB fields.
constexpr DWORD CC_RGBINIT = 0x1;
constexpr DWORD CC_FULLOPEN = 0x2;
constexpr DWORD CC_PREVENTFULLOPEN = 0x4;

struct CHOOSECOLORA {
  DWORD lStructSize = 0;
  HWND hwndOwner{};
  HWND hInstance{};
  COLORREF rgbResult = 0;        // in with CC_RGBINIT: the start colour; out: the chosen one
  COLORREF* lpCustColors = nullptr;  // 16 colours, written back
  DWORD Flags = 0;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;
  LPCSTR lpTemplateName = nullptr;
};
using LPCHOOSECOLORA = CHOOSECOLORA*;

// TRUE with the colour in rgbResult; FALSE after a cancel (CommDlgExtendedError
// 0) or a failure (its code).
PLATFORM_API BOOL ChooseColorA(LPCHOOSECOLORA record);
