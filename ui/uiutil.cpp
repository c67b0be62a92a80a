/*
 * Offers helpers that keep no state of their own: texts taken from script values, rectangles held
 * as four integers, lookups in name tables, dictionaries inside dictionaries, locale settings,
 * time stamps and window placement. The dialog-unit and screen conversions change the caller's
 * rectangle in place. Script-value helpers report failure with the interpreter's error codes,
 * table lookups with 0 and the short-string copy with 1.
 */
#include "ui/uiutil.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/alloc.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/kernel.h"

// On failure neither text nor length is written, and whatever error uiValString gave becomes
// FE_TYPECHECK.
int uiValCString(const FeObj* value, char** text, int32_t* length) {
  const char* t;
  int32_t n;
  if (uiValString(value, &t, &n) != 0) return FE_TYPECHECK;
  *text = strMake(t, n, nullptr);
  if (length) *length = n;
  return 0;
}

int uiValString(const FeObj* value, const char** text, int32_t* length) {
  if (!value || (!feIs(value, FeType::String) && !feIs(value, FeType::Name))) return FE_TYPECHECK;
  return feValText(value, text, length);
}

void uiRectCopy(const int32_t* source, int32_t* destination) { std::memcpy(destination, source, 4 * sizeof(int32_t)); }

// With base units of 8 and 16, the point 10, 10 becomes 10 * 8 / 4 = 20 and 10 * 16 / 8 = 20.
void uiDlgToPixels(int32_t* rect) {
  const LONG units = GetDialogBaseUnits();
  const int32_t x = LOWORD(static_cast<uint32_t>(units)), y = HIWORD(static_cast<uint32_t>(units));
  rect[0] = rect[0] * x / 4;
  rect[2] = rect[2] * x / 4;
  rect[1] = rect[1] * y / 8;
  rect[3] = rect[3] * y / 8;
}

// The divisions drop the remainder, so a round trip can lose pixels: 21 pixels at a base unit of 8
// give 10 units, which come back as 20.
void uiPixelsToDlg(int32_t* rect) {
  const LONG units = GetDialogBaseUnits();
  const int32_t x = LOWORD(static_cast<uint32_t>(units)), y = HIWORD(static_cast<uint32_t>(units));
  // A zero base unit would divide by zero; the rectangle then stays in pixels.
  if (x == 0 || y == 0) return;
  rect[0] = rect[0] * 4 / x;
  rect[2] = rect[2] * 4 / x;
  rect[1] = rect[1] * 8 / y;
  rect[3] = rect[3] * 8 / y;
}

int uiRectToArray(FeObj* out, const int32_t* rect) {
  FeObj values[4];
  for (int i = 0; i < 4; ++i) feMakeInt(&values[i], rect[i]);
  return feMakeArray(out, values, 4);
}

int uiSubDictGet(const FeObj* dict, int32_t key, const char* name, FeObj* out) {
  FeObj sub;
  if (int rc = feDictGetInt(dict, key, &sub)) return rc;
  int rc = feDictGetName(&sub, name, out);
  // Freed whether or not the name was found, so the error code is kept in rc first.
  feFree(&sub);
  return rc;
}

int uiSubDictPut(const FeObj* dict, int32_t key, const char* name, const FeObj* value) {
  FeObj sub;
  if (int rc = feDictGetInt(dict, key, &sub)) return rc;
  int rc = feDictPutName(&sub, name, value);
  feFree(&sub);
  return rc;
}

int32_t uiLookupName(const UiNameValue* table, const char* text, int32_t length, int32_t* value) {
  for (; table && table->text; ++table) {
    // The lengths are compared first, so memcmp stays inside the table's text.
    if (static_cast<int32_t>(std::strlen(table->text)) == length && std::memcmp(table->text, text, length) == 0) {
      *value = table->value;
      return length;
    }
  }
  return 0;
}

// The first match wins, so a longer name must stand before its own prefix: with "in" ahead of
// "inch", the text "inch" returns 2 and the value of "in".
int32_t uiLookupPrefix(const UiNameValue* table, const char* text, int32_t length, int32_t* value) {
  for (; table && table->text; ++table) {
    auto n = static_cast<int32_t>(std::strlen(table->text));
    if (n <= length && std::memcmp(table->text, text, n) == 0) {
      *value = table->value;
      return n;
    }
  }
  return 0;
}

int32_t uiLookupValue(const UiNameValue* table, int32_t value, const char** text, int32_t* length) {
  for (; table && table->text; ++table) {
    if (table->value == value) {
      *text = table->text;
      *length = static_cast<int32_t>(std::strlen(table->text));
      return 1;
    }
  }
  return 0;
}

int uiCopyShortStr(const char* text, int32_t length, char* buffer) {
  // At 255 characters the terminator lands in buffer[255], the last byte.
  if (length > 255 || length < 0) return 1;
  if (length > 0) std::memcpy(buffer, text, static_cast<size_t>(length));
  buffer[length] = '\0';
  return 0;
}

namespace {

char intlChar(const char* key, const char* fallback) {
  char buffer[16];
  GetProfileStringA("Intl", key, fallback, buffer, sizeof buffer);
  return buffer[0];
}

}  // namespace

int32_t uiSysInfo(int32_t code, int32_t fallback) {
  switch (code) {
    case kUiSysMetric: {
      char buffer[16];
      GetProfileStringA("Intl", "iMeasure", "1", buffer, sizeof buffer);
      // Windows stores 0 in iMeasure for metric, so the answer is turned round: 1 means metric,
      // and a missing entry gives 0.
      return std::atoi(buffer) == 0 ? 1 : 0;
    }
    // The cast keeps separators above 127 from turning negative.
    case kUiSysDecimal: return static_cast<unsigned char>(intlChar("sDecimal", "."));
    case kUiSysThousand: return static_cast<unsigned char>(intlChar("sThousand", ","));
    case kUiSysColour: {
      HDC dc = GetDC(HWND{});
      if (!dc) return 0;
      int colours = GetDeviceCaps(dc, NUMCOLORS);
      ReleaseDC(HWND{}, dc);
      // NUMCOLORS is -1 on devices with more than 8 bits per pixel, which counts as colour.
      return colours == -1 || colours > 2 ? 1 : 0;
    }
    default: return fallback;
  }
}

int32_t uiTimeFrom(int64_t unixSeconds) { return static_cast<int32_t>(unixSeconds - kUiTimeBase); }
int32_t uiTimeNow() { return uiTimeFrom(static_cast<int64_t>(std::time(nullptr))); }
extern "C" int32_t uiSecs(int32_t* now) { return *now = uiTimeNow(); }
extern "C" void uiSecsToDate(int32_t time, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                             int32_t* minute, int32_t* second, int32_t* weekday) {
  // The sum is made in time_t; stamp 0 is the base itself, then shown in local time.
  const std::time_t t = static_cast<std::time_t>(time) + kUiTimeBase;
  std::tm local{};
  localtime_r(&t, &local);
  *year = local.tm_year + 1900;
  *month = local.tm_mon + 1;
  *day = local.tm_mday;
  *hour = local.tm_hour;
  *minute = local.tm_min;
  *second = local.tm_sec;
  *weekday = local.tm_wday;
}

void uiClientToScreenRect(HWND hwnd, int32_t* rect) {
  POINT a{rect[0], rect[1]}, b{rect[2], rect[3]};
  ClientToScreen(hwnd, &a);
  ClientToScreen(hwnd, &b);
  rect[0] = a.x;
  rect[1] = a.y;
  rect[2] = b.x;
  rect[3] = b.y;
}

void uiMoveWindow(HWND hwnd, const int32_t* rect) {
  MoveWindow(hwnd, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1], TRUE);
  RECT all{0, 0, rect[2] - rect[0], rect[3] - rect[1]};
  InvalidateRect(hwnd, &all, TRUE);
}

void uiSetZOrder(HWND hwnd, HWND after) {
  // The flags make Windows ignore the zero position and size, so just the stacking order changes.
  SetWindowPos(hwnd, after, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}
