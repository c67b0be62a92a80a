/*
 * Gives scripts the operators for printing, page set-up and page information. Printing reads the
 * script's key and value pairs, shows the print dialog, opens a document on the chosen printer and
 * calls the registered hook once per page and copy, with a small cancel dialog alongside. The
 * printer choice travels as one block of bytes: currentSetup takes it from the document,
 * printDialog hands it to the system dialog, and printSetupStore gives the new choice back. The
 * hook, the cancel flag, the cancel dialog and the key list sit in ps, so one job runs at a time,
 * and printInit must come first.
 */
#include "ui/print.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/op.h"
#include "model/achkl.h"
#include "platform/win/dialog.h"
#include "platform/win/print.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "gx/gx.h"

namespace {

// Length of the block's head: five 32-bit words holding 1, the size of the names, the size of the
// mode, and the offsets of the mode and of the names.
constexpr int32_t kSetupHead = 20;

// The ids start at 1 because readArgs takes 0 as "not one of our keys".
enum : int16_t { kKeyName = 1, kKeyData, kKeyMinPage, kKeyMaxPage, kKeyFromPage, kKeyToPage };
constexpr AChklDef kKeys[] = {{kKeyName, "name", "S"},         {kKeyData, "data", "Q"},
                              {kKeyMinPage, "minpage", "I"},   {kKeyMaxPage, "maxpage", "I"},
                              {kKeyFromPage, "frompage", "I"}, {kKeyToPage, "topage", "I"},
                              {0, nullptr, nullptr}};

struct PrintState {
  PrintHook hook = nullptr;
  // Set by the cancel dialog and read by opPrint between pages; opPrint clears it before each job.
  bool aborted = false;
  HWND abortDialog;
  AChklEntry* keys = nullptr;
};
PrintState ps;

// Defaults for a program without these services: no document set-up is found, and storing one is
// declined, so printSetupStore frees the block itself.
void noAttn(int32_t) {}
HWND noModeless(HWND) { return HWND{}; }
bool noDocSetup(const uint8_t**, int32_t*) { return false; }
bool noDocStore(uint8_t*, int32_t) { return false; }
constexpr PrintSeams kSeamDefaults{
    .setAttn = noAttn, .setModeless = noModeless, .docSetup = noDocSetup, .storeDocSetup = noDocStore};

// Reads byte by byte, lowest first, so the block needs no alignment; put32 is its counterpart.
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- The document's set-up ---------------------------------------------------------------

struct SetupParts {
  // Views into the document's block, not copies, so they must be used before the document's set-up
  // is replaced.
  std::span<const uint8_t> devMode, devNames;
};

// The current document's set-up, when it has a sound one.
std::optional<SetupParts> currentSetup() {
  const uint8_t* b = nullptr;
  int32_t size = 0;
  if (!printSeams.docSetup(&b, &size) || !b || !uiPrintSetupCheck(b, size)) return std::nullopt;
  const size_t names = get32(b + 4), mode = get32(b + 8);
  // The mode comes first in the block although its size is stored second; the names follow it.
  return SetupParts{{b + kSetupHead, mode}, {b + kSetupHead + mode, names}};
}

// The dialog takes its set-up as movable global memory. The caller frees the handle, which is null
// when the allocation failed.
HGLOBAL blockOf(std::span<const uint8_t> bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (h) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

// Copies the block out; a null handle gives an empty vector.
std::vector<uint8_t> bytesOf(HGLOBAL h) {
  std::vector<uint8_t> out(GlobalSize(h));
  if (const void* p = GlobalLock(h)) {
    if (!out.empty()) std::memcpy(out.data(), p, out.size());
    GlobalUnlock(h);
  }
  return out;
}

// Resetting the handle makes a second call harmless and leaves the dialog to supply its own
// defaults.
void freeBlock(HGLOBAL* h) {
  if (*h) GlobalFree(*h);
  *h = HGLOBAL{};
}

HWND frameWindow() { return windFrameSeams.mainWnd ? windFrameSeams.mainWnd() : HWND{}; }

// The print dialog with the document's set-up; 0 when chosen, -1 when
// cancelled, else the dialog's error. The range becomes the whole range
// unless the user chose pages.
int32_t printDialog(PRINTDLGA& pd, DWORD flags, int32_t* from, int32_t* to) {
  pd.hwndOwner = frameWindow();
  if (auto setup = currentSetup()) {
    pd.hDevMode = blockOf(setup->devMode);
    pd.hDevNames = blockOf(setup->devNames);
  }
  // Preselects the page range when the caller asked for less than the whole: with pages 1 to 10
  // allowed, 2 to 5 sets the flag and 1 to 10 does not.
  if (pd.nMinPage != pd.nFromPage || pd.nMaxPage != pd.nToPage) pd.Flags |= PD_PAGENUMS;
  pd.Flags = flags | PD_NOWARNING | pd.Flags;
  int32_t result = 0;
  for (bool retried = false;;) {
    if (PrintDlgA(&pd)) break;
    DWORD error = CommDlgExtendedError();
    // A failed dialog with no error code means that the user cancelled.
    if (error == 0) result = -1;
    else if ((error == PDERR_PRINTERNOTFOUND || error == PDERR_NODEFAULTPRN) && !retried) {
      // The stored printer is gone or there is no default one. This is tried once; a second
      // failure of the same kind is returned as the error.
      retried = true;
      freeBlock(&pd.hDevMode);
      freeBlock(&pd.hDevNames);
      // With PD_RETURNDEFAULT the call shows no dialog and fills in the default printer, for which
      // both handles must be null. The flag is then taken off so that the next round shows the
      // dialog.
      pd.Flags = (pd.Flags | PD_RETURNDEFAULT) & ~PD_NOWARNING;
      PrintDlgA(&pd);
      if (pd.hDC) DeleteDC(pd.hDC);  // the dialog shown next makes the one used
      pd.hDC = HDC{};
      pd.Flags &= ~PD_RETURNDEFAULT;
      continue;
    } else result = static_cast<int32_t>(error);
    break;
  }
  if (result == 0) {
    std::vector<uint8_t> mode = bytesOf(pd.hDevMode), names = bytesOf(pd.hDevNames);
    printSetupStore(mode, names);
    // Some choices come back without a device context although one was asked for; it is then
    // opened from the chosen names.
    if ((pd.Flags & PD_RETURNDC) && !pd.hDC) {
      if (auto n = platform::decodeDevNames(names))
        pd.hDC = CreateDCA(n->driver.c_str(), n->device.c_str(), n->output.c_str(), nullptr);
    }
  }
  freeBlock(&pd.hDevMode);
  freeBlock(&pd.hDevNames);
  if (!(pd.Flags & PD_PAGENUMS)) {
    *from = pd.nMinPage;
    *to = pd.nMaxPage;
  } else {
    *from = pd.nFromPage;
    *to = pd.nToPage;
  }
  return result;
}

// ---- "aPageSetup" and "aPageInfo" ------------------------------------------------------------

int opPageSetup(int32_t* confirmed) {
  PRINTDLGA pd;
  int32_t from = 0, to = 0;
  *confirmed = printDialog(pd, PD_PRINTSETUP, &from, &to) == 0;
  // Page set-up prints nothing, so a context that came with the dialog is given up here.
  if (pd.hDC) DeleteDC(pd.hDC);
  HWND output;
  gxGetWindow(&output);
  if (output && output != kGxPortWindow) EnableWindow(output, TRUE);
  return 0;
}

// The printer's information context: the document's set-up, else the
// profile's printer; null when there is none.
HDC printerInfo() {
  // An information context is enough for asking the printer's measures, and no document is started
  // with it.
  if (auto setup = currentSetup()) {
    auto names = platform::decodeDevNames(setup->devNames);
    auto mode = platform::decodeDevMode(setup->devMode);
    if (!names) return HDC{};
    return CreateICA(names->driver.c_str(), names->device.c_str(), nullptr, mode ? &*mode : nullptr);
  }
  char device[128];
  // The profile holds name, driver and port separated by commas: "Laser,winspool,LPT1:" gives the
  // name "Laser", the driver "winspool" and the port "LPT1:". If any of the three is missing there
  // is no printer.
  GetProfileStringA("windows", "device", "", device, sizeof device);
  std::string_view v(device);
  size_t a = v.find(','), b = a == std::string_view::npos ? a : v.find(',', a + 1);
  if (b == std::string_view::npos) return HDC{};
  std::string name(v.substr(0, a)), driver(v.substr(a + 1, b - a - 1)), port(v.substr(b + 1));
  if (name.empty() || driver.empty() || port.empty()) return HDC{};
  return CreateICA(driver.c_str(), name.c_str(), nullptr, nullptr);
}

// Returns the printable area in the printer's pixels and its pixels per inch. Without a printer
// the defaults stand, so a script can lay out pages all the same.
int opPageInfo(FeArgSlot* rect, int32_t* resX, int32_t* resY) {
  int32_t r[4] = {0, 0, 850, 1100};  // a letter page at 100 per inch
  *resX = *resY = 100;
  if (HDC ic = printerInfo()) {
    r[2] = GetDeviceCaps(ic, HORZRES);
    r[3] = GetDeviceCaps(ic, VERTRES);
    *resX = GetDeviceCaps(ic, LOGPIXELSX);
    *resY = GetDeviceCaps(ic, LOGPIXELSY);
    DeleteDC(ic);
  }
  for (int k = 0; k < 4; ++k) rect[k].i = r[k];
  return 0;
}

// ---- "aPrint" ------------------------------------------------------------------------------------

struct PrintArgs {
  char name[256] = "";
  void* data = nullptr;
  int32_t minPage = 1, maxPage = 1;
  // Left unset when the script does not name them, so opPrint can fall back to the page limits
  // whatever the order of the keys.
  std::optional<int32_t> from, to;
};

// Walks the array as key and value pairs. An odd length or a value of the wrong type is an error,
// unknown keys are passed over, and a repeated key takes its last value.
int readArgs(const FeObj* arg, PrintArgs& a) {
  if (!feIs(arg, FeType::Array)) return FE_TYPECHECK;
  if (feArrayLength(arg) % 2) return FE_LENGTHCHECK;
  for (int32_t i = 0; i + 1 < feArrayLength(arg); i += 2) {
    const FeObj* key = feArrayAt(arg, i);
    AChklValue rec;
    int id = feIs(key, FeType::Name) ? uiAIdl(ps.keys, key, &rec) : 0;
    if (id == 0) continue;  // not one of ours
    if (uiAChkl(ps.keys, key, feArrayAt(arg, i + 1), &rec) == 0) return rec.error;
    switch (id) {
      case kKeyName: {
        // 255 characters and the closing zero fill the 256 bytes of the name.
        const size_t n = static_cast<size_t>(std::min(rec.number, 255));  // longer names are cut
        std::memcpy(a.name, rec.ptr, n);
        a.name[n] = '\0';
        break;
      }
      case kKeyData: a.data = rec.ptr; break;
      case kKeyMinPage: a.minPage = rec.number; break;
      case kKeyMaxPage: a.maxPage = rec.number; break;
      case kKeyFromPage: a.from = rec.number; break;
      case kKeyToPage: a.to = rec.number; break;
      default: break;
    }
  }
  return 0;
}

// The abort dialog's template, built once.
const std::vector<BYTE>& abortTemplate() {
  static const std::vector<BYTE> bytes =
      platform::DialogTemplateBuilder(0x00C00080, 20, 16, 90, 44, "Printing")
          .item(kDlgAtomButton, "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 29, 24,
                32, 14)
          .item(kDlgAtomStatic, "Print in progress", -1, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 8, 90, 8)
          .bytes();
  return bytes;
}

INT_PTR printAbortProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: SetFocus(GetDlgItem(dialog, IDCANCEL)); return TRUE;
    // Any command from this dialog counts as a cancel. It only raises the flags; opPrint stops at
    // its next test and cleanUp removes the dialog.
    case WM_COMMAND:
      printSeams.setAttn(1);
      ps.aborted = true;
      return TRUE;
    default: return FALSE;
  }
}

// Takes the abort dialog's messages, so it shows and its Cancel is heard
// between pages even when the hook pumps none.
void pumpAbortDialog() {
  MSG m;
  // The dialog is tested again on each turn because handling a message can destroy it. Messages
  // for other windows stay in the queue.
  while (ps.abortDialog && IsWindow(ps.abortDialog) && PeekMessageA(&m, ps.abortDialog, 0, 0, PM_REMOVE))
    if (!IsDialogMessageA(ps.abortDialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
}

struct Job {
  HDC dc;
  Wind* window = nullptr;
  // The window disabled while the job runs; null when the current output is the port window, which
  // is left alone.
  HWND output;
  HWND previousModeless;
  bool wasInverted = false;
};

// Ends what a job set up, in the order it was set up.
void cleanUp(Job& job) {
  if (job.window) windRelease(job.window);
  DeleteDC(job.dc);
  uiColorSeams.setInverted(job.wasInverted);
  uiCheckMonochrome(HDC{});
  // The owner is enabled before the dialog goes; otherwise Windows would have to activate some
  // other window.
  if (job.output) EnableWindow(job.output, TRUE);
  if (ps.abortDialog) {
    printSeams.setModeless(job.previousModeless);
    DestroyWindow(ps.abortDialog);
    ps.abortDialog = HWND{};
  }
}

// Errors are returned only for bad arguments. A cancel or a printer that does not start returns 0
// like a finished job, and out is 0 in each case.
int opPrint(const FeObj* arg, int32_t* out) {
  *out = 0;
  PrintArgs a;
  if (int rc = readArgs(arg, a)) return rc;
  ps.aborted = false;
  PRINTDLGA pd;
  pd.nMinPage = static_cast<WORD>(a.minPage);
  pd.nMaxPage = static_cast<WORD>(a.maxPage);
  // A missing first or last page takes the limit, which printDialog then treats as the whole
  // range.
  pd.nFromPage = static_cast<WORD>(a.from.value_or(a.minPage));
  pd.nToPage = static_cast<WORD>(a.to.value_or(a.maxPage));
  int32_t from = 0, to = 0;
  if (printDialog(pd, PD_RETURNDC | PD_NOSELECTION, &from, &to) != 0 || !pd.hDC) {
    // A context can be there even though the dialog did not succeed.
    if (pd.hDC) DeleteDC(pd.hDC);
    return 0;
  }
  Job job;
  job.dc = pd.hDC;
  // The hook receives the resolution and the page in the printer's pixels.
  PrintPort port{job.dc, GetDeviceCaps(job.dc, LOGPIXELSX), GetDeviceCaps(job.dc, LOGPIXELSY),
                 {0, 0, GetDeviceCaps(job.dc, HORZRES), GetDeviceCaps(job.dc, VERTRES)}};
  job.window = windCreateOffscreen(kGxPortWindow, port.page);
  gxGetWindow(&job.output);
  if (job.output == kGxPortWindow) job.output = HWND{};
  HCURSOR cursor = SetCursor(LoadCursorA(HINSTANCE{}, IDC_WAIT));

  DOCINFOA info;
  info.lpszDocName = a.name;
  info.lpszDatatype = "BITMAP";
  if (StartDocA(job.dc, &info) <= 0) {  // nothing to print into
    SetCursor(cursor);
    cleanUp(job);
    return 0;
  }
  DLGTEMPLATEA tmpl{abortTemplate().data(), abortTemplate().size()};
  ps.abortDialog = CreateDialogIndirectParamA(HINSTANCE{}, &tmpl, job.output, printAbortProc, 0);
  if (!ps.abortDialog) {
    SetCursor(cursor);
    MessageBoxA(job.output, "NULL Abort window handle", "", MB_OK | MB_ICONERROR);
    // The document is already open here, so it has to be dropped before its context is deleted.
    AbortDoc(job.dc);
    cleanUp(job);
    return 0;
  }
  // From here on the cancel dialog is the program's modeless dialog; the previous one is kept so
  // that cleanUp can restore it.
  job.previousModeless = printSeams.setModeless(ps.abortDialog);
  ShowWindow(ps.abortDialog, SW_SHOW);
  UpdateWindow(ps.abortDialog);
  pumpAbortDialog();
  // Disabled only once the cancel dialog is up, so the user keeps a window that takes input.
  if (job.output) EnableWindow(job.output, FALSE);
  SetCursor(cursor);

  // Pages are printed in normal colours even when the screen is inverted; cleanUp restores the
  // setting saved here.
  job.wasInverted = uiColorSeams.inverted();
  uiColorSeams.setInverted(false);
  uiCheckMonochrome(job.dc);
  if (ps.hook) {
    // The negative vertical resolution turns the y axis round, since the printer's rows count
    // downwards.
    const double resolution[2] = {static_cast<double>(port.resX), -static_cast<double>(port.resY)};
    const GxRect page{port.page[0], port.page[1], port.page[2], port.page[3]};
    // Copies are made by running the whole range again: pages 1 to 3 in 2 copies call the hook six
    // times, in the order 1, 2, 3, 1, 2, 3.
    for (int32_t copy = 1; copy <= pd.nCopies && !ps.aborted; ++copy) {
      print("Printing copy:%d\n", copy);
      for (int16_t n = static_cast<int16_t>(from); n <= static_cast<int16_t>(to) && !ps.aborted; ++n) {
        StartPage(job.dc);
        gxPushPort(job.dc, resolution, &page);
        ps.hook(job.window, n, a.data, &port);
        // Gives a cancel made during the page its effect before the page is ended; an aborted page
        // is left to AbortDoc.
        pumpAbortDialog();
        if (!ps.aborted) EndPage(job.dc);
        gxPopPort();
        // After 32767 the 16-bit counter would wrap to a negative page and the loop would not end.
        if (n == INT16_MAX) break;
      }
    }
  }
  if (ps.aborted) AbortDoc(job.dc);  // the file is not left half written
  else EndDoc(job.dc);
  cleanUp(job);
  return 0;
}

// Where the last "aPrint" put its file, and why it wrote none: "path" and
// an empty reason, or an empty path and the reason (empty too when nothing
// was printed, as after a cancel).
int opPrintedFile(FeTextOut* path, FeTextOut* reason) {
  int error = 0;
  const std::string placed = LastPrintedFile(&error);
  // The error number is turned into text by strerror; 0 gives an empty reason.
  const std::string why = error ? std::strerror(error) : "";
  path->text = strMake(placed.data(), static_cast<int32_t>(placed.size()), nullptr);
  path->length = static_cast<int32_t>(placed.size());
  reason->text = strMake(why.data(), static_cast<int32_t>(why.size()), nullptr);
  reason->length = static_cast<int32_t>(why.size());
  return 0;
}

}  // namespace

PrintSeams printSeams = kSeamDefaults;
void printSeamsReset() { printSeams = kSeamDefaults; }

void uiSetPrintHook(PrintHook hook) { ps.hook = hook; }

bool uiPrintSetupCheck(const uint8_t* block, int32_t size) {
  if (!block || size < kSetupHead) return false;
  // Held in 64 bits so that two large sizes cannot wrap round to a sum that happens to match.
  const uint64_t names = get32(block + 4), mode = get32(block + 8);
  if (kSetupHead + names + mode != static_cast<uint64_t>(size)) return false;
  // The DEVMODE's own sizes describe exactly its part.
  if (mode < 40) return false;
  const uint8_t* m = block + kSetupHead;
  // The two sizes are 16-bit words at offsets 36 and 38 of the DEVMODE, which is why its part
  // needs at least 40 bytes. With 156 and 100 the part must be exactly 256 bytes long.
  const uint64_t dmSize = static_cast<uint64_t>(m[36] | m[37] << 8), dmExtra = static_cast<uint64_t>(m[38] | m[39] << 8);
  if (dmSize + dmExtra != mode) return false;
  return platform::decodeDevNames({m + mode, names}).has_value();
}

// Packs both parts behind the head. A mode of 220 bytes and names of 60 make a block of 300 with
// the words 1, 60, 220, 20 and 240.
void printSetupStore(std::span<const uint8_t> devMode, std::span<const uint8_t> devNames) {
  const int32_t size = static_cast<int32_t>(kSetupHead + devMode.size() + devNames.size());
  uint8_t* block = nullptr;
  uAllocT(&block, nullptr, size);
  put32(block, 1);
  put32(block + 4, static_cast<uint32_t>(devNames.size()));
  put32(block + 8, static_cast<uint32_t>(devMode.size()));
  put32(block + 12, kSetupHead);
  put32(block + 16, static_cast<uint32_t>(kSetupHead + devMode.size()));
  if (!devMode.empty()) std::memcpy(block + kSetupHead, devMode.data(), devMode.size());
  if (!devNames.empty()) std::memcpy(block + kSetupHead + devMode.size(), devNames.data(), devNames.size());
  // When the seam accepts the block it belongs to the document; otherwise it is freed here.
  if (!printSeams.storeDocSetup(block, size)) uFree(&block);
}

// Each signature string describes its function's parameters, so the two have to change together.
void printInit() {
  feInstallOpDS<opPrint>("aPrint", "O#I");
  feInstallOpDS<opPageSetup>("aPageSetup", "!#B");
  feInstallOpDS<opPageInfo>("aPageInfo", "!#A{4I}2I");
  feInstallOpDS<opPrintedFile>("aPrintedFile", "!#SS");
  uiDefAChkl(&ps.keys, kKeys);
}

// readArgs looks its keys up in this list, so it has to outlive the last "aPrint".
void printExit() { uiAChklFree(&ps.keys); }
