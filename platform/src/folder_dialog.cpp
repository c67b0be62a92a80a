// The folder browser on the common-dialog base: the answer "folder PATH", or
// on a display a modal dialog of the shown folder's path and its
// sub-folders. A double click (or Enter on a line) opens a sub-folder or
// ".."; OK chooses the marked sub-folder, else the shown folder.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/common_dialog.h"
#include "platform/src/shell_folders.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/shell.h"
#include "platform/win/user.h"

namespace platform::folderdlg {
namespace {

enum : int { kIdPath = 100, kIdList = 101 };
// Both the text of the list line and the mark openMarked compares with. No sub-folder can clash
// with it, since subFolders drops dot names.
constexpr char kUp[] = "..";

// One browse's state, living on the stack of SHBrowseForFolderA. applyAnswer gets it as ctx and
// dialogProc as the init parameter, so it must outlast the run.
struct Browse {
  BROWSEINFOA* info;
  std::string folder;  // shown
  std::string chosen;
  LPITEMIDLIST shown = nullptr;  // what BFFM_SELCHANGED hands out
};

bool isFolder(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a folder counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string joined(const std::string& folder, std::string_view name) {
  // The top folder already ends in a slash: "/" and "usr" give "/usr", not "//usr".
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

std::string parentOf(const std::string& folder) {
  const size_t cut = folder.find_last_of('/');
  // "/home/u" gives "/home". "/home" has its only slash at 0 and gives "/", as does "/" itself.
  return cut == std::string::npos || cut == 0 ? "/" : folder.substr(0, cut);
}

// Sub-folders by name; dot names are hidden.
std::vector<std::string> subFolders(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, so the user still sees it and can go back
  // up.
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.' && isFolder(joined(folder, e->d_name))) names.emplace_back(e->d_name);
    closedir(d);
  }
  // readdir has no set order. This sort compares bytes, so "Zoo" comes before "abc".
  std::sort(names.begin(), names.end());
  return names;
}

bool applyAnswer(std::string_view argument, void* ctx) {
  auto* b = static_cast<Browse*>(ctx);
  if (argument.empty()) return false;
  std::string path(argument);
  // A relative answer is taken from the starting folder: "docs" under "/home/u" becomes
  // "/home/u/docs". chosen is set only once the path proves to be a folder.
  if (path[0] != '/') path = joined(b->folder, path);
  path = trimmed(path);
  if (!isFolder(path)) return false;
  b->chosen = path;
  return true;
}

// ---- The dialog on a display ---------------------------------------------------------

std::vector<BYTE> dialogTemplate(const char* title) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 220, 170, "Browse for Folder");
  // LBS_NOTIFY is what makes the list send LBN_DBLCLK, and BS_DEFPUSHBUTTON is what turns Enter
  // into IDOK. dialogProc relies on both.
  b.item(kDlgAtomStatic, title, -1, kChild | SS_LEFT, 7, 6, 206, 10)
      .item(kDlgAtomStatic, "", kIdPath, kChild | SS_LEFT, 7, 20, 206, 10)
      .item(kDlgAtomListBox, "", kIdList, kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 7, 34, 206, 108)
      .item(kDlgAtomButton, "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 106, 149, 50, 14)
      .item(kDlgAtomButton, "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 163, 149, 50, 14);
  return b.bytes();
}

void tellShown(HWND dialog, Browse& b, UINT message) {
  if (!b.info->lpfn) return;
  if (message == BFFM_SELCHANGED) {
    // The list from the previous call is freed only now, so the program's callback may use the one
    // it got until the next BFFM_SELCHANGED or the end of the browse. Other messages carry 0.
    std::free(b.shown);
    b.shown = shellfolders::make(b.folder);
  }
  b.info->lpfn(dialog, message, message == BFFM_SELCHANGED ? reinterpret_cast<LPARAM>(b.shown) : 0, b.info->lParam);
}

void show(HWND dialog, Browse& b, const std::string& folder) {
  // The folder is stored before the list is filled, because openMarked and OK resolve the marked
  // line against b.folder.
  b.folder = folder;
  SetDlgItemTextA(dialog, kIdPath, folder.c_str());
  HWND list = GetDlgItem(dialog, kIdList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // The top folder has no parent, so it gets no ".." line.
  if (folder != "/") SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kUp));
  for (const std::string& name : subFolders(folder))
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

// The list's marked line; "" with none.
std::string marked(HWND dialog) {
  HWND list = GetDlgItem(dialog, kIdList);
  const LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives LB_ERR, a negative value, when no line is marked.
  if (i < 0) return {};
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  // One byte more for the terminator. The clamp keeps an LB_ERR length from turning into a huge
  // size.
  std::vector<char> buffer(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()));
  return buffer.data();
}

void openMarked(HWND dialog, Browse& b) {
  const std::string name = marked(dialog);
  if (name.empty()) return;
  const std::string next = name == kUp ? parentOf(b.folder) : joined(b.folder, name);
  // The folder may have gone since the list was filled; the dialog then stays where it is.
  if (!isFolder(next)) return;
  show(dialog, b, next);
  tellShown(dialog, b, BFFM_SELCHANGED);
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // Kept in the dialog's user slot because later messages do not carry the pointer.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto& b = *reinterpret_cast<Browse*>(lParam);
    // The controls are filled before the callback hears BFFM_INITIALIZED, so it finds a complete
    // dialog. The first BFFM_SELCHANGED then reports the starting folder.
    show(dialog, b, b.folder);
    tellShown(dialog, b, BFFM_INITIALIZED);
    tellShown(dialog, b, BFFM_SELCHANGED);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto& b = *reinterpret_cast<Browse*>(GetWindowLongPtrA(dialog, DWLP_USER));
  const int id = LOWORD(wParam);
  if (id == kIdList) {
    if (HIWORD(wParam) == LBN_DBLCLK) openMarked(dialog, b);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (id != IDOK) return FALSE;
  // Enter on the list opens its marked line rather than choosing.
  const std::string name = marked(dialog);
  // Enter arrives as IDOK whatever has the focus, so the focus tells it from a press of the OK
  // button.
  if (GetFocus() == GetDlgItem(dialog, kIdList) && !name.empty()) {
    openMarked(dialog, b);
    return TRUE;
  }
  // With "/home" shown, a marked "u" chooses "/home/u", while no mark or ".." chooses "/home" and
  // not its parent.
  b.chosen = name.empty() || name == kUp ? b.folder : joined(b.folder, name);
  EndDialog(dialog, IDOK);
  return TRUE;
}

// The folder's own name ("/" for the top), cut to the buffer.
void writeDisplayName(const std::string& path, LPSTR to) {
  if (!to) return;
  const size_t cut = path.find_last_of('/');
  std::string name = path == "/" || cut == std::string::npos ? path : path.substr(cut + 1);
  // One byte of MAX_PATH is left for the terminator, so the caller's buffer must hold MAX_PATH
  // bytes.
  name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
  std::memcpy(to, name.c_str(), name.size() + 1);
}

}  // namespace
}  // namespace platform::folderdlg

using namespace platform;

PLATFORM_API LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
  if (!info) return nullptr;
  folderdlg::Browse b{info, {}, {}, nullptr};
  // The start is the caller's root, else the desktop folder, else "/" when neither gives an
  // existing folder.
  b.folder = folderdlg::trimmed(shellfolders::pathOf(info->pidlRoot));
  if (b.folder.empty()) {
    char desktop[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(HWND{}, desktop, CSIDL_DESKTOP, FALSE)) b.folder = desktop;
  }
  if (b.folder.empty() || !folderdlg::isFolder(b.folder)) b.folder = "/";
  const char* title = info->lpszTitle ? info->lpszTitle : "";
  std::vector<BYTE> tmpl = folderdlg::dialogTemplate(title);
  // block only points into tmpl, so tmpl must live until the run is over.
  DLGTEMPLATEA block{tmpl.data(), tmpl.size()};
  commondlg::Spec spec;
  spec.kind = "folder";
  spec.title = title;
  spec.text = "root=" + b.folder;
  spec.flags = info->ulFlags;
  // apply takes a scripted answer and proc serves the dialog; both leave their result in b.chosen.
  spec.apply = folderdlg::applyAnswer;
  spec.ctx = &b;
  spec.dialog = &block;
  spec.proc = folderdlg::dialogProc;
  spec.init = reinterpret_cast<LPARAM>(&b);
  const commondlg::Outcome outcome = commondlg::run(info->hwndOwner, spec);
  // Freed on each outcome, and only after the run, when the callback is no longer called.
  std::free(b.shown);
  if (outcome != commondlg::Outcome::chosen) return nullptr;
  // A list made afresh from the chosen path goes to the caller, apart from the one just freed. The
  // display name is written only when it could be made.
  LPITEMIDLIST list = shellfolders::make(b.chosen);
  if (list) folderdlg::writeDisplayName(b.chosen, info->pszDisplayName);
  return list;
}
