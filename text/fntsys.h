// The system-font table: every font family the platform offers, listed once,
// offered to plug-ins by address; and the memory device context that all
// text metrics are taken in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

inline constexpr int32_t kSysFontMax = 1024;
inline constexpr int32_t kSysFontFaceSize = 32;
// What plug-ins walk from addrListFont: entries of 40 bytes, the face name
// (32 bytes, NUL-terminated), the character set, the pitch-and-family byte,
// two zero bytes, the font type (32 bits, little-endian).
inline constexpr int32_t kSysFontEntrySize = 40;

struct SysFontEntry {
  std::string face;
  uint8_t charSet;
  uint8_t pitchAndFamily;
  uint32_t type;
};

// Once: the metrics DC (deleted by fntSysClose at the interpreter's exit)
// and the family list of the desktop.
void fntSysInit();
void fntSysClose();
// Lists the families of the window's DC the first time it runs.
void fntEnumSysFonts(HWND window);
int32_t fntSysCount();
SysFontEntry fntSysEntry(int32_t index);
// The index of the family named exactly so, or -1.
int32_t fntSysFind(const char* face);
// The memory DC text is measured in (null before fntSysInit).
HDC fntMetricsDc();
// Adds one family the way enumeration does: 0, or -1 when the table is full
// (logged) and enumeration should stop. A face already listed is skipped.
int fntSysAdd(const char* face, uint8_t charSet, uint8_t pitchAndFamily, uint32_t type);

// For plug-ins: the first face name and the number of entries.
extern "C" void addrListFont(const char** names, int32_t* count);
