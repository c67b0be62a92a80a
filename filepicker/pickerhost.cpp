// The file-dialog program: started by the main program for one file dialog,
// it fetches the request over the pipe named on its command line, shows the
// open or save dialog and sends the chosen path back.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/pickerlink.h"
#include "filepicker/gtkchooser.h"
#include "filepicker/pickreq.h"
#include "platform/src/backend.h"
#include "platform/src/codepage.h"
#include "platform/src/file_dialog.h"
#include "platform/win/commdlg.h"
#include "platform/win/kernel.h"
#include "platform/win/pipes.h"
#include "platform/win/user.h"

namespace {

// Milliseconds, the unit in which CallNamedPipeA takes its time-out: 30 seconds.
constexpr DWORD kPipeWait = 30000;
// Counts the closing NUL, so the longest initial name is 259 bytes.
constexpr DWORD kNameSize = 260;

// The defaults describe an open dialog that gave nothing; a failed save differs only in its
// filterIndex of 0.
struct DialogResult {
  bool ok = false;
  std::string file;
  std::string fileTitle;
  DWORD flags = 0;
  int filterIndex = -1;
  std::string chosenFilter;
  bool readOnly = false;
};

// The record both dialogs share; false when the initial name does not fit.
bool fillRecord(OPENFILENAMEA& r, const std::string& file, const std::string& filter, int filterIndex,
                const std::string& folder, const std::string& title, HWND owner, DWORD flags, char* name,
                char* fileTitle) {
  // A name of exactly 260 bytes is refused too, because at least one NUL must remain after the
  // copied bytes.
  if (file.size() >= kNameSize) return false;
  std::memset(name, 0, kNameSize);
  std::memcpy(name, file.data(), file.size());
  std::memset(fileTitle, 0, kNameSize);
  // The record only borrows its strings: filter, folder, title and the two buffers belong to the
  // caller and must outlive the dialog call.
  r.lStructSize = kOpenFileNameSize;
  r.hwndOwner = owner;
  r.lpstrFilter = filter.c_str();
  r.nFilterIndex = static_cast<DWORD>(filterIndex);
  r.lpstrFile = name;
  r.nMaxFile = kNameSize;
  r.lpstrFileTitle = fileTitle;
  r.nMaxFileTitle = kNameSize;
  r.lpstrInitialDir = folder.c_str();
  r.lpstrTitle = title.c_str();
  r.Flags = flags;
  return true;
}

DialogResult result(const OPENFILENAMEA& r, const std::string& converted, const char* name, const char* fileTitle) {
  DialogResult d;
  d.ok = true;
  d.file = pickCutAtNul(std::string_view(name, kNameSize));
  d.fileTitle = pickCutAtNul(std::string_view(fileTitle, kNameSize));
  d.flags = r.Flags;
  d.filterIndex = static_cast<int>(r.nFilterIndex);
  // nFilterIndex counts pairs from 1. With "Text|*.txt|All|*.*" and index 2 this is "All", a NUL
  // and "*.*"; the NUL stays inside the string, so c_str() would show only "All".
  d.chosenFilter = pickNulField(converted, d.filterIndex);
  d.readOnly = (r.Flags & OFN_READONLY) != 0;
  return d;
}

DialogResult ShowOpenDialog(const std::string& file, const std::string& filter, int filterIndex,
                            const std::string& folder, const std::string& title, HWND owner, DWORD extraFlags,
                            bool fileMustExist, bool multiSelect, bool readOnly, bool hideReadOnly) {
  // Bits 0x20 and 0x40 are taken out of the caller's extra flags before the options are added;
  // exchange passes 0, so nothing is lost there.
  DWORD flags = extraFlags & ~DWORD{0x60};
  if (fileMustExist) flags |= OFN_FILEMUSTEXIST;
  if (multiSelect) flags |= OFN_ALLOWMULTISELECT;
  if (readOnly) flags |= OFN_READONLY;
  if (hideReadOnly) flags |= OFN_HIDEREADONLY;
  // Kept in a local because the record points into it during the dialog and result reads it again
  // for the chosen pair.
  std::string converted = pickConvertFilter(filter);
  char name[kNameSize], fileTitle[kNameSize];
  OPENFILENAMEA r;
  if (!fillRecord(r, file, converted, filterIndex, folder, title, owner, flags, name, fileTitle) ||
      !GetOpenFileNameA(&r))
    return DialogResult{};
  return result(r, converted, name, fileTitle);
}

DialogResult saveFailed() {
  DialogResult d;
  d.filterIndex = 0;
  return d;
}

DialogResult ShowSaveDialog(const std::string& file, const std::string& filter, int filterIndex,
                            const std::string& folder, const std::string& title, const std::string& defaultExt,
                            HWND owner, DWORD extraFlags, bool overwritePrompt) {
  DWORD flags = (extraFlags & ~DWORD{0x60}) | OFN_HIDEREADONLY;
  if (overwritePrompt) flags |= OFN_OVERWRITEPROMPT;
  std::string converted = pickConvertFilter(filter);
  char name[kNameSize], fileTitle[kNameSize];
  OPENFILENAMEA r;
  if (!fillRecord(r, file, converted, filterIndex, folder, title, owner, flags, name, fileTitle))
    return saveFailed();
  r.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  if (!GetSaveFileNameA(&r)) return saveFailed();
  r.lpstrDefExt = nullptr;
  return result(r, converted, name, fileTitle);
}

// Set by main before the window exists, since exchange runs while the window is being created.
std::string pipeName;
// The request's owner, stored before the dialog opens. showChooser passes it to the module, while
// the record's hwndOwner is this program's own window.
int32_t callerHandle = 0;

// The empty answer: no path.
void answerNothing() {
  // The module gets this function as a callback in ChooserCall. It makes a full pipe call of its
  // own and drops both the result and the reply.
  std::array<uint8_t, kPickerMessageSize> answer{}, reply{};
  DWORD got = 0;
  CallNamedPipeA(pipeName.c_str(), answer.data(), kPickerMessageSize, reply.data(), kPickerMessageSize, &got, kPipeWait);
}

// Says why no dialog can be shown, unless the run is headless on purpose
// or its answers are scripted.
void noDisplayLogged() {
  if (platform::backend::onX11() || std::getenv("PLATFORM_ANSWERS")) return;
  const char* backend = std::getenv("PLATFORM_BACKEND");
  if (backend && std::strcmp(backend, "headless") == 0) return;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    std::fputs("FilePickerHost: no display (DISPLAY is not set) to show the file dialog on; no path chosen\n", stderr);
  else
    std::fprintf(stderr, "FilePickerHost: the display \"%s\" cannot be opened for the file dialog; no path chosen\n",
                 display);
}

// Makes two pipe calls. The first sends zeros and brings back the request. The second carries the
// answer and follows whatever happened in between, so an unreadable request, a cancelled dialog
// and a path that does not fit all go back as zeros.
void exchange(HWND self) {
  std::array<uint8_t, kPickerMessageSize> answer{};
  std::array<uint8_t, kPickerMessageSize> request{};
  DWORD got = 0;
  if (!CallNamedPipeA(pipeName.c_str(), answer.data(), kPickerMessageSize, request.data(), kPickerMessageSize, &got,
                      kPipeWait))
    return;  // nobody to answer: no dialog
  // Only the bytes received are parsed. The rest of the buffer is zero and would otherwise pass
  // for the closing NUL of a field that was cut short.
  if (auto r = pickParseRequest(std::span<const uint8_t>(request.data(), got))) {
    noDisplayLogged();
    callerHandle = r->owner;
    // Open starts with no name and demands an existing file; save starts from the requested name,
    // asks before overwriting and takes its extension from the filter. Both start on the first
    // filter pair.
    DialogResult d = r->mode == 'O'
                         ? ShowOpenDialog("", r->filter, 1, r->folder, r->title, self, 0, true, false, false, false)
                         : ShowSaveDialog(r->file, r->filter, 1, r->folder, r->title,
                                          pickDefaultExtension(r->filter), self, 0, true);
    if (d.ok) answer = pickAnswer(d.file);
  }
  std::array<uint8_t, kPickerMessageSize> reply{};
  CallNamedPipeA(pipeName.c_str(), answer.data(), kPickerMessageSize, reply.data(), kPickerMessageSize, &got,
                 kPipeWait);
}

// The chooser module, from the program's own folder, loaded at the first
// dialog shown on a display; nothing when it cannot be loaded (logged).
decltype(&kxChooserShow) chooserModule() {
  // Runs once: a failed load is remembered as null, so later dialogs neither try again nor repeat
  // the message.
  static decltype(&kxChooserShow) show = [] () -> decltype(&kxChooserShow) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string module = (self.parent_path() / kChooserModule).string();
    // Without the program's own path the module's folder is unknown, and dlopen is not tried. The
    // library is not closed again, which keeps the returned entry valid.
    void* lib = ec ? nullptr : dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = lib ? dlsym(lib, kChooserEntry) : nullptr;
    if (!entry) {
      const char* why = dlerror();
      std::fprintf(stderr, "FilePickerHost: the file chooser cannot be loaded (%s); no path chosen\n",
                   why ? why : module.c_str());
    }
    return reinterpret_cast<decltype(&kxChooserShow)>(entry);
  }();
  return show;
}

// Hands the module the program's functions as pointers. It has static storage, so the address
// given in ChooserCall stays valid after showChooser returns.
constexpr ChooserLayer kLayer{
    .plan = platform::filedlg::plan,
    .caseless = platform::filedlg::caseless,
    .withExtension = platform::filedlg::withExtension,
    .refusal = platform::filedlg::refusal,
    .deliver = platform::filedlg::deliver,
    .ansiToUtf8 = platform::codepage::ansiToUtf8,
};

platform::commondlg::Outcome showChooser(OPENFILENAMEA& record, bool save) {
  auto show = chooserModule();
  if (!show) return platform::commondlg::Outcome::cancelled;
  return show(record, save, ChooserCall{&kLayer, callerHandle, answerNothing});
}

LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // CreateWindowExA sends WM_CREATE before it returns, so the whole exchange, dialog included,
  // happens inside that call.
  if (msg == WM_CREATE) exchange(hwnd);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// What GTK and the libraries below it allocate once and keep to the end of
// the program; they carry no frame pointers, so such a block is known only
// by the library that made it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
         "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\n"
         "leak:libdbus-1.so\nleak:libatk\nleak:libepoxy.so\nleak:libgdk_pixbuf\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  // Only the endpoint the main program named: never a well-known one.
  if (argc < 4 || std::strncmp(argv[3], kPickerPipePrefix, std::strlen(kPickerPipePrefix)) != 0) return 1;
  // The pipe name, the chooser and the window class must all be in place before CreateWindowExA,
  // which runs the exchange.
  pipeName = argv[3];
  platform::filedlg::setChooser(showChooser);
  WNDCLASSA cls{};
  cls.lpfnWndProc = formProc;
  cls.lpszClassName = "Form1";
  RegisterClassA(&cls);
  HWND form = CreateWindowExA(0, "Form1", "FilePicker", WS_POPUP, 0, 0, 0, 0, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  // The exchange is over by now, so no message loop follows. The exit code is 0 whether or not a
  // path was chosen.
  if (form) DestroyWindow(form);
  return 0;
}
