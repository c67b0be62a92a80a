// Helpers of the GDI tests: a memory DC over a fresh 32-bit bitmap.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"

namespace gditest {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct MemDc {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ oldBmp;

  MemDc(int w, int h, COLORREF fill = kWhite, int bits = 32) {
    dc = CreateCompatibleDC(HDC{});
    bmp = CreateBitmap(w, h, 1, static_cast<UINT>(bits), nullptr);
    oldBmp = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &all, b);
    DeleteObject(b);
  }
  ~MemDc() {
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  MemDc(const MemDc&) = delete;
  MemDc& operator=(const MemDc&) = delete;

  const platform::gdi::Surface& surf() const { return *platform::gdi::bitmapSurface(bmp); }
  COLORREF at(int x, int y) const { return platform::gdi::rgbFromPixel(surf().row(y)[x]); }
  std::vector<uint32_t> pixels() const {
    const auto& s = surf();
    std::vector<uint32_t> v;
    // Grown row by row, the copies made as it grows would cost more than
    // the rows (a sanitized memmove copies byte by byte).
    v.reserve(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    for (int y = 0; y < s.height; ++y) v.insert(v.end(), s.row(y), s.row(y) + s.width);
    return v;
  }
  // Pixels that differ from `c`, as (x, y) pairs.
  std::vector<std::pair<int, int>> notColour(COLORREF c) const {
    std::vector<std::pair<int, int>> out;
    const auto& s = surf();
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (at(x, y) != c) out.emplace_back(x, y);
    return out;
  }
};

// Selects an object for the scope and deletes it afterwards.
struct Selected {
  HDC dc;
  HGDIOBJ obj, old;
  Selected(HDC d, HGDIOBJ o) : dc(d), obj(o), old(SelectObject(d, o)) {}
  ~Selected() {
    SelectObject(dc, old);
    DeleteObject(obj);
  }
};

}  // namespace gditest
