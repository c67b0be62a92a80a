// GDI of the platform layer: device contexts, drawing objects, primitives,
// bitmaps, regions and palettes. Our own declarations; the numeric values
// are the documented Windows ones.
#pragma once

#include "platform/win/gdi_text.h"
#include "platform/win/types.h"

// Binary raster operations (SetROP2).
constexpr int R2_BLACK = 1;
// Each code is one more than a 4-bit truth table over pen (weight 2) and destination (weight 1).
// Here 2 - 1 = 0001b, so the result is set where both are 0; R2_XORPEN is 7 - 1 = 0110b, set where
// they differ.
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
// NOT applies to the operand named after it: this is pen AND NOT destination (5 - 1 = 0100b),
// while R2_MASKNOTPEN is destination AND NOT pen (3 - 1 = 0010b).
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Ternary raster operations: bits 16-23 are the truth table over
// pattern (weight 4), source (2) and destination (1).
constexpr DWORD SRCCOPY = 0x00CC0020;
// The table byte follows from the operand columns pattern 0xF0, source 0xCC and destination 0xAA:
// source OR destination is 0xCC | 0xAA = 0xEE.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
// Source AND NOT destination: 0xCC & 0x55 = 0x44. It is the destination that gets inverted here,
// not the source.
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
// Uses all three operands: pattern OR NOT source OR destination, 0xF0 | 0x33 | 0xAA = 0xFB.
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// The small values in this group repeat across settings (TRANSPARENT, ALTERNATE and BLACKONWHITE
// are all 1), so the compiler accepts a constant handed to the wrong setter.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
// Same value as BS_NULL, so one switch cannot have a case for both names.
constexpr UINT BS_HOLLOW = 1;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
// Stock pens, brushes, fonts and this palette share the one index space of GetStockObject. The
// fonts take 10-14, 16 and 17 on either side of this value, so a new index must be checked against
// both headers.
constexpr int DEFAULT_PALETTE = 15;  // stock fonts: gdi_text.h

// GetObjectType.
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_METADC = 4;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_METAFILE = 9;
constexpr DWORD OBJ_MEMDC = 10;

// Region kinds and combine modes.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;
// Combine modes overlap numerically with the region kinds above (RGN_AND equals NULLREGION). Modes
// go into CombineRgn, and kinds come back from it.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
// The one combining mode where operand order matters: the first region minus the second.
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// GetDeviceCaps.
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int CURVECAPS = 28;
constexpr int LINECAPS = 30;
constexpr int POLYGONALCAPS = 32;
constexpr int TEXTCAPS = 34;
constexpr int CLIPCAPS = 36;
constexpr int RASTERCAPS = 38;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// Values reported for TECHNOLOGY. They are plain numbers, not flags, and share the DT_ prefix with
// the DrawText formats in gdi_text.h: DT_RASDISPLAY and DT_CENTER are both 1.
constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;

// Bits of the RASTERCAPS result, to be tested with &, since a device reports several at once.
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BANDING = 0x0002;
constexpr int RC_SCALING = 0x0004;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// DIBs.
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
// With this compression three DWORD channel masks stand where the colour table would otherwise
// begin.
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
// The colour table then holds 16-bit indices into the palette selected in the DC instead of
// RGBQUAD entries, so its size and meaning both change.
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

// Palettes.
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;

// ScrollWindowEx flags.
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;

// An RGB COLORREF has a zero top byte, so this value cannot be confused with a real colour, white
// (0x00FFFFFF) included.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct LOGPEN {
  UINT lopnStyle = 0;
  // Only x carries the pen width; y is ignored.
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};

struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  // Its meaning depends on lbStyle: a hatch index for BS_HATCHED, a bitmap handle for BS_PATTERN.
  // That is why it is pointer-sized.
  ULONG_PTR lbHatch = 0;
};

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  // Bytes from one row to the next, padding included. Windows pads device-dependent rows to 2
  // bytes, so 17 pixels at 1 bit take 4 bytes; DIB rows are padded to 4 bytes instead.
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 0;
  WORD bmBitsPixel = 0;
  LPVOID bmBits = nullptr;
};

// Blue comes first, whereas PALETTEENTRY and the low byte of a COLORREF start with red.
// Conversions must swap the two channels, and a plain copy would exchange red and blue.
struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

// In-memory form; the 40 bytes that reach files and the clipboard are encoded
// field by field by the bitmap module.
struct BITMAPINFOHEADER {
  // Starts at 0, so a caller has to set it to the header size, 40: three 4-byte fields, two 2-byte
  // fields and six more of 4 bytes.
  DWORD biSize = 0;
  LONG biWidth = 0;
  // Positive means the first row in memory is the bottom one; negative means the rows run from the
  // top down. Code computing sizes needs the absolute value.
  LONG biHeight = 0;
  WORD biPlanes = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  // Zero stands for the full table at 8 bits or fewer: with biBitCount 8 that is 256 entries, not
  // none.
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // First entry of a table that continues past the struct. A 256-colour DIB needs room for 255
  // more entries, so a plain BITMAPINFO variable is too small to receive one from GetDIBits.
  RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
  BYTE peRed = 0;
  BYTE peGreen = 0;
  BYTE peBlue = 0;
  BYTE peFlags = 0;
};

struct LOGPALETTE {
  WORD palVersion = 0;
  WORD palNumEntries = 0;
  // Declared with one entry but palNumEntries long. The block must be allocated to fit: 256
  // entries need 4 + 256 * 4 = 1028 bytes.
  PALETTEENTRY palPalEntry[1];
};

using LINEDDAPROC = void (*)(int x, int y, LPARAM data);

// Device contexts and state.
PLATFORM_API HDC CreateCompatibleDC(HDC hdc);
PLATFORM_API BOOL DeleteDC(HDC hdc);
PLATFORM_API int SaveDC(HDC hdc);
// A positive value is a level returned by SaveDC, and a negative one counts back from the current
// state, so -1 undoes the latest SaveDC. Levels saved after the restored one are discarded.
PLATFORM_API BOOL RestoreDC(HDC hdc, int saved);
PLATFORM_API int GetDeviceCaps(HDC hdc, int index);
PLATFORM_API DWORD GetObjectType(HGDIOBJ h);

// Returns the object that was selected before, which callers keep and select back before deleting
// their own. For a region the result is a region kind, not a handle.
PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
PLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// The record written depends on the object: LOGPEN, LOGBRUSH, BITMAP or LOGFONTA. `size` must
// match that record.
PLATFORM_API int GetObjectA(HGDIOBJ h, int size, LPVOID out);
PLATFORM_API BOOL DeleteObject(HGDIOBJ h);
PLATFORM_API HGDIOBJ GetStockObject(int index);
PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* lp);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
// One stock brush per system colour index (COLOR_x of user.h).
PLATFORM_API HBRUSH GetSysColorBrush(int index);

// Returns the previous mode; 0 can signal failure because the R2_ codes start at 1.
PLATFORM_API int SetROP2(HDC hdc, int mode);
PLATFORM_API int GetROP2(HDC hdc);
PLATFORM_API int SetBkMode(HDC hdc, int mode);
PLATFORM_API int GetBkMode(HDC hdc);
PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC hdc);
PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC hdc);
PLATFORM_API int SetPolyFillMode(HDC hdc, int mode);
PLATFORM_API int GetPolyFillMode(HDC hdc);
PLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
PLATFORM_API int GetStretchBltMode(HDC hdc);
PLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
PLATFORM_API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt);

// Palettes.
PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* lp);
// Palettes are selected here rather than through SelectObject, and take effect on the device once
// RealizePalette is called.
PLATFORM_API HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground);
PLATFORM_API UINT RealizePalette(HDC hdc);
PLATFORM_API UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);

// Primitives.
PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// Draws up to but not including the end point, then makes that point the current position, so
// chained calls do not paint a joint twice.
PLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
PLATFORM_API BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data);
PLATFORM_API BOOL Polyline(HDC hdc, const POINT* pts, int count);
// One start point plus three per curve: 4 points give one curve, 7 give two.
PLATFORM_API BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count);
PLATFORM_API BOOL Polygon(HDC hdc, const POINT* pts, int count);
// The polygons lie back to back in `pts`: counts {3, 4} with polys 2 consumes 7 points.
PLATFORM_API BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys);
// The right and bottom edges are exclusive: 0, 0, 10, 10 covers pixels 0 to 9 each way.
PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int w, int h);
PLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// The last two points need not lie on the curve; they just give the directions from the centre at
// which the arc starts and ends.
PLATFORM_API BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
PLATFORM_API BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
PLATFORM_API BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
PLATFORM_API int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
PLATFORM_API int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush);
PLATFORM_API BOOL InvertRect(HDC hdc, const RECT* rc);
PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
PLATFORM_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);

// Blits and bitmaps.
PLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// Operations whose table ignores the source, such as PATCOPY (0xF0), need no source DC.
PLATFORM_API BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
PLATFORM_API BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                             DWORD rop);
PLATFORM_API HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bitsPerPixel, const void* bits);
// Compatible with the bitmap now selected in `hdc`. A new memory DC holds a 1x1 monochrome one, so
// passing it gives a monochrome bitmap; pass the window's DC for colour.
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h);
PLATFORM_API LONG GetBitmapBits(HBITMAP bmp, LONG size, LPVOID out);
PLATFORM_API LONG SetBitmapBits(HBITMAP bmp, DWORD size, const void* bits);
PLATFORM_API int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
                           UINT usage);
PLATFORM_API int SetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, const void* bits,
                           const BITMAPINFO* info, UINT usage);
// Despite the DIB in its name the result is a device-dependent bitmap. `bits` and `info` are used
// when `init` has CBM_INIT.
PLATFORM_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                    const BITMAPINFO* info, UINT usage);
PLATFORM_API int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                                   UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
PLATFORM_API int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                               const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Regions and clipping.
PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rc);
PLATFORM_API HRGN CreatePolygonRgn(const POINT* pts, int count, int mode);
// `dst` must be an existing region, whose old contents are replaced; it may also be one of the
// operands. The result is the region kind.
PLATFORM_API int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
PLATFORM_API int OffsetRgn(HRGN rgn, int dx, int dy);
PLATFORM_API BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
PLATFORM_API int GetRgnBox(HRGN rgn, LPRECT rc);
PLATFORM_API BOOL PtInRegion(HRGN rgn, int x, int y);
PLATFORM_API BOOL EqualRgn(HRGN a, HRGN b);
PLATFORM_API BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
PLATFORM_API BOOL PaintRgn(HDC hdc, HRGN rgn);
PLATFORM_API BOOL InvertRgn(HDC hdc, HRGN rgn);
// The DC takes a copy, so the caller still owns `rgn` and must delete it. A null region removes
// the clipping.
PLATFORM_API int SelectClipRgn(HDC hdc, HRGN rgn);
PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int GetClipBox(HDC hdc, LPRECT rc);
// Unlike its neighbours it does not return a region kind: 1 means a clip region was copied into
// `rgn`, 0 that there is none, and -1 an error.
PLATFORM_API int GetClipRgn(HDC hdc, HRGN rgn);
// Scrolls a window's client area: the pixels and its pending update area
// move together; the uncovered part is returned and, with SW_INVALIDATE,
// invalidated (SW_ERASE: with erasing).
PLATFORM_API int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                                LPRECT updateRect, UINT flags);
// Has no flags and invalidates nothing: the caller repaints the uncovered part reported in
// `update` or `updateRect`.
PLATFORM_API BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                           LPRECT updateRect);

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
// This mode and MM_ANISOTROPIC let the caller choose the extents; the modes from MM_TEXT to
// MM_TWIPS fix them, and extent calls do not change them.
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

PLATFORM_API int SetMapMode(HDC hdc, int mode);
PLATFORM_API int GetMapMode(HDC hdc);
// Device = (logical - window origin) * viewport extent / window extent + viewport origin. With
// origins 10 and 5 and extents 100 and 200, logical 60 gives 50 * 200 / 100 + 5 = 105.
PLATFORM_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
PLATFORM_API BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
PLATFORM_API BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
PLATFORM_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT out);
PLATFORM_API BOOL GetWindowExtEx(HDC hdc, SIZE* out);
PLATFORM_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT out);
PLATFORM_API BOOL GetViewportExtEx(HDC hdc, SIZE* out);
PLATFORM_API BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
PLATFORM_API BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
// Multiplies before dividing: an extent of 100 with 3 over 2 becomes 150. A zero factor is
// invalid.
PLATFORM_API BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
PLATFORM_API BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
// Converts the points in place. Origins are applied too, so a width has to be converted as the
// difference of two points.
PLATFORM_API BOOL LPtoDP(HDC hdc, LPPOINT pts, int count);
PLATFORM_API BOOL DPtoLP(HDC hdc, LPPOINT pts, int count);

#include "platform/win/metafile.h"
