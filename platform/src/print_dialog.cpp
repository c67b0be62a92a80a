// The print dialog, the printer set-up blocks and their byte layouts.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/src/common_dialog.h"
#include "platform/src/print_internal.h"
#include "platform/win/dialog.h"

namespace platform {
namespace {

// Runs the print and print set-up dialogs of the file printer, and converts its set-up records to
// and from the little-endian bytes that callers hold in global memory blocks. PrintDlgA decodes
// and checks the caller's blocks, fills a Choice and hands it to commondlg::run together with
// applyAnswer and dialogProc, which both edit a copy and store it only once accepted. The result
// is encoded into two new blocks that replace the caller's, and a device context is made on
// request. The helpers in the print namespace settle the default printer and the page a set-up
// means.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Low half first, whatever the host's own byte order: 0x12345678 is stored as 78 56 34 12.
void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}
// Reads byte by byte, so p needs no alignment; the bytes 2C 01 give 0x012C, which is 300.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }

// The fields after the device name, in stored order: offset and width.
template <typename Visit>
void devModeFields(Visit&& visit, auto& m) {
  // One list serves both directions, so encoder and decoder cannot drift apart. The width comes
  // from the member's type, so an offset must agree with the types before it: dmFields at 40 takes
  // four bytes and puts dmOrientation at 44.
  visit(32, m.dmSpecVersion);
  visit(34, m.dmDriverVersion);
  visit(36, m.dmSize);
  visit(38, m.dmDriverExtra);
  visit(40, m.dmFields);
  visit(44, m.dmOrientation);
  visit(46, m.dmPaperSize);
  visit(48, m.dmPaperLength);
  visit(50, m.dmPaperWidth);
  visit(52, m.dmScale);
  visit(54, m.dmCopies);
  visit(56, m.dmDefaultSource);
  visit(58, m.dmPrintQuality);
  visit(60, m.dmColor);
  visit(62, m.dmDuplex);
  visit(64, m.dmYResolution);
  visit(66, m.dmTTOption);
  visit(68, m.dmCollate);
  // The offset jumps from 70 to 102 because the 32-byte form name lies between; both directions
  // copy it separately.
  visit(102, m.dmLogPixels);
  visit(104, m.dmBitsPerPel);
  visit(108, m.dmPelsWidth);
  visit(112, m.dmPelsHeight);
  visit(116, m.dmDisplayFlags);
  visit(120, m.dmDisplayFrequency);
  visit(124, m.dmICMMethod);
  visit(128, m.dmICMIntent);
  visit(132, m.dmMediaType);
  visit(136, m.dmDitherType);
  visit(140, m.dmReserved1);
  visit(144, m.dmReserved2);
  visit(148, m.dmPanningWidth);
  visit(152, m.dmPanningHeight);
}

}  // namespace

void encodeDevMode(const DEVMODEA& mode, std::span<uint8_t, kDevModeSize> out) {
  uint8_t* p = out.data();
  std::memcpy(p, mode.dmDeviceName, 32);
  std::memcpy(p + 70, mode.dmFormName, 32);
  devModeFields(
      [p](size_t at, auto v) {
        // The unsigned cast keeps the bit pattern of signed fields, so a short of -1 is stored as
        // FF FF.
        if constexpr (sizeof v == 2) put16(p + at, static_cast<uint16_t>(v));
        else put32(p + at, static_cast<uint32_t>(v));
      },
      mode);
}

std::optional<DEVMODEA> decodeDevMode(std::span<const uint8_t> bytes) {
  // Longer input is accepted and its tail ignored; only a block too short for the fixed fields is
  // refused.
  if (bytes.size() < kDevModeSize) return std::nullopt;
  const uint8_t* p = bytes.data();
  DEVMODEA m;
  std::memcpy(m.dmDeviceName, p, 32);
  std::memcpy(m.dmFormName, p + 70, 32);
  // The stored names may fill all 32 bytes without a terminator, and PrintDlgA runs strcmp on the
  // device name, which would then read past the array.
  m.dmDeviceName[31] = m.dmFormName[31] = '\0';
  devModeFields(
      [p](size_t at, auto& v) {
        using T = std::remove_reference_t<decltype(v)>;
        // The cast back to the field's own type restores the sign: FF FF becomes -1 in a short.
        if constexpr (sizeof(T) == 2) v = static_cast<T>(get16(p + at));
        else v = static_cast<T>(get32(p + at));
      },
      m);
  return m;
}

// Builds four 16-bit header values followed by the terminated strings; offsets count bytes from
// the block's start. With "pdf", "PDF file" and "FILE:" the driver is at 8, the device at 12 and
// the output at 21, 27 bytes in all.
std::vector<uint8_t> encodeDevNames(const DevNamesText& names) {
  std::vector<uint8_t> out(8);
  auto text = [&out](const std::string& s) {
    size_t at = out.size();
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    return static_cast<uint16_t>(at);
  };
  // The header is filled in only after this line, because each offset is known once the strings
  // before it are appended.
  uint16_t driver = text(names.driver), device = text(names.device), output = text(names.output);
  put16(&out[0], driver);
  put16(&out[2], device);
  put16(&out[4], output);
  put16(&out[6], names.wDefault);
  return out;
}

std::optional<DevNamesText> decodeDevNames(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return std::nullopt;
  auto text = [&bytes](uint16_t at, std::string* out) {
    // An offset below 8 would point into the header, and one at or past the end has nothing to
    // read.
    if (at < 8 || at >= bytes.size()) return false;
    // The search is bounded by the block, so a string without a terminator is refused rather than
    // read beyond the end.
    const void* end = std::memchr(bytes.data() + at, 0, bytes.size() - at);
    if (!end) return false;
    out->assign(reinterpret_cast<const char*>(bytes.data() + at), static_cast<const uint8_t*>(end) - bytes.data() - at);
    return true;
  };
  DevNamesText n;
  if (!text(get16(&bytes[0]), &n.driver) || !text(get16(&bytes[2]), &n.device) || !text(get16(&bytes[4]), &n.output))
    return std::nullopt;
  n.wDefault = get16(&bytes[6]);
  return n;
}

// Sizes are pixels at 300 to the inch: 8.5 x 300 = 2550, and 210 / 25.4 x 300 = 2480.3, rounded to
// 2480. An unknown paper gives nullopt, which pageOf uses as its test.
std::optional<SIZE> printerPageSize(short paper, short orientation) {
  SIZE s;
  if (paper == DMPAPER_LETTER) s = SIZE{2550, 3300};       // 8.5 x 11 in
  else if (paper == DMPAPER_A4) s = SIZE{2480, 3508};      // 210 x 297 mm
  else return std::nullopt;
  // Any other orientation value, zero included, keeps the portrait size.
  if (orientation == DMORIENT_LANDSCAPE) std::swap(s.cx, s.cy);
  return s;
}

namespace print {

std::string deviceProfile() {
  // A variable that is set but empty is returned as it is, so it does not fall back to the
  // built-in printer.
  if (const char* v = std::getenv("PLATFORM_PRINTER_DEVICE")) return v;
  return std::string(kPrinterDevice) + "," + kPrinterDriver + "," + kPrinterPort;
}

bool haveDefaultPrinter() {
  // The whole text must match, so an override that differs only in its port also makes PrintDlgA
  // stop with PDERR_NODEFAULTPRN.
  return deviceProfile() == std::string(kPrinterDevice) + "," + kPrinterDriver + "," + kPrinterPort;
}

void pageOf(const DEVMODEA* mode, short* paper, short* orientation) {
  *paper = DMPAPER_LETTER;
  *orientation = DMORIENT_PORTRAIT;
  if (!mode) return;
  // The size lookup doubles as the check for a known paper. The result therefore has a size in
  // every case, and createPrinterDc relies on that when it dereferences the lookup untested.
  if ((mode->dmFields & DM_PAPERSIZE) && printerPageSize(mode->dmPaperSize, DMORIENT_PORTRAIT))
    *paper = mode->dmPaperSize;
  if ((mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE)
    *orientation = DMORIENT_LANDSCAPE;
}

}  // namespace print

namespace {

// What the dialog shows and what the user chose.
struct Choice {
  bool setup = false;
  DWORD flags = 0;
  // PrintDlgA clamps these so that minPage <= from <= to <= maxPage before the dialog runs; with
  // PD_RETURNDEFAULT the values here stand.
  WORD copies = 1, from = 1, to = 1, minPage = 1, maxPage = 1;
  short paper = DMPAPER_LETTER, orientation = DMORIENT_PORTRAIT;
};

// Succeeds only when the whole text is a number that fits an int: "2x", "" and " 2" all fail.
bool number(std::string_view text, int* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc{} && end == text.data() + text.size();
}

// "copies=2 from=1 to=2 paper=a4 orientation=landscape all"; the range and
// copies only in the print variant, within the page limits.
bool applyAnswer(std::string_view argument, void* ctx) {
  // Works on a copy, so a refused answer leaves the caller's Choice as it was, even if its first
  // words were valid.
  Choice c = *static_cast<Choice*>(ctx);
  bool ranged = false;
  while (!argument.empty()) {
    size_t space = argument.find(' ');
    std::string_view word = argument.substr(0, space);
    argument = space == std::string_view::npos ? std::string_view{} : argument.substr(space + 1);
    // Leading or doubled blanks produce empty words.
    if (word.empty()) continue;
    size_t eq = word.find('=');
    // A word without "=", such as "all", becomes the key with an empty value.
    std::string_view key = word.substr(0, eq), value = eq == std::string_view::npos ? "" : word.substr(eq + 1);
    int n = 0;
    // A bad value falls through the chain just like an unknown key, so "paper=legal" is refused.
    // Paper and orientation come before the set-up test because both variants take them.
    if (key == "paper" && value == "letter") c.paper = DMPAPER_LETTER;
    else if (key == "paper" && value == "a4") c.paper = DMPAPER_A4;
    else if (key == "orientation" && value == "portrait") c.orientation = DMORIENT_PORTRAIT;
    else if (key == "orientation" && value == "landscape") c.orientation = DMORIENT_LANDSCAPE;
    else if (c.setup) return false;
    else if (key == "all" && value.empty()) c.flags &= ~PD_PAGENUMS;
    else if (key == "copies" && number(value, &n) && n >= 1 && n <= 9999) c.copies = static_cast<WORD>(n);
    else if ((key == "from" || key == "to") && !(c.flags & PD_NOPAGENUMS) && number(value, &n) && n >= c.minPage &&
             n <= c.maxPage) {
      (key == "from" ? c.from : c.to) = static_cast<WORD>(n);
      ranged = true;
    } else return false;
  }
  // Applied after the loop, so a page number wins over "all" whichever comes first.
  if (ranged) c.flags |= PD_PAGENUMS;
  // Checked last so that the two ends may come in either order. With to at 1 and a limit of 5,
  // "from=3" alone is refused, while "from=3 to=4" passes.
  if ((c.flags & PD_PAGENUMS) && c.from > c.to) return false;
  *static_cast<Choice*>(ctx) = c;
  return true;
}

// ---- The dialog on a display --------------------------------------------------------
enum : int {
  kIdCopies = 100, kIdAll, kIdPages, kIdFrom, kIdTo,
  kIdLetter = 110, kIdA4, kIdPortrait, kIdLandscape
};

// WS_GROUP starts a radio group that lasts until the next item with that style. Portrait carries
// it so that choosing an orientation does not clear the paper, and OK carries it to end the group
// before it.
std::vector<BYTE> dialogTemplate(bool setup) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 180, setup ? 90 : 100,
                          setup ? "Print Setup" : "Print");
  if (setup) {
    b.item(kDlgAtomButton, "Letter", kIdLetter, kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 10, 70, 12)
        .item(kDlgAtomButton, "A4", kIdA4, kChild | BS_AUTORADIOBUTTON, 10, 26, 70, 12)
        .item(kDlgAtomButton, "Portrait", kIdPortrait, kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 90, 10,
              80, 12)
        .item(kDlgAtomButton, "Landscape", kIdLandscape, kChild | BS_AUTORADIOBUTTON, 90, 26, 80, 12);
  } else {
    b.item(kDlgAtomStatic, "Copies:", -1, kChild | SS_LEFT, 10, 10, 40, 10)
        .item(kDlgAtomEdit, "", kIdCopies, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 55, 8, 30, 12)
        .item(kDlgAtomButton, "All", kIdAll, kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 28, 60, 12)
        .item(kDlgAtomButton, "Pages", kIdPages, kChild | BS_AUTORADIOBUTTON, 10, 44, 40, 12)
        .item(kDlgAtomEdit, "", kIdFrom, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 55, 43, 30, 12)
        .item(kDlgAtomStatic, "to", -1, kChild | SS_LEFT, 90, 45, 12, 10)
        .item(kDlgAtomEdit, "", kIdTo, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 105, 43, 30, 12);
  }
  // Keeps the buttons 22 units above the bottom edge in both variants: 90 - 68 and 100 - 78.
  const int y = setup ? 68 : 78;
  b.item(kDlgAtomButton, "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 60, y, 50, 14)
      .item(kDlgAtomButton, "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 120, y, 50, 14);
  return b.bytes();
}

// Text that number() refuses, such as an empty field or a value too large for an int, yields the
// fallback.
int itemNumber(HWND dialog, int id, int fallback) {
  char text[16] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  int n = 0;
  return number(text, &n) ? n : fallback;
}

void setItemNumber(HWND dialog, int id, int n) { SetDlgItemTextA(dialog, id, std::to_string(n).c_str()); }

void check(HWND dialog, int id, bool on) { SendDlgItemMessageA(dialog, id, BM_SETCHECK, on ? BST_CHECKED : 0, 0); }
bool checked(HWND dialog, int id) { return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

INT_PTR dialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // Only WM_INITDIALOG brings the Choice pointer, so it is kept here for the OK command.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    const Choice& c = *reinterpret_cast<Choice*>(lParam);
    if (c.setup) {
      check(dialog, c.paper == DMPAPER_A4 ? kIdA4 : kIdLetter, true);
      check(dialog, c.orientation == DMORIENT_LANDSCAPE ? kIdLandscape : kIdPortrait, true);
    } else {
      setItemNumber(dialog, kIdCopies, c.copies);
      setItemNumber(dialog, kIdFrom, c.from);
      setItemNumber(dialog, kIdTo, c.to);
      check(dialog, (c.flags & PD_PAGENUMS) ? kIdPages : kIdAll, true);
    }
    SetFocus(GetDlgItem(dialog, IDOK));
    // FALSE tells the dialog manager to leave the focus where it was just set.
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = static_cast<int>(wParam & 0xFFFF);
  if (id == IDCANCEL) EndDialog(dialog, IDCANCEL);
  // Cancel leaves here too, with the Choice unchanged.
  if (id != IDOK) return TRUE;
  Choice& c = *reinterpret_cast<Choice*>(GetWindowLongPtrA(dialog, DWLP_USER));
  Choice t = c;
  if (c.setup) {
    t.paper = checked(dialog, kIdA4) ? DMPAPER_A4 : DMPAPER_LETTER;
    t.orientation = checked(dialog, kIdLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  } else {
    // Out-of-range input is corrected instead of refused: 0 becomes 1 and 20000 becomes 9999.
    t.copies = static_cast<WORD>(std::clamp(itemNumber(dialog, kIdCopies, 1), 1, 9999));
    if (checked(dialog, kIdPages)) {
      t.flags |= PD_PAGENUMS;
      t.from = static_cast<WORD>(std::clamp<int>(itemNumber(dialog, kIdFrom, c.minPage), c.minPage, c.maxPage));
      // The lower bound is the new first page, so the range cannot run backwards: from 4 and to 2
      // give 4 to 4.
      t.to = static_cast<WORD>(std::clamp<int>(itemNumber(dialog, kIdTo, c.maxPage), t.from, c.maxPage));
    } else t.flags &= ~PD_PAGENUMS;
  }
  c = t;
  EndDialog(dialog, IDOK);
  return TRUE;
}

// ---- Blocks --------------------------------------------------------------------------
HGLOBAL blockOf(std::span<const uint8_t> bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!h) return h;
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// An empty result is refused by both decoders as too short, so callers need no separate test.
std::vector<uint8_t> bytesOf(HGLOBAL h) {
  std::vector<uint8_t> out(GlobalSize(h));
  if (void* p = GlobalLock(h)) {
    if (!out.empty()) std::memcpy(out.data(), p, out.size());
    GlobalUnlock(h);
  }
  return out;
}

DEVMODEA modeFor(const Choice& c) {
  DEVMODEA m;
  std::strncpy(m.dmDeviceName, kPrinterDevice, sizeof m.dmDeviceName - 1);
  // Names the members that count; pageOf ignores paper and orientation unless their bits are set.
  m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
  m.dmOrientation = c.orientation;
  m.dmPaperSize = c.paper;
  m.dmCopies = 1;  // copies are the caller's to make
  m.dmPrintQuality = kPrinterDpi;
  m.dmYResolution = kPrinterDpi;
  return m;
}

// Returns FALSE so that a caller can record the error and leave in one statement.
BOOL failWith(DWORD error) {
  commondlg::extendedError = error;
  return FALSE;
}

// Frees a caller's block being replaced.
void replace(HGLOBAL* slot, HGLOBAL with) {
  if (*slot) GlobalFree(*slot);
  *slot = with;
}

}  // namespace
}  // namespace platform

using namespace platform;

PLATFORM_API BOOL PrintDlgA(PRINTDLGA* pd) {
  // Cleared first, because a cancelled dialog also returns FALSE and differs from a failure only
  // by the error staying 0.
  commondlg::extendedError = 0;
  if (!pd || pd->lStructSize != sizeof(PRINTDLGA)) return failWith(CDERR_STRUCTSIZE);
  if (!print::haveDefaultPrinter()) return failWith(PDERR_NODEFAULTPRN);
  Choice c;
  c.setup = (pd->Flags & PD_PRINTSETUP) != 0;
  c.flags = pd->Flags;
  if (pd->Flags & PD_RETURNDEFAULT) {
    // Defaults are returned in new blocks without showing a dialog, so the caller must pass both
    // handles empty.
    if (pd->hDevMode || pd->hDevNames) return failWith(PDERR_RETDEFFAILURE);
  } else {
    // The set-up given must be this printer's.
    if (pd->hDevMode) {
      auto mode = decodeDevMode(bytesOf(pd->hDevMode));
      if (!mode || std::strcmp(mode->dmDeviceName, kPrinterDevice) != 0) return failWith(PDERR_PRINTERNOTFOUND);
      print::pageOf(&*mode, &c.paper, &c.orientation);
    }
    if (pd->hDevNames) {
      auto names = decodeDevNames(bytesOf(pd->hDevNames));
      if (!names || names->device != kPrinterDevice) return failWith(PDERR_PRINTERNOTFOUND);
    }
    c.minPage = pd->nMinPage;
    // Guards the clamps below, which need low <= high: a minimum of 2 with a maximum of 0 gives
    // the limits 2 to 2.
    c.maxPage = std::max(pd->nMinPage, pd->nMaxPage);
    c.from = std::clamp(pd->nFromPage, c.minPage, c.maxPage);
    c.to = std::clamp(pd->nToPage, c.from, c.maxPage);
    c.copies = std::max<WORD>(pd->nCopies, 1);
    std::vector<BYTE> tmpl = dialogTemplate(c.setup);
    // Points into tmpl, so tmpl must stay alive and unchanged until run() returns.
    DLGTEMPLATEA block{tmpl.data(), tmpl.size()};
    commondlg::Spec spec;
    spec.kind = "print";
    spec.title = c.setup ? "Print Setup" : "Print";
    spec.flags = pd->Flags;
    spec.apply = applyAnswer;
    // The same Choice goes to applyAnswer here and to dialogProc through init, so the code below
    // reads one result whichever was used.
    spec.ctx = &c;
    spec.dialog = &block;
    spec.proc = dialogProc;
    spec.init = reinterpret_cast<LPARAM>(&c);
    switch (commondlg::run(pd->hwndOwner, spec)) {
      case commondlg::Outcome::cancelled: return FALSE;
      case commondlg::Outcome::failed: return failWith(CDERR_INITIALIZATION);
      case commondlg::Outcome::chosen: break;
    }
  }
  uint8_t mode[kDevModeSize];
  DEVMODEA chosen = modeFor(c);
  encodeDevMode(chosen, mode);
  HGLOBAL hMode = blockOf(mode);
  HGLOBAL hNames = blockOf(encodeDevNames({kPrinterDriver, kPrinterDevice, kPrinterPort, DN_DEFAULTPRN}));
  // Both blocks must exist before either handle is replaced, so running out of memory leaves the
  // caller's set-up intact.
  if (!hMode || !hNames) {
    if (hMode) GlobalFree(hMode);
    if (hNames) GlobalFree(hNames);
    return failWith(CDERR_MEMALLOCFAILURE);
  }
  // From here on the caller's old blocks are freed and their handles must not be used again.
  replace(&pd->hDevMode, hMode);
  replace(&pd->hDevNames, hNames);
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    pd->Flags = c.flags;
    pd->nCopies = c.copies;
    pd->nFromPage = c.from;
    pd->nToPage = c.to;
  }
  pd->hDC = HDC{};
  // PD_RETURNDC wins when both flags are set.
  if (pd->Flags & PD_RETURNDC) pd->hDC = CreateDCA(kPrinterDriver, kPrinterDevice, nullptr, &chosen);
  else if (pd->Flags & PD_RETURNIC) pd->hDC = CreateICA(kPrinterDriver, kPrinterDevice, nullptr, &chosen);
  if ((pd->Flags & (PD_RETURNDC | PD_RETURNIC)) && !pd->hDC) return failWith(PDERR_CREATEICFAILURE);
  return TRUE;
}
