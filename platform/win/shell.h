// Shell services of the platform layer: special folders, opening files and
// addresses, and help.
#pragma once

#include "platform/win/types.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// CSIDL_APPDATA: $XDG_DATA_HOME (default ~/.local/share); CSIDL_COMMON_APPDATA:
// $PLATFORM_COMMON_APPDATA (default $XDG_DATA_HOME/all-users); CSIDL_DESKTOP:
// $HOME. With `create` (or CSIDL_FLAG_CREATE) missing folders are made, mode
// 0700. The buffer holds MAX_PATH bytes.
PLATFORM_API BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

// Opens a file or an address with the desktop's handler (xdg-open, given the
// target as one argument; no shell reads it). Only the verb "open" is known.
// Greater than 32 when the handler started: 42; ERROR_FILE_NOT_FOUND (2) for
// a local file that does not exist; 0 when nothing could be started.
// Addresses ("http:", "mailto:" ...) pass unchanged; other targets are file
// names and pass the path edge.
PLATFORM_API INT_PTR ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                   int show);

// Help. A help file "X.chm" stands for the folder "X" beside it, of HTML
// pages: the contents "index.html", the index "genindex.html", the search
// page "search.html", and context topics by the lines "NUMBER PAGE" of
// "context.map". The page is opened as ShellExecuteA opens a file; the result
// is a non-null stand-in window, or null when the page is missing or nothing
// could be started.
constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_DISPLAY_SEARCH = 0x0003;
constexpr UINT HH_HELP_CONTEXT = 0x000F;

struct HH_FTS_QUERY {
  int cbStruct;
  BOOL fUniCodeStrings;
  LPCSTR pszSearchQuery;
  LONG iProximity;
  BOOL fStemmedSearch;
  BOOL fTitleOnly;
  BOOL fExecute;
  LPCSTR pszWindow;
};

PLATFORM_API HWND HtmlHelpA(HWND owner, LPCSTR file, UINT command, DWORD_PTR data);
