// The open and save dialogs: the name comes from the test hook, or on a
// display from the chooser the program installed, else from a small modal
// dialog with a name field. The chosen path is handed back as its bytes.
#include "platform/src/file_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/common_dialog.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"

namespace platform::filedlg {
namespace {

// Fills in the caller's OPENFILENAMEA by one of three routes: a given answer, an installed chooser
// or the built-in name dialog. show checks the record, builds a Spec with a callback for each
// route and lets commondlg::run pick. The answer and the name dialog both complete the name with
// folder and extension and end in deliver, which checks the size and writes the results. plan,
// caseless, withExtension and refusal turn the record into plain values, patterns and messages
// outside that path. Reasons for failure go into the shared extendedError, which show clears
// first.
constexpr int kNameField = 100;

// Passed as an untyped pointer to the callbacks and as lParam to the dialog. It points at the
// caller's record and does not own it.
struct Request {
  OPENFILENAMEA* record;
  bool save;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Where the file name starts: 2 for "a/b.txt", 0 without a separator, and the full length when the
// path ends in one.
size_t baseOf(std::string_view path) {
  size_t base = path.find_last_of("/\\");
  return base == std::string_view::npos ? 0 : base + 1;
}

// The NUL-terminated texts from `at` up to the empty one.
std::vector<std::string> nulList(const char* at) {
  std::vector<std::string> out;
  // Each step jumps over a text and its NUL, so the list must end in an empty text, that is, two
  // NULs in a row. A null pointer gives an empty list.
  for (; at && *at; at += std::strlen(at) + 1) out.emplace_back(at);
  return out;
}

// The name with the folder before a relative name and the default extension
// after a name without one.
std::string completeName(const OPENFILENAMEA& r, std::string_view typed) {
  std::string path(typed);
  if (!path.empty() && !isSeparator(path[0]) && r.lpstrInitialDir && *r.lpstrInitialDir) {
    std::string folder = r.lpstrInitialDir;
    if (!isSeparator(folder.back())) folder += '/';
    path = folder + path;
  }
  size_t base = path.find_last_of("/\\");
  base = base == std::string::npos ? 0 : base + 1;
  // Only a dot in the name itself counts, so "/a.d/notes" still gets the extension. A path ending
  // in a separator has no name and gets none.
  if (r.lpstrDefExt && *r.lpstrDefExt && base < path.size() && path.find('.', base) == std::string::npos) {
    std::string_view ext = r.lpstrDefExt;
    // The program may give "txt" or ".txt"; dropping the dot keeps it from being doubled.
    if (ext.front() == '.') ext.remove_prefix(1);
    path.append(".").append(ext);
  }
  return path;
}

bool applyAnswer(std::string_view argument, void* ctx) {
  auto* req = static_cast<Request*>(ctx);
  if (argument.empty()) return false;
  return deliver(*req->record, completeName(*req->record, argument), req->record->nFilterIndex);
}

Chooser installed = nullptr;

// Calls installed without a check, so show sets this callback only when a chooser is present.
commondlg::Outcome runChooser(void* ctx) {
  auto* req = static_cast<Request*>(ctx);
  return installed(*req->record, req->save);
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

INT_PTR CALLBACK nameDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // Only WM_INITDIALOG carries the request, so it is kept in the window for the later
    // WM_COMMAND.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* req = reinterpret_cast<Request*>(lParam);
    const OPENFILENAMEA& r = *req->record;
    std::string start = r.lpstrFile ? r.lpstrFile : "";
    // A relative name is shown with its folder and extension, so the user sees the path that would
    // be used.
    if (start.empty() || !isSeparator(start[0])) start = completeName(r, start);
    SetDlgItemTextA(dialog, kNameField, start.c_str());
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  int id = LOWORD(wParam);
  if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (id != IDOK) return FALSE;
  auto* req = reinterpret_cast<Request*>(GetWindowLongPtrA(dialog, DWLP_USER));
  OPENFILENAMEA& r = *req->record;
  char typed[1024] = {};
  GetDlgItemTextA(dialog, kNameField, typed, sizeof typed);
  std::string_view name = typed;
  // Returning without EndDialog leaves the dialog open for another try; the failed checks below do
  // the same.
  if (name.empty() || isSeparator(name.back())) return TRUE;
  std::string path = completeName(r, name);
  if ((r.Flags & OFN_FILEMUSTEXIST) && !exists(path)) {
    MessageBoxA(dialog, (path + "\nFile not found.").c_str(), r.lpstrTitle ? r.lpstrTitle : "Open", MB_OK | MB_ICONEXCLAMATION);
    return TRUE;
  }
  if (req->save && (r.Flags & OFN_OVERWRITEPROMPT) && exists(path) &&
      MessageBoxA(dialog, (path + " already exists.\nDo you want to replace it?").c_str(),
                  r.lpstrTitle ? r.lpstrTitle : "Save As", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return TRUE;
  // Writes to the record before the dialog closes, so a path too long for the caller's buffer
  // keeps it open.
  if (!deliver(r, path, r.nFilterIndex)) return TRUE;
  EndDialog(dialog, IDOK);
  return TRUE;
}

const DialogTemplateBuilder& nameDialog(bool save) {
  auto make = [](const char* title, bool forSave) {
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 260, 62, title);
    b.item(kDlgAtomStatic, "File &name:", -1, WS_CHILD | WS_VISIBLE, 7, 9, 40, 8)
        .item(kDlgAtomEdit, "", kNameField, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 7,
              203, 12)
        .item(kDlgAtomButton, forSave ? "&Save" : "&Open", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
              146, 40, 50, 14)
        .item(kDlgAtomButton, "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 203, 40, 50, 14);
    return b;
  };
  // Each layout is built once, on first use, and kept, so the returned reference stays valid after
  // the call.
  static const DialogTemplateBuilder open = make("Open", false);
  static const DialogTemplateBuilder saveAs = make("Save As", true);
  return save ? saveAs : open;
}

// "filter=DESCRIPTION|PATTERN" per pair, then the folder, flags' companions
// and the default extension, one per line.
std::string describe(const OPENFILENAMEA& r) {
  std::string text;
  for (const char* f = r.lpstrFilter; f && *f;) {
    const char* pattern = f + std::strlen(f) + 1;
    text.append("filter=").append(f).append("|").append(pattern).append("\n");
    // An empty pattern means the list ended there; stepping over it would read past the closing
    // NUL.
    if (!*pattern) break;
    f = pattern + std::strlen(pattern) + 1;
  }
  text.append("folder=").append(r.lpstrInitialDir ? r.lpstrInitialDir : "").append("\n");
  text.append("name=").append(r.lpstrFile ? r.lpstrFile : "").append("\n");
  text.append("ext=").append(r.lpstrDefExt ? r.lpstrDefExt : "");
  return text;
}

BOOL show(LPOPENFILENAMEA record, bool save) {
  // Cleared first, so that a reason left by an earlier call is not taken for this one's.
  commondlg::extendedError = 0;
  // Two record sizes are accepted, and the size is checked before any other field is read.
  if (!record || (record->lStructSize != kOpenFileNameSize && record->lStructSize != sizeof(OPENFILENAMEA))) {
    commondlg::extendedError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // req and block are locals that spec points to, so they must outlive the call to run.
  Request req{record, save};
  const char* kind = save ? "save" : "open";
  commondlg::Spec spec;
  spec.kind = kind;
  spec.title = record->lpstrTitle && *record->lpstrTitle ? record->lpstrTitle : (save ? "Save As" : "Open");
  spec.text = describe(*record);
  spec.flags = record->Flags;
  spec.apply = applyAnswer;
  spec.ctx = &req;
  DLGTEMPLATEA block = nameDialog(save).block();
  spec.dialog = &block;
  spec.proc = nameDialogProc;
  spec.init = reinterpret_cast<LPARAM>(&req);
  spec.chooser = installed ? runChooser : nullptr;
  commondlg::Outcome outcome = commondlg::run(record->hwndOwner, spec);
  // Gives a reason only when none was recorded, so deliver's FNERR_BUFFERTOOSMALL is kept.
  if (outcome == commondlg::Outcome::failed && commondlg::extendedError == 0)
    commondlg::extendedError = FNERR_INVALIDFILENAME;
  return outcome == commondlg::Outcome::chosen;
}

}  // namespace

Plan plan(const OPENFILENAMEA& r, bool save) {
  Plan p;
  p.save = save;
  p.title = r.lpstrTitle && *r.lpstrTitle ? r.lpstrTitle : (save ? "Save As" : "Open");
  p.folder = r.lpstrInitialDir ? r.lpstrInitialDir : "";
  // Bounded by the buffer's size, because the caller's buffer need not hold a NUL.
  p.name = r.lpstrFile ? std::string(r.lpstrFile, strnlen(r.lpstrFile, r.nMaxFile)) : "";
  // A description without its pattern is dropped, as the list ends there.
  std::vector<std::string> texts = nulList(r.lpstrFilter);
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    Filter f{texts[i], {}};
    std::string_view rest = texts[i + 1];
    // Splits at semicolons and trims spaces, so "*.c; *.h" gives "*.c" and "*.h". Empty pieces, as
    // from ";;", are left out.
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view one = rest.substr(0, semi);
      while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
      while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
      if (!one.empty()) f.patterns.emplace_back(one);
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    }
    p.filters.push_back(std::move(f));
  }
  // The record counts filters from 1 and the plan from 0. Zero or a number past the list leaves
  // the plan's default.
  if (r.nFilterIndex >= 1 && r.nFilterIndex <= p.filters.size()) p.selected = r.nFilterIndex - 1;
  p.mustExist = !save && (r.Flags & OFN_FILEMUSTEXIST);
  p.overwritePrompt = save && (r.Flags & OFN_OVERWRITEPROMPT);
  std::string_view ext = r.lpstrDefExt ? r.lpstrDefExt : "";
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  p.extension = ext;
  return p;
}

// Spells each ASCII letter as a pair, so "*.txt" becomes "*.[tT][xX][tT]". "*.*" becomes "*",
// since as a plain pattern it would miss names without a dot.
std::string caseless(std::string_view pattern) {
  if (pattern == "*.*") return "*";
  std::string out;
  for (char c : pattern) {
    // isalpha takes only unsigned char values or EOF, so a negative char must be converted first.
    // Bytes from 0x80 up are copied unchanged.
    auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) && u < 0x80)
      out.append("[").append(1, static_cast<char>(std::tolower(u))).append(1, static_cast<char>(std::toupper(u))).append("]");
    else
      out += c;
  }
  return out;
}

// Follows completeName's rule for the extension but adds no folder; plan has already taken off the
// leading dot.
std::string withExtension(const Plan& p, std::string_view path) {
  std::string out(path);
  size_t base = baseOf(out);
  if (!p.extension.empty() && base < out.size() && out.find('.', base) == std::string::npos)
    out.append(".").append(p.extension);
  return out;
}

// An empty result means the path is acceptable; otherwise it is the message to show.
std::string refusal(const OPENFILENAMEA& r, std::string_view path) {
  if (path.empty() || isSeparator(path.back())) return "Choose a file, not a folder.";
  if (path.find('\0') != std::string_view::npos) return "The name holds a character that cannot be used.";
  // The extra 1 is for the NUL: a buffer of 260 holds 259 characters. The message tests for a zero
  // size because the unsigned subtraction would wrap.
  if (path.size() + 1 > r.nMaxFile)
    return "The path is " + std::to_string(path.size()) + " characters long; the program takes at most " +
           std::to_string(r.nMaxFile ? r.nMaxFile - 1 : 0) + ". Choose a shorter name or folder.";
  return {};
}

bool deliver(OPENFILENAMEA& r, const std::string& path, DWORD filterIndex) {
  // The size is checked before anything is written, so a refused path leaves the caller's record
  // as it was.
  if (!r.lpstrFile || path.size() + 1 > r.nMaxFile) {
    commondlg::extendedError = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::memcpy(r.lpstrFile, path.c_str(), path.size() + 1);
  size_t base = baseOf(path);
  size_t dot = path.rfind('.');
  r.nFileOffset = static_cast<WORD>(base);
  // For "/a/b.txt" the name starts at 3 and the extension at 5. In "/a.d/file" the last dot lies
  // in the folder, so the extension offset is the path's length, at the closing NUL.
  r.nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < base ? path.size() : dot + 1);
  r.nFilterIndex = filterIndex;
  if (r.lpstrFileTitle && r.nMaxFileTitle) GetFileTitleA(path.c_str(), r.lpstrFileTitle, static_cast<WORD>(r.nMaxFileTitle));
  return true;
}

// Passing null takes the chooser out again, and show then leaves that route unset.
void setChooser(Chooser chooser) { installed = chooser; }

}  // namespace platform::filedlg

PLATFORM_API BOOL GetOpenFileNameA(LPOPENFILENAMEA record) { return platform::filedlg::show(record, false); }
PLATFORM_API BOOL GetSaveFileNameA(LPOPENFILENAMEA record) { return platform::filedlg::show(record, true); }

PLATFORM_API short GetFileTitleA(LPCSTR file, LPSTR title, WORD size) {
  if (!file || !*file) return -1;
  std::string_view path = file;
  if (platform::filedlg::isSeparator(path.back())) return -1;
  size_t base = path.find_last_of("/\\");
  std::string_view name = base == std::string_view::npos ? path : path.substr(base + 1);
  // Too small a buffer, or none, gives the size needed with the NUL and writes nothing: "/a/b.txt"
  // with room for 4 returns 6. Zero means the title was copied, and -1 that there is no file name.
  if (!title || name.size() + 1 > size) return static_cast<short>(name.size() + 1);
  std::memcpy(title, name.data(), name.size());
  title[name.size()] = '\0';
  return 0;
}
