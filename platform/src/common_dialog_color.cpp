// The colour dialog on the common-dialog base: the answer "color R G B", or
// on a display a small modal dialog of basic colours and RGB fields.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/common_dialog.h"
#include "platform/win/commdlg.h"
#include "platform/win/dialog.h"
#include "platform/win/print.h"
#include "platform/win/user.h"

namespace platform {
namespace {

// Lets a caller pick a colour, either from a scripted answer or from a modal dialog, and hands it
// back through the caller's structure. ChooseColorA fills a Choice with the starting colour and a
// copy of the custom colours, then passes it to commondlg::run as the context of applyAnswer and
// as the init value of dialogProc. Both routes write the picked colour into that same Choice, and
// both check numbers with component. The caller's structure is updated after run reports a chosen
// outcome, so a cancel or a failure leaves its colours as they were.
constexpr int kCustomCount = 16;

struct BasicColor {
  const char* name;
  COLORREF rgb;
};
// An entry's index decides both its button id (kIdBasic + index) and its grid place. The twelve
// entries fill three rows of four; a thirteenth would start a row at y 56 and overlap the edit
// fields at y 60.
constexpr BasicColor kBasic[] = {
    {"Black", RGB(0, 0, 0)},       {"White", RGB(255, 255, 255)}, {"Red", RGB(255, 0, 0)},
    {"Green", RGB(0, 255, 0)},     {"Blue", RGB(0, 0, 255)},      {"Yellow", RGB(255, 255, 0)},
    {"Cyan", RGB(0, 255, 255)},    {"Magenta", RGB(255, 0, 255)}, {"Gray", RGB(128, 128, 128)},
    {"Maroon", RGB(128, 0, 0)},    {"Navy", RGB(0, 0, 128)},      {"Olive", RGB(128, 128, 0)},
};

// The state of one ChooseColorA call. custom points at that call's local array of kCustomCount
// entries, and nextCustom is the slot the next added colour overwrites, starting at 0 in each
// call.
struct Choice {
  COLORREF rgb = 0;
  COLORREF* custom = nullptr;
  int nextCustom = 0;
};

bool component(std::string_view text, BYTE* out) {
  int n = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end check refuses trailing characters such as "12a", and empty text fails in from_chars.
  // "300" and "-1" parse but fall outside the range.
  if (ec != std::errc{} || end != text.data() + text.size() || n < 0 || n > 255) return false;
  *out = static_cast<BYTE>(n);
  return true;
}

// "R G B", each 0 to 255.
bool applyAnswer(std::string_view argument, void* ctx) {
  BYTE c[3];
  // For "255 0 128" the first pass reads "255" and leaves " 0 128", whose leading space the next
  // pass strips. With "1 2" the third pass gets empty text and fails.
  for (BYTE& v : c) {
    while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
    const size_t space = argument.find(' ');
    if (!component(argument.substr(0, space), &v)) return false;
    argument = space == std::string_view::npos ? std::string_view{} : argument.substr(space);
  }
  while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
  // A fourth value is refused. The Choice is written only after this check, so a bad answer leaves
  // its colour unchanged.
  if (!argument.empty()) return false;
  static_cast<Choice*>(ctx)->rgb = RGB(c[0], c[1], c[2]);
  return true;
}

// ---- The dialog on a display ---------------------------------------------------------
enum : int { kIdRed = 100, kIdGreen, kIdBlue, kIdAddCustom, kIdBasic = 200 };

std::vector<BYTE> dialogTemplate() {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 200, 120, "Color");
  // Four buttons to a row: index 5 is column 1 of row 1, so it lands at x 56, y 24.
  for (int i = 0; i < static_cast<int>(std::size(kBasic)); ++i)
    b.item(kDlgAtomButton, kBasic[i].name, kIdBasic + i, kChild | BS_PUSHBUTTON | WS_TABSTOP, 10 + (i % 4) * 46,
           8 + (i / 4) * 16, 42, 13);
  b.item(kDlgAtomStatic, "Red:", -1, kChild | SS_LEFT, 10, 62, 22, 10)
      .item(kDlgAtomEdit, "", kIdRed, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 34, 60, 26, 12)
      .item(kDlgAtomStatic, "Green:", -1, kChild | SS_LEFT, 66, 62, 26, 10)
      .item(kDlgAtomEdit, "", kIdGreen, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 94, 60, 26, 12)
      .item(kDlgAtomStatic, "Blue:", -1, kChild | SS_LEFT, 126, 62, 22, 10)
      .item(kDlgAtomEdit, "", kIdBlue, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 150, 60, 26, 12)
      .item(kDlgAtomButton, "Add to Custom Colors", kIdAddCustom, kChild | BS_PUSHBUTTON | WS_TABSTOP, 10, 80, 100,
            14)
      .item(kDlgAtomButton, "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 80, 100, 50, 14)
      .item(kDlgAtomButton, "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 140, 100, 50, 14);
  return b.bytes();
}

void showColor(HWND dialog, COLORREF c) {
  SetDlgItemTextA(dialog, kIdRed, std::to_string(GetRValue(c)).c_str());
  SetDlgItemTextA(dialog, kIdGreen, std::to_string(GetGValue(c)).c_str());
  SetDlgItemTextA(dialog, kIdBlue, std::to_string(GetBValue(c)).c_str());
}

// The fields' colour; false when one is not a number from 0 to 255.
bool readColor(HWND dialog, COLORREF* out) {
  BYTE c[3];
  const int ids[3] = {kIdRed, kIdGreen, kIdBlue};
  for (int i = 0; i < 3; ++i) {
    char text[16] = "";
    GetDlgItemTextA(dialog, ids[i], text, sizeof text);
    if (!component(text, &c[i])) return false;
  }
  *out = RGB(c[0], c[1], c[2]);
  return true;
}

INT_PTR dialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    showColor(dialog, reinterpret_cast<Choice*>(lParam)->rgb);
    // Returning FALSE from WM_INITDIALOG tells the dialog manager that the focus is already set;
    // TRUE would let it move the focus to its own default control.
    SetFocus(GetDlgItem(dialog, IDOK));
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto& c = *reinterpret_cast<Choice*>(GetWindowLongPtrA(dialog, DWLP_USER));
  const int id = static_cast<int>(wParam & 0xFFFF);
  if (id >= kIdBasic && id < kIdBasic + static_cast<int>(std::size(kBasic))) {
    // A basic colour only fills the fields. The Choice changes on OK, which reads the fields back,
    // so values typed afterwards still count.
    showColor(dialog, kBasic[id - kIdBasic].rgb);
    return TRUE;
  }
  COLORREF rgb = 0;
  switch (id) {
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case kIdAddCustom:
      // Fields that do not hold a colour add nothing, and the dialog stays open.
      if (c.custom && readColor(dialog, &rgb)) {
        c.custom[c.nextCustom] = rgb;
        // Wraps from slot 15 to slot 0, so a seventeenth colour replaces the first one added.
        c.nextCustom = (c.nextCustom + 1) % kCustomCount;
      }
      return TRUE;
    case IDOK:
      // A field that is not a colour keeps the dialog open.
      if (!readColor(dialog, &rgb)) {
        MessageBeep(0);
        return TRUE;
      }
      c.rgb = rgb;
      EndDialog(dialog, IDOK);
      return TRUE;
    default: return TRUE;
  }
}

BOOL failWith(DWORD error) {
  commondlg::extendedError = error;
  return FALSE;
}

}  // namespace
}  // namespace platform

using namespace platform;

PLATFORM_API BOOL ChooseColorA(CHOOSECOLORA* cc) {
  // Cleared first, so that an earlier dialog's error is not reported for this call.
  commondlg::extendedError = 0;
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) return failWith(CDERR_STRUCTSIZE);
  Choice c;
  // Keeps the three colour bytes and drops the top one. Without CC_RGBINIT the dialog starts at
  // black.
  c.rgb = (cc->Flags & CC_RGBINIT) ? cc->rgbResult & 0xFFFFFF : 0;
  // Custom colours are edited in a copy: a cancel leaves the caller's alone.
  COLORREF custom[kCustomCount] = {};
  if (cc->lpCustColors) std::copy_n(cc->lpCustColors, kCustomCount, custom);
  c.custom = custom;
  std::vector<BYTE> tmpl = dialogTemplate();
  // block only points into tmpl, so tmpl must stay alive and unchanged until run returns.
  DLGTEMPLATEA block{tmpl.data(), tmpl.size()};
  commondlg::Spec spec;
  spec.kind = "color";
  spec.title = "Color";
  char start[32];
  std::snprintf(start, sizeof start, "%u %u %u", GetRValue(c.rgb), GetGValue(c.rgb), GetBValue(c.rgb));
  spec.text = start;
  spec.flags = cc->Flags;
  spec.apply = applyAnswer;
  spec.ctx = &c;
  spec.dialog = &block;
  spec.proc = dialogProc;
  spec.init = reinterpret_cast<LPARAM>(&c);
  switch (commondlg::run(cc->hwndOwner, spec)) {
    case commondlg::Outcome::cancelled: return FALSE;
    case commondlg::Outcome::failed: return failWith(CDERR_INITIALIZATION);
    case commondlg::Outcome::chosen: break;
  }
  cc->rgbResult = c.rgb;
  if (cc->lpCustColors) std::copy_n(custom, kCustomCount, cc->lpCustColors);
  return TRUE;
}
