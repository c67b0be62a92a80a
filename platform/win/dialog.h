// Dialogs: the class "#32770" made from templates, modal and modeless
// dialogs, the item calls and IsDialogMessageA.
//
// A template is the usual byte layout (little-endian, strings UTF-16, items
// on 4-byte boundaries). A pointer alone gives the reader no bound, so the
// layer takes a template as a block with its length; DialogTemplateBuilder
// writes one, and resources compiled into the program are registered by
// name with platform::setDialogResource.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/win/controls.h"

constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;

constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int DLGWINDOWEXTRA = 30;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Atoms of the system classes in templates.
constexpr WORD kDlgAtomButton = 0x0080;
constexpr WORD kDlgAtomEdit = 0x0081;
constexpr WORD kDlgAtomStatic = 0x0082;
constexpr WORD kDlgAtomListBox = 0x0083;
constexpr WORD kDlgAtomScrollBar = 0x0084;
constexpr WORD kDlgAtomComboBox = 0x0085;

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// A template block: `size` bytes at `data`.
struct DLGTEMPLATEA {
  const BYTE* data = nullptr;
  size_t size = 0;
};
using LPCDLGTEMPLATEA = const DLGTEMPLATEA*;

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

PLATFORM_API HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                             LPARAM init);
PLATFORM_API INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                             LPARAM init);
PLATFORM_API HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init);
PLATFORM_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init);
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
PLATFORM_API LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
PLATFORM_API int GetDlgCtrlID(HWND control);
PLATFORM_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
PLATFORM_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
PLATFORM_API LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_API BOOL IsDialogMessageA(HWND dialog, LPMSG msg);

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace platform {

// Writes a template block in code: the dialog, then its items in tab order.
// Coordinates are dialog units; text is in the process code page.
class DialogTemplateBuilder {
 public:
  DialogTemplateBuilder(DWORD style, int x, int y, int cx, int cy, const char* title, WORD pointSize = 0,
                        const char* face = nullptr);
  DialogTemplateBuilder& item(WORD classAtom, const char* text, int id, DWORD style, int x, int y, int cx, int cy);
  DialogTemplateBuilder& item(const char* className, const char* text, int id, DWORD style, int x, int y, int cx,
                              int cy);
  const std::vector<BYTE>& bytes() const { return bytes_; }
  DLGTEMPLATEA block() const { return DLGTEMPLATEA{bytes_.data(), bytes_.size()}; }

 private:
  void header(int x, int y, int cx, int cy);
  std::vector<BYTE> bytes_;
  size_t countAt_ = 0;
};

// Registers (or with an empty block removes) a template under `name` for
// CreateDialogParamA and DialogBoxParamA; the bytes are copied.
void setDialogResource(const char* name, std::span<const BYTE> tmpl);

}  // namespace platform
