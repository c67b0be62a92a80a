// Pictures for the clipboard tests: bitmaps of known pixels, a small
// metafile, a CF_METAFILEPICT block, and reading them back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/clipboard.h"
#include "platform/win/gdi.h"
#include "platform/win/kernel.h"
#include "platform/win/metafile.h"

namespace cliptest {

// 0x00RRGGBB pixels that differ in every channel from row to row and column
// to column, so a swapped channel, a flipped row or a shifted column shows.
inline std::vector<uint32_t> patternPixels(int w, int h, uint32_t seed = 1) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          ((static_cast<uint32_t>(x) * 7 + seed) & 0xFF) << 16 | ((static_cast<uint32_t>(y) * 13 + seed) & 0xFF) << 8 |
          ((static_cast<uint32_t>(x + y) * 29 + seed * 3) & 0xFF);
  return px;
}

inline HBITMAP bitmapOf(int w, int h, const std::vector<uint32_t>& px) {
  return CreateBitmap(w, h, 1, 32, px.data());
}

inline std::vector<uint32_t> pixelsOf(HBITMAP bmp) {
  BITMAP info;
  if (GetObjectA(bmp, sizeof info, &info) != sizeof info) return {};
  std::vector<uint32_t> px(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
  GetBitmapBits(bmp, static_cast<LONG>(px.size() * 4), px.data());
  return px;
}

inline SIZE sizeOf(HBITMAP bmp) {
  BITMAP info;
  if (GetObjectA(bmp, sizeof info, &info) != sizeof info) return SIZE{};
  return SIZE{info.bmWidth, info.bmHeight};
}

// A recorded metafile: a window, a rectangle and a line.
inline HMETAFILE smallMetafile(int shift = 0) {
  HDC dc = CreateMetaFileA(nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, 400, 300, nullptr);
  Rectangle(dc, 10 + shift, 20, 200, 150);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 399, 299);
  return CloseMetaFile(dc);
}

inline std::vector<uint8_t> metafileBytes(HMETAFILE mf) {
  std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
  GetMetaFileBitsEx(mf, static_cast<UINT>(b.size()), b.data());
  return b;
}

inline HGLOBAL pictureBlock(LONG mm, LONG x, LONG y, HMETAFILE mf) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
  METAFILEPICT mp;
  mp.mm = mm;
  mp.xExt = x;
  mp.yExt = y;
  mp.hMF = mf;
  std::memcpy(GlobalLock(h), &mp, sizeof mp);
  GlobalUnlock(h);
  return h;
}

inline METAFILEPICT pictureOf(HGLOBAL block) {
  METAFILEPICT mp;
  if (GlobalSize(block) >= sizeof mp) {
    std::memcpy(&mp, GlobalLock(block), sizeof mp);
    GlobalUnlock(block);
  }
  return mp;
}

inline std::string hex(const void* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t k = 0; k < n; ++k) {
    uint8_t b = static_cast<const uint8_t*>(p)[k];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// What the clipboard shows: its owner, then one line per format it offers
// with the whole contents, so two processes' views compare as text.
inline std::string clipboardView(HWND opener = HWND{}) {
  std::string out = "owner " + std::to_string(GetClipboardOwner().v) + "\n";
  if (!OpenClipboard(opener)) return out + "not open\n";
  if (IsClipboardFormatAvailable(CF_TEXT)) {
    HGLOBAL h(GetClipboardData(CF_TEXT).v);
    out += "text " + hex(GlobalLock(h), GlobalSize(h)) + "\n";
    GlobalUnlock(h);
  }
  if (IsClipboardFormatAvailable(CF_BITMAP)) {
    HBITMAP bmp(HGDIOBJ(GetClipboardData(CF_BITMAP).v));
    SIZE s = sizeOf(bmp);
    std::vector<uint32_t> px = pixelsOf(bmp);
    out += "bitmap " + std::to_string(s.cx) + "x" + std::to_string(s.cy) + " " + hex(px.data(), px.size() * 4) + "\n";
  }
  if (IsClipboardFormatAvailable(CF_METAFILEPICT)) {
    METAFILEPICT mp = pictureOf(HGLOBAL(GetClipboardData(CF_METAFILEPICT).v));
    std::vector<uint8_t> wmf = metafileBytes(mp.hMF);
    out += "picture " + std::to_string(mp.mm) + " " + std::to_string(mp.xExt) + " " + std::to_string(mp.yExt) + " " +
           hex(wmf.data(), wmf.size()) + "\n";
  }
  CloseClipboard();
  return out;
}

}  // namespace cliptest
