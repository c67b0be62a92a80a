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

// Item lists: an item list is one block holding a folder's path (a 16-bit
// little-endian size counting itself, the path and its NUL, then a 16-bit 0),
// allocated by the task allocator and freed with it.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr DWORD MEMCTX_TASK = 1;

// The task allocator in its least form: a table of functions whose first
// argument is the allocator itself.
struct IMalloc;
struct IMallocVtbl {
  void (*Free)(IMalloc* self, void* block);  // a null block is ignored
  ULONG (*Release)(IMalloc* self);           // the references left
};
struct IMalloc {
  const IMallocVtbl* lpVtbl;
};

// MEMCTX_TASK only (else E_INVALIDARG): the allocator, one reference more.
PLATFORM_API HRESULT CoGetMalloc(DWORD context, IMalloc** out);
// The item list of a special folder as SHGetSpecialFolderPathA names it
// (never created); E_INVALIDARG for an unknown folder.
PLATFORM_API HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* out);
// The list's path into `path` (MAX_PATH bytes); FALSE with "" when the list
// is null or its path does not fit.
PLATFORM_API BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);

// The folder browser: our dialog with the title, the folder's path, its
// sub-folders (not those of dot names) after "..", OK and Cancel. It opens
// in the root's folder (the desktop without one) and may climb above it.
// The headless answer is "folder PATH" (an existing folder; a relative one
// lies in the root's folder) or "cancel". Chosen: the folder's item list,
// its name in pszDisplayName (MAX_PATH bytes); cancelled: null, the buffer
// unchanged.
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;  // lParam: the shown folder's item list (the browser's own)
using BFFCALLBACK = int (*)(HWND window, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOA {
  HWND hwndOwner{};
  LPCITEMIDLIST pidlRoot = nullptr;
  LPSTR pszDisplayName = nullptr;
  LPCSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;  // on a display only
  LPARAM lParam = 0;
  int iImage = 0;
};
using LPBROWSEINFOA = BROWSEINFOA*;

PLATFORM_API LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);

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
