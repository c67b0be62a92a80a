// The clipboard: text in the ANSI code page (CF_TEXT), bitmaps (CF_BITMAP)
// and metafile pictures (CF_METAFILEPICT), kept in the process headless,
// shared with other programs through the X CLIPBOARD selection, and with
// other headless processes through the file PLATFORM_CLIPBOARD_FILE.
#pragma once

#include "platform/win/kernel.h"
#include "platform/win/user.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;

// Sent to the window that owned the clipboard when it is emptied, by us or by
// another program taking the selection.
constexpr UINT WM_DESTROYCLIPBOARD = 0x0307;

constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Fails (ERROR_ACCESS_DENIED) while another window or program holds it open.
PLATFORM_API BOOL OpenClipboard(HWND owner);
PLATFORM_API BOOL CloseClipboard();
// Frees what the clipboard holds and makes the opener its owner; the previous
// owner, when it is a window of ours, gets WM_DESTROYCLIPBOARD first.
PLATFORM_API BOOL EmptyClipboard();
// The data then belongs to the clipboard, which frees it when emptied (the
// caller must not): CF_TEXT a global memory block of code-page bytes,
// CF_BITMAP a bitmap, CF_METAFILEPICT a global memory block holding a
// METAFILEPICT (metafile.h) whose metafile goes with it.
PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's data (still its own). Another program's is fetched and
// converted: text to the code page, characters it lacks becoming "?"; a BMP
// file to a bitmap; a placeable or bare metafile to a picture of the box's
// size (4 x 4 inches without one). Valid until the clipboard is closed or
// emptied.
PLATFORM_API HANDLE GetClipboardData(UINT format);
PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
// The owner while the clipboard is ours, else NULL.
PLATFORM_API HWND GetClipboardOwner();
