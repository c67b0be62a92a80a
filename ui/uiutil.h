// Small utilities shared by windows, menus and dialog controls: value texts,
// rectangles, dialog units, name/value tables, locale numbers and the time
// stamp of document files.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "platform/win/user.h"

// A new NUL-terminated copy of a string or name (uAlloc, the caller frees);
// 0, or FE_TYPECHECK for any other value.
int uiValCString(const FeObj* value, char** text, int32_t* length);
// The text of a string or name, pointing into the value (not terminated).
extern "C" int uiValString(const FeObj* value, const char** text, int32_t* length);

void uiRectCopy(const int32_t* source, int32_t* destination);
// Dialog units to pixels and back, in place (left, top, right, bottom).
void uiDlgToPixels(int32_t* rect);
void uiPixelsToDlg(int32_t* rect);
// A new script array of the four integers.
int uiRectToArray(FeObj* out, const int32_t* rect);

// The dictionary stored under the integer key of dict, read or written by name.
int uiSubDictGet(const FeObj* dict, int32_t key, const char* name, FeObj* out);
int uiSubDictPut(const FeObj* dict, int32_t key, const char* name, const FeObj* value);

// A name/value table ends with a null text.
struct UiNameValue {
  const char* text;
  int32_t value;
};
// The length on an exact match, else 0 (value untouched).
extern "C" int32_t uiLookupName(const UiNameValue* table, const char* text, int32_t length, int32_t* value);
// The length of the first entry that is a prefix of the text, else 0.
int32_t uiLookupPrefix(const UiNameValue* table, const char* text, int32_t length, int32_t* value);
// 1 and the first entry with the value, else 0.
int32_t uiLookupValue(const UiNameValue* table, int32_t value, const char** text, int32_t* length);

// 1 (nothing copied) above 255 characters; else the text copied and
// terminated into a buffer of 256, 0.
int uiCopyShortStr(const char* text, int32_t length, char* buffer);

enum UiSysInfoCode : int32_t {
  kUiSysMetric = 100,
  kUiSysDecimal = 101,
  kUiSysThousand = 102,
  kUiSysColour = 103,
};
int32_t uiSysInfo(int32_t code, int32_t fallback);

// Seconds since 1980-01-03 00:00 UTC: the time stamp of document files.
constexpr int64_t kUiTimeBase = 315705600;
int32_t uiTimeNow();
// The same for a C library time.
int32_t uiTimeFrom(int64_t unixSeconds);
// For plug-ins: the time stamp now, stored and returned; and a time stamp as
// the local calendar date (four-digit year, month 1 to 12, weekday 0 Sunday).
extern "C" int32_t uiSecs(int32_t* now);
extern "C" void uiSecsToDate(int32_t time, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                             int32_t* minute, int32_t* second, int32_t* weekday);

void uiClientToScreenRect(HWND hwnd, int32_t* rect);
void uiMoveWindow(HWND hwnd, const int32_t* rect);
void uiSetZOrder(HWND hwnd, HWND after);
