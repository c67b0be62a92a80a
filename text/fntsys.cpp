// The table is a block of fixed 40-byte entries written field by field,
// because plug-ins read it by address.
#include "text/fntsys.h"

#include <cstring>

#include "base/log.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "platform/win/user.h"
#include "fe/exec.h"

namespace {

// A static array, so the address that addrListFont hands out stays the same for the whole run
// while the contents are rewritten by a new listing.
uint8_t table[kSysFontMax * kSysFontEntrySize];
int32_t count = 0;
bool enumerated = false;
HDC metricsDc{};

uint8_t* entryAt(int32_t i) { return table + static_cast<size_t>(i) * kSysFontEntrySize; }

// Windows goes on enumerating while the callback returns nonzero. fntSysAdd gives 0 for an added
// or repeated face, which becomes 1 here; its -1 for a full table becomes 0 and ends the listing.
int enumFunc(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM) {
  return fntSysAdd(lf->lfFaceName, lf->lfCharSet, lf->lfPitchAndFamily, type) == 0;
}

}  // namespace

int fntSysAdd(const char* face, uint8_t charSet, uint8_t pitchAndFamily, uint32_t type) {
  char name[kSysFontFaceSize] = {};
  // At most 31 bytes are copied into a zeroed buffer, so the stored name is terminated, and the
  // bytes behind it are zero.
  std::strncpy(name, face ? face : "", kSysFontFaceSize - 1);
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(reinterpret_cast<const char*>(entryAt(i)), name) == 0) return 0;
  if (count >= kSysFontMax) {
    print("[font.c:EnumFunc] Exceeding FontIndex:%d\n", count);
    return -1;
  }
  uint8_t* e = entryAt(count++);
  std::memcpy(e, name, kSysFontFaceSize);
  e[32] = charSet;
  e[33] = pitchAndFamily;
  e[34] = e[35] = 0;
  // Written low byte first whatever the host's byte order: type 4 is stored as 4, 0, 0, 0.
  // fntSysEntry puts it together the same way.
  for (int k = 0; k < 4; ++k) e[36 + k] = static_cast<uint8_t>(type >> (8 * k));
  return 0;
}

void fntEnumSysFonts(HWND window) {
  if (enumerated) return;
  enumerated = true;
  // Count and table are cleared together, so a listing after fntSysClose does not add to the old
  // one.
  count = 0;
  std::memset(table, 0, sizeof table);
  HDC dc = GetDC(window);
  EnumFontFamiliesA(dc, nullptr, enumFunc, 0);
  ReleaseDC(window, dc);
}

void fntSysInit() {
  if (metricsDc) return;
  HDC screen = GetDC(HWND{});
  metricsDc = CreateCompatibleDC(screen);
  // A new memory DC holds a 1 by 1 monochrome bitmap. This one is made from the screen DC, because
  // one made from the memory DC would be monochrome too.
  HBITMAP bits = CreateCompatibleBitmap(screen, 2, 2);
  ReleaseDC(HWND{}, screen);
  feAddExitHook(fntSysClose);
  HGDIOBJ old = SelectObject(metricsDc, bits);
  fntEnumSysFonts(GetDesktopWindow());
  // The old bitmap goes back first: GDI does not delete a bitmap that is still selected into a DC.
  SelectObject(metricsDc, old);
  DeleteObject(bits);
}

// The table stays as listed; a later start in the same process lists again.
void fntSysClose() {
  if (metricsDc) DeleteDC(metricsDc);
  metricsDc = HDC{};
  enumerated = false;
}

int32_t fntSysCount() { return count; }

SysFontEntry fntSysEntry(int32_t index) {
  if (index < 0 || index >= count) return {};
  const uint8_t* e = entryAt(index);
  uint32_t type = 0;
  for (int k = 0; k < 4; ++k) type |= static_cast<uint32_t>(e[36 + k]) << (8 * k);
  return {reinterpret_cast<const char*>(e), e[32], e[33], type};
}

int32_t fntSysFind(const char* face) {
  // A null face skips the loop and gives -1. The comparison is case-sensitive.
  for (int32_t i = 0; face && i < count; ++i)
    if (std::strncmp(reinterpret_cast<const char*>(entryAt(i)), face, kSysFontFaceSize) == 0) return i;
  return -1;
}

HDC fntMetricsDc() { return metricsDc; }

extern "C" void addrListFont(const char** names, int32_t* n) {
  if (names) *names = reinterpret_cast<const char*>(table);
  if (n) *n = count;
}
