#include "app/sysops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "base/alloc.h"
#include "base/ini.h"
#include "base/message.h"
#include "base/sysbase.h"
#include "fe/argcode.h"
#include "fe/array.h"
#include "fe/op.h"
#include "fe/string.h"
#include "platform/win/clipboard.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"
#include "ui/askdlog.h"
#include "ui/dialog.h"
#include "ui/etxtctl.h"
#include "ui/fileops.h"
#include "ui/filepicker.h"
#include "ui/menu.h"
#include "ui/menucmd.h"
#include "ui/plugin.h"
#include "ui/trkbox.h"
#include "ui/uistr.h"
#include "ui/uiutil.h"
#include "ui/wind.h"

namespace {

// Box arithmetic on [x0 y0 x1 y1].
int opBCtr(const FeArgSlot* box, double* halfWidth, double* halfHeight) {
  *halfWidth = (box[2].r - box[0].r) * 0.5;
  *halfHeight = (box[3].r - box[1].r) * 0.5;
  return 0;
}
// Half up by truncation (-1.7 gives -1); a value past the integers is cut to
// the nearest one, NaN gives 0.
int32_t roundHalfUp(double v) {
  double t = std::trunc(v + 0.5);
  if (std::isnan(t)) return 0;
  if (t <= INT32_MIN) return INT32_MIN;
  if (t >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}
int opBRnd(const FeArgSlot* box, FeArgSlot* out) {
  for (int k = 0; k < 4; ++k) out[k].i = roundHalfUp(box[k].r);
  return 0;
}

int giveText(const std::string& text, FeTextOut* out) {
  out->text = strMake(text.data(), static_cast<int32_t>(text.size()), nullptr);
  out->length = static_cast<int32_t>(text.size());
  return 0;
}
int opSetPgmPath(FeText text) {
  aSetPgmPath(std::string(text.text, static_cast<size_t>(text.length)).c_str());
  return 0;
}
int opPgmPath(FeText name, FeTextOut* out) { return giveText(uiPgmPathOf(name.text, name.length), out); }
// Unlike aPgmPath, the name's trailing blanks stay. The Custom edition
// appends its own name instead, as much of it as the argument is long.
int opXcmdPath(FeText name, FeTextOut* out) {
  const size_t length = static_cast<size_t>(std::max<int32_t>(name.length, 0));
  const char* fixed = appEdition().xcmdName;
  const std::string tail = fixed ? std::string(fixed).substr(0, length) : std::string(name.text, length);
  return giveText(uiPgmFolder() + tail, out);
}
int opUserHomePath(FeText name, FeTextOut* out) { return userHomePath(name.text, name.length, &out->text, &out->length); }
int opAllUserHomePath(FeText name, FeTextOut* out) {
  return aAllUserHomePath(name.text, name.length, &out->text, &out->length);
}

// Blanks separate the words; a word that starts with a double quote runs to
// the next one, and the quotes are not part of it.
std::vector<std::string> commandWords(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    size_t end;
    if (line[at] == '"') {
      end = line.find('"', at + 1);
      words.emplace_back(line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
      at = end == std::string_view::npos ? line.size() : end + 1;
      continue;
    }
    end = line.find(' ', at);
    words.emplace_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}
int opPgmInfo(FeObj* program, int32_t* flag, FeObj* words) {
  char path[4096];
  DWORD n = GetModuleFileNameA(HMODULE{}, path, sizeof path);
  if (n > 0 && n < sizeof path) feMakeString(program, path, static_cast<int32_t>(n));
  *flag = 0;
  std::vector<std::string> list = commandWords(appDocArg());
  if (int rc = feMakeArray(words, nullptr, static_cast<int32_t>(list.size()))) return rc;
  for (size_t k = 0; k < list.size(); ++k)
    feMakeString(&feArrElems(words->arr)[k], list[k].data(), static_cast<int32_t>(list[k].size()));
  return 0;
}

int opScreenSize(FeArgSlot* out) {
  out[0].i = 0;
  out[1].i = 0;
  out[2].i = GetSystemMetrics(SM_CXSCREEN);
  out[3].i = GetSystemMetrics(SM_CYSCREEN);
  return 0;
}
// The area the documents share: the frame's client area less the MDI
// client's own scroll bars, in screen coordinates, wherever the user or the
// window manager put the frame; the screen before there is a frame.
int opFrameClientBox(FeArgSlot* out) {
  RECT area{};
  if (!GetClientRect(appMdiClient(), &area)) return opScreenSize(out);
  int32_t box[4] = {area.left, area.top, area.right, area.bottom};
  uiClientToScreenRect(appMdiClient(), box);
  for (int k = 0; k < 4; ++k) out[k].i = box[k];
  return 0;
}
int opSliderSize(int32_t* width, int32_t* height) {
  *width = GetSystemMetrics(SM_CXVSCROLL);
  *height = GetSystemMetrics(SM_CYHSCROLL);
  return 0;
}

int opShowSpin(int32_t on) {
  if (on) dpShowSpin();
  else dpHideSpin();
  return 0;
}
int opSpin(int32_t units, int32_t* interrupted) {
  *interrupted = dpSpin(static_cast<int16_t>(units)) ? 1 : 0;
  return 0;
}
int opSetAttn(int32_t value) {
  evSetAttn(value);
  return 0;
}

// ---- Time: program times count seconds from 1980-01-01 00:00 local time.
int32_t epoch;

int32_t toProgramTime(std::time_t t) { return static_cast<int32_t>(static_cast<int64_t>(t) - epoch); }
int opSecs(int32_t* now) {
  *now = toProgramTime(std::time(nullptr));
  return 0;
}
int opSecsToDate(int32_t t, int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                 int32_t* second, int32_t* weekday) {
  std::time_t when = static_cast<std::time_t>(static_cast<int64_t>(t) + epoch);
  std::tm tm{};
  if (!localtime_r(&when, &tm)) return FE_RANGECHECK;
  *year = tm.tm_year + 1900;
  *month = tm.tm_mon + 1;
  *day = tm.tm_mday;
  *hour = tm.tm_hour;
  *minute = tm.tm_min;
  *second = tm.tm_sec;
  *weekday = tm.tm_wday;
  return 0;
}
// The weekday is passed on and changes nothing.
int opDateToSecs(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 int32_t weekday, int32_t* t) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_wday = weekday;
  tm.tm_isdst = 0;
  *t = toProgramTime(std::mktime(&tm));
  return 0;
}

// ---- Delays and beeps.
// Takes no messages. Ends when the tick count has advanced by `ms` or has
// wrapped past zero; sleeps up to the nearer of the two instead of spinning.
// A delay of zero or less ends at once.
int opDelay(int32_t ms) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD now = GetTickCount();
    DWORD gone = now - start;
    if (now < start || static_cast<int64_t>(gone) >= ms) return 0;
    uint64_t untilWrap = (uint64_t{1} << 32) - now;
    Sleep(static_cast<DWORD>(std::min<uint64_t>(static_cast<uint64_t>(ms) - gone, untilWrap)));
  }
}
int opBeep() {
  aBeep();
  return 0;
}
// The sound asked for is not told apart.
int opSound(const FeObj*) {
  aBeep();
  return 0;
}

// ---- Clipboard text.
bool isTextFormat(FeText format) {
  return std::string_view(format.text, static_cast<size_t>(format.length)) == "TEXT";
}

int opPutScrap(FeText text, FeText format) {
  if (!isTextFormat(format)) return FE_RANGECHECK;
  size_t n = strnlen(text.text, static_cast<size_t>(text.length));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + 1);
  auto* bytes = static_cast<char*>(GlobalLock(block));
  if (!bytes) {
    GlobalFree(block);
    return FE_LIMITCHECK;
  }
  std::memcpy(bytes, text.text, n);
  GlobalUnlock(block);
  if (!OpenClipboard(appMainWnd())) {
    GlobalFree(block);
    return 0;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_TEXT, HANDLE(block.v))) GlobalFree(block);
  CloseClipboard();
  return 0;
}

// Another program's text need not end in a NUL and may be longer than a
// string can be.
int opGetScrap(FeText format, FeObj* out) {
  if (!isTextFormat(format) || !IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(appMainWnd()))
    return FE_IOERROR;
  HGLOBAL block(GetClipboardData(CF_TEXT).v);
  const auto* bytes = static_cast<const char*>(GlobalLock(block));
  int rc = FE_IOERROR;
  if (bytes) {
    size_t n = strnlen(bytes, GlobalSize(block));
    rc = n > FE_STRING_MAX ? FE_LIMITCHECK : feMakeString(out, bytes, static_cast<int32_t>(n));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return rc;
}

// ---- By system and edition: one entry of an array of fixed length.
int pickEntry(const FeObj* list, int32_t length, int32_t index, const char* complaint, FeObj* out) {
  if (!feIs(list, FeType::Array)) return FE_TYPECHECK;
  if (list->len != length) {
    uError(0, complaint, nullptr);
    return FE_RANGECHECK;
  }
  feDup(&feArrElems(list->arr)[list->start + index], out);
  return 0;
}
int opGetByOS(const FeObj* list, FeObj* out) {
  return pickEntry(list, 2, 1, "TaGetByOS: array wrong length!", out);
}
int opGetByProduct(const FeObj* list, FeObj* out) {
  bool custom = std::string_view(appEdition().programName) == "KestruneCustom";
  return pickEntry(list, 5, custom ? 0 : 2, "TuiGetByProduct: array wrong length!", out);
}
int opReboot(FeText text) {
  std::string shown(text.text, static_cast<size_t>(text.length < 255 ? text.length : 255));
  if (MessageBoxA(GetFocus(), shown.c_str(), "Kestrune", MB_ICONQUESTION | MB_YESNO) == IDYES)
    PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
  return 0;
}

// Every pending message, through the main loop's filter and event record.
int opDispatch() {
  appPumpMessages(0);
  return 0;
}

struct Builtin {
  const char* name;
  const char* signature;
  FeThunk handler;             // null: the service is not built yet
  const FeSlotKind* kinds;
};
template <auto F>
constexpr Builtin real(const char* name, const char* signature) {
  return {name, signature, FeHandler<F>::call, FeHandler<F>::kinds};
}

// The order is part of the image format: operators are stored by index.
constexpr Builtin kBuiltins[] = {
    real<uiOpAskDlog>("aAskDlog", "O#I"),
    real<etxtOpBold>("aDialogBold", "!Q"),
    real<uiOpGetFileStat>("aGetFileStat", "!S"),
    real<uiOpSetFileStat>("aSetFileStat", "!3S2IBB#I"),
    real<uiOpSeek>("aSeek", "2IO"),
    real<uiOpDeleteFile>("aDeleteFile", "!S#I"),
    real<uiOpRenameFile>("aRenameFile", "!SS#I"),
    real<uiOpCreateDir>("aCreateDir", "!S#I"),
    real<uiOpCreateFile>("aCreateFile", "SSS#I"),
    real<menuOpCmdKey>("aMenuCmdKey", "!#B"),
    real<menuOpMask>("aMenuMask", "!I"),
    real<menuOpGetMenuSet>("aGetMenuSet", "#O"),
    real<dlgOpActParent>("aDialogActParent", "!Q[dialog]"),
    real<uiOpParsePath>("aParsePath", "!S#O"),
    real<uiOpMakePath>("aMakePath", "O#O"),
    real<uiOpFilterFiles>("aFilterFiles", "4SBO"),
    real<uiOpFilterFiles2>("aFilterFiles2", "4SBO"),
    real<uiOpRemoveRepeat>("aRemoveRepeat", "O#O"),
    real<uiOpTrkBox>("aTrkBox", "2I#4I"),
    real<opDelay>("aDelay", "!I"),
    real<opSecs>("aSecs", "!#I"),
    real<opSecsToDate>("aSecsToDate", "!I#7I"),
    real<opDateToSecs>("aDateToSecs", "!7I#I"),
    real<opBeep>("aBeep", "!"),
    real<opSound>("aSound", "O"),
    real<uiStrSize>("aStrSize", "!SSIS#IIII"),
    real<opBCtr>("aBCtr", "!A{4R}#2R"),
    real<opBRnd>("aBRnd", "!A{4R}#A{4I}"),
    real<opPgmInfo>("aPgmInfo", "!#OBO"),
    real<opSetPgmPath>("aSetPgmPath", "!S"),
    real<opPgmPath>("aPgmPath", "!S#S"),
    real<opXcmdPath>("aXCMDPath", "!S#S"),
    real<opUserHomePath>("aUserHomePath", "!S#S"),
    real<opAllUserHomePath>("aAllUserHomePath", "!S#S"),
    real<opScreenSize>("aScreenSize", "!#A{4I}"),
    real<opShowSpin>("aShowSpin", "!B"),
    real<opSpin>("aSpin2", "!I#B"),
    real<opSpin>("aSpin", "!I#B"),
    real<opSetAttn>("aSetAttn", "!i"),
    real<opPutScrap>("aPutScrap", "SS"),
    real<opGetScrap>("aGetScrap", "S#O"),
    real<windOpWind>("aWind", "O#Q"),
    real<opDispatch>("aDispatch", "!"),
    real<uiOpPutFilePicker>("aPutFilePicker", "OO"),
    real<uiOpGetFilePicker>("aGetFilePicker", "OO"),
    real<opSliderSize>("aSliderSize", "!#II"),
    real<uiOpStringWH>("aStringWH", "!SS#II"),
    real<aLoadDLL>("aLoadDLL", "C"),
    real<aUnloadDLL>("aUnloadDLL", "C"),
    real<uiOpDialogUnits>("aDialogUnits", "!#II"),
    real<aGetIniString>("aGetIniString", "CC#C"),
    real<aPutIniString>("aPutIniString", "CC"),
    real<opFrameClientBox>("aFrameClientBox", "!#A{4I}"),
};
static_assert(std::size(kBuiltins) == 53);

constexpr Builtin kSysBuiltins[] = {
    real<opGetByOS>("aGetByOS", "O#O"),
    real<opGetByProduct>("aGetByProduct", "O#O"),
    real<opReboot>("aReboot", "!S"),
    real<uiOpAlertBox>("aAlertBox", "!S"),
};

int notBuiltThunk(FeArgSlot*) { return uiNotBuilt(); }

void install(std::span<const Builtin> list) {
  for (const Builtin& b : list) {
    if (b.handler) {
      feInstallOpDictRaw(&feSystemDict, b.name, b.handler, b.kinds, b.signature, 0);
      continue;
    }
    // A stand-in takes exactly the slots its signature gives.
    FeArgCode code;
    feArgCompile(b.signature, &code);
    std::vector<FeSlotKind> kinds = feArgSlotKinds(code);
    kinds.push_back(FeSlotKind::End);
    feInstallOpDictRaw(&feSystemDict, b.name, notBuiltThunk, kinds.data(), b.signature, 0);
  }
}

}  // namespace

int uiNotBuilt() { return FE_UNIMPLEMENTED; }

void aBeep() { MessageBeep(MB_OK); }

void uiSysInit() {
  std::tm start{};
  start.tm_year = 80;
  start.tm_mday = 1;
  start.tm_isdst = 0;
  epoch = static_cast<int32_t>(std::mktime(&start));
  install(kSysBuiltins);
}

void uiBuiltinsInit() { install(kBuiltins); }
