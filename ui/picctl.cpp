/*
 * Runs the picture item of a dialog as a child window. The class handler, method, receives the
 * item's life cycle: create builds the record and its window, applyKey copies the item's keys into
 * the record, and destroy releases both. Painting works from the record alone, while presses,
 * releases and finished paints are posted to the parent and come back through command, which runs
 * the matching script entry. The window finds its record through its extra bytes, so that link is
 * set after the window exists and cleared before it goes. The class number and key list in ps are
 * shared by all items, and picInit has to fill them before the first one is created.
 */
#include "ui/picctl.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "model/ctab.h"
#include "platform/win/controls.h"
#include "ui/ctlitem.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"

namespace {

// Defaults that do nothing, so callers can use the seams without testing for null. With noDib a
// colour picture stays null and drawKind skips it.
int32_t noLargeIcons() { return 0; }
HBITMAP noDib(HDC, const BITMAPINFOHEADER&, const void*) { return HBITMAP{}; }
void noIcon(HDC, int32_t, int32_t, HICON) {}
constexpr PicSeams kSeamDefaults = {.largeIcons = noLargeIcons, .dibToBitmap = noDib, .drawIcon = noIcon};

}  // namespace

PicSeams picSeams = kSeamDefaults;

namespace {

constexpr char kWindowClass[] = "picctl";
constexpr int32_t kControlKind = 3;
constexpr DWORD kIccBarClasses = 0x0004;

// These ids are what a key lookup returns and what applyKey switches on. The "picw" and "pich"
// keys have no case of their own: pictureSize reads them from the item when a picture string is
// applied, so changing them alone does not rebuild the picture.
enum PicKey : int32_t {
  kKeyBbox = 1, kKeyGraphic = 2, kKeyTransparent = 3, kKeyEnable = 4, kKeyPenSize = 5, kKeyPattern = 6,
  kKeyP1 = 7, kKeyP2 = 8, kKeyCue = 9, kKeyCheck = 10, kKeyPicW = 11, kKeyPicH = 12, kKeyPic = 13,
  kKeyDraw = 14, kKeyInvert = 15, kKeyColor = 16, kKeyRow = 18, kKeyArrow = 19, kKeyShadow = 20,
  kKeyOutline = 21, kKeyData = 22, kKeyDbox = 23, kKeyIcon = 24, kKeyBitmap = 25, kKeyBitmapW = 26,
  kKeyBitmapH = 27, kKeyBitmapBox = 28, kKeyColorPic = 29, kKeyColorDepth = 30, kKeyBitsPerPixel = 31,
};
constexpr AChklDef kKeys[] = {
    {kKeyBbox, "bbox", "4i"},          {kKeyGraphic, "graphic", "S"},   {kKeyTransparent, "transparent", "B"},
    {kKeyEnable, "enable", "B"},       {kKeyPenSize, "pensize", "I"},   {kKeyPattern, "pattern", "S"},
    {kKeyP1, "p1", "I"},               {kKeyP2, "p2", "I"},             {kKeyCue, "cue", "B"},
    {kKeyCheck, "check", "B"},         {kKeyPicW, "picw", "I"},         {kKeyPicH, "pich", "I"},
    {kKeyPic, "pic", "S"},             {kKeyDraw, "draw", "O"},         {kKeyInvert, "invert", "B"},
    {kKeyColor, "color", "I"},         {kKeyRow, "row", "I"},           {kKeyArrow, "arrow", "B"},
    {kKeyShadow, "shadow", "B"},       {kKeyOutline, "outline", "B"},   {kKeyData, "data", "O"},
    {kKeyDbox, "dbox", "4i"},          {kKeyIcon, "icon", "I"},         {kKeyBitmap, "bitmap", "I"},
    {kKeyBitmapW, "bitmapw", "I"},     {kKeyBitmapH, "bitmaph", "I"},   {kKeyBitmapBox, "bitmapbox", "4i"},
    {kKeyColorPic, "colorpic", "S"},   {kKeyColorDepth, "colordepth", "I"}, {kKeyBitsPerPixel, "bitsperpixel", "I"},
    {0, nullptr, nullptr}};

// Bits of the record's h.flags. kEnabled is set from the start by create, and kPressed belongs to
// the pointer tracking and has no key.
enum PicFlag : uint16_t {
  kTransparent = 0x0001, kEnabled = 0x0002, kCue = 0x0004, kPressed = 0x0008, kCheck = 0x0010,
  kDraw = 0x0020, kInvert = 0x0040, kArrow = 0x0080, kShadow = 0x0100, kOutline = 0x0200,
};
// The flag each boolean key sets.
constexpr struct {
  // Looked up by applyKey's default case. "enable" is not listed because it also switches the
  // window, nor is "draw", whose mere presence counts.
  int32_t key;
  uint16_t flag;
} kFlagKeys[] = {{kKeyTransparent, kTransparent}, {kKeyCue, kCue},         {kKeyCheck, kCheck},
                 {kKeyInvert, kInvert},           {kKeyArrow, kArrow},     {kKeyShadow, kShadow},
                 {kKeyOutline, kOutline}};

enum PicKind : int32_t {
  kNone = 0, kFillRect = 1, kFrameRect = 2, kFillOval = 3, kFrameOval = 4, kLine = 5, kFillRRect = 6,
  kFrameRRect = 7, kFillArc = 8, kFrameArc = 9, kPic = 10, kFramePoly = 11, kFillPoly = 12, kIcon = 14,
  kBitmap = 15, kColorPic = 16,
};
constexpr UiNameValue kKinds[] = {
    {"none", kNone},         {"fillrect", kFillRect},     {"framerect", kFrameRect}, {"filloval", kFillOval},
    {"frameoval", kFrameOval}, {"line", kLine},           {"fillrrect", kFillRRect}, {"framerrect", kFrameRRect},
    {"fillarc", kFillArc},   {"framearc", kFrameArc},     {"pic", kPic},             {"framepoly", kFramePoly},
    {"fillpoly", kFillPoly}, {"icon", kIcon},             {"bitmap", kBitmap},       {"colorpic", kColorPic},
    {nullptr, 0}};

// Colour pictures carry a small and a large set when taller than this.
constexpr int32_t kSmallIconRows = 23;

// One picture item's state. The record owns data, pattern, patternBits and picture, which destroy
// releases; the icon or bitmap in handle is borrowed and is never deleted here.
struct PicCtl {
  CtlHead h;
  // Left, top, right and bottom in the dialog window's coordinates, including the extra pixel on
  // each side that an outline adds.
  int32_t box[4];
  int32_t kind;
  // Width and height of the ellipse that rounds the corners, passed to RoundRect.
  int16_t p1, p2;
  uint16_t color;
  int16_t penSize;
  FeObj data;  // empty while unset
  // Size of the "pic" or "colorpic" picture, and also the source size of a "bitmap" item, whose
  // own keys write the same two fields.
  int16_t picW, picH;
  HBRUSH pattern;
  HBITMAP patternBits;
  HBITMAP picture;
  HWND hwnd;
  // Kept to 16 bits because WM_COMMAND carries the control id in the low word of wParam.
  uint16_t id;
  uint32_t handle;  // icon or bitmap
};

// Filled by picInit. cls also leads method to the parent class for messages it does not handle.
struct PicState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
};
PicState ps;

// The item's integer or boolean (0 when absent or of another type).
int32_t itemNumber(const PicCtl* c, const char* key) {
  FeObj v;
  if (uiSubDictGet(&c->h.dlg->dict, c->h.item, key, &v)) return 0;
  int32_t n = feIs(&v, FeType::Int) ? feValInt(&v) : feIs(&v, FeType::Bool) ? feValBool(&v) : 0;
  feFree(&v);
  return n;
}
// A picture's size from the item: a width of 1 to 32767 (the record holds
// 16 bits) and a height of 0 to 32767; false for anything else.
bool pictureSize(const PicCtl* c, int16_t* width, int16_t* height) {
  // The range is tested before the cast: a width of 65537 would otherwise become 1 in 16 bits. On
  // failure neither output is written.
  const int32_t w = itemNumber(c, "picw"), h = itemNumber(c, "pich");
  if (w <= 0 || w > INT16_MAX || h < 0 || h > INT16_MAX) return false;
  *width = static_cast<int16_t>(w);
  *height = static_cast<int16_t>(h);
  return true;
}

// Replaces the pattern brush and the bitmap under it. When the bitmap cannot be made both fields
// end up null rather than naming deleted objects, and a filled rectangle then uses the text brush.
void setPattern(PicCtl* c, const AChklValue& rec) {
  if (c->pattern) DeleteObject(c->pattern);
  if (c->patternBits) DeleteObject(c->patternBits);
  uint8_t rows[16];
  picPatternRows(static_cast<const uint8_t*>(rec.ptr), rec.number, rows);
  c->patternBits = CreateBitmap(8, 8, 1, 1, rows);
  c->pattern = c->patternBits ? CreatePatternBrush(c->patternBits) : HBRUSH{};
}

void dropPicture(PicCtl* c) {
  if (c->picture) DeleteObject(c->picture);
  // Clearing the handle keeps a later call from deleting it twice and tells drawKind that there is
  // nothing to copy.
  c->picture = HBITMAP{};
}

// The old picture goes before the new size is checked, so a bad size leaves the control without a
// picture as well as returning the error. A height of 0 is accepted and means an empty picture.
int setMonoPicture(PicCtl* c, const AChklValue& rec) {
  dropPicture(c);
  if (!pictureSize(c, &c->picW, &c->picH)) return FE_RANGECHECK;
  if (c->picH == 0) return 0;
  const std::vector<uint8_t> rows = picMonoRows(static_cast<const uint8_t*>(rec.ptr), rec.number, c->picW, c->picH);
  c->picture = CreateBitmap(c->picW, c->picH, 1, 1, rows.data());
  return 0;
}

// Makes the bitmap from 3 bytes per pixel. The number of rows comes from the length of the string,
// not from picH, which limits only how much copyPicture shows.
int setColorPicture(PicCtl* c, const AChklValue& rec) {
  dropPicture(c);
  if (!pictureSize(c, &c->picW, &c->picH)) return FE_RANGECHECK;
  const auto* data = static_cast<const uint8_t*>(rec.ptr);
  int32_t length = rec.number;
  const int32_t row = 3 * c->picW;
  // The second half holds the large set. With a width of 16 a row is 48 bytes, so 1536 bytes make
  // 32 rows, more than 23; with large icons on, reading starts at byte 768 and the 768 bytes left
  // make 16 rows.
  if (length / row > kSmallIconRows && picSeams.largeIcons() != 0) {
    data += length / 2;
    length -= length / 2;
  }
  // Whole rows only, each padded to 4 bytes: nothing past the string is read.
  const int32_t rows = length / row, stride = (row + 3) & ~3;
  if (rows <= 0) return 0;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * static_cast<size_t>(rows), 0);
  // With a width of 5 a row has 15 bytes but takes 16 in bits; the vector's zeros fill the gap.
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(&bits[static_cast<size_t>(y) * static_cast<size_t>(stride)], data + static_cast<ptrdiff_t>(y) * row,
                static_cast<size_t>(row));
  // A positive height marks the bitmap as bottom-up, so the first row of the string is the lowest
  // one shown.
  const BITMAPINFOHEADER header{40, c->picW, rows, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // If the window could not be created, GetDC on a null handle gives the screen's context, which
  // serves here too.
  HDC dc = GetDC(c->hwnd);
  c->picture = picSeams.dibToBitmap(dc, header, bits.data());
  ReleaseDC(c->hwnd, dc);
  return 0;
}

// Moves each edge outwards, or inwards when by is negative: 10, 20, 50, 60 grown by 1 becomes 9,
// 19, 51, 61. Growing by 1 makes room for the outline and layout's -1 takes it back.
void grow(int32_t* box, int32_t by) {
  box[0] -= by, box[1] -= by, box[2] += by, box[3] += by;
}

// A box key's new box, at update only.
void moveTo(PicCtl* c, const AChklValue& rec, bool dialogUnits) {
  ctlKeyBox(rec, dialogUnits, c->h.dlg, c->box);
  // The outline is looked up in the item's dictionary, not in the kOutline bit, so the result does
  // not depend on whether that key has reached the record.
  if (itemNumber(c, "outline")) grow(c->box, 1);
  if (c->hwnd) uiMoveWindow(c->hwnd, c->box);
}

// Puts one key into the record, both while create walks the item and when a script changes a key
// later. Picture keys can return an error; the other keys return 0. The window may be null, so
// each use of it is guarded.
int applyKey(void* ctl, const CtlKey& k) {
  const int32_t id = k.id;
  const AChklValue& rec = k.rec;
  [[maybe_unused]] const bool update = k.update;
  auto* c = static_cast<PicCtl*>(ctl);
  int rc = 0;
  switch (id) {
    case kKeyBbox:
    case kKeyBitmapBox:
    case kKeyDbox:
      // At creation the box is already worked out, because the window had to be made with it.
      if (update) moveTo(c, rec, id == kKeyDbox);
      break;
    case kKeyGraphic:
      uiLookupName(kKinds, static_cast<const char*>(rec.ptr), rec.number, &c->kind);
      break;
    case kKeyEnable:
      c->h.flags = rec.number ? (c->h.flags | kEnabled) : (c->h.flags & ~kEnabled);
      if (c->hwnd) EnableWindow(c->hwnd, rec.number != 0);
      break;
    case kKeyDraw: c->h.flags |= kDraw; break;
    case kKeyPenSize: c->penSize = static_cast<int16_t>(rec.number); break;
    case kKeyP1: c->p1 = static_cast<int16_t>(rec.number); break;
    case kKeyP2: c->p2 = static_cast<int16_t>(rec.number); break;
    case kKeyColor: c->color = static_cast<uint16_t>(rec.number); break;
    case kKeyData:
      // An Empty object marks "nothing held", so the earlier value is freed only when there is
      // one.
      if (!feIs(&c->data, FeType::Empty)) feFree(&c->data);
      feDup(static_cast<const FeObj*>(rec.ptr), &c->data);
      break;
    case kKeyPattern: setPattern(c, rec); break;
    case kKeyPic: rc = setMonoPicture(c, rec); break;
    case kKeyColorPic: rc = setColorPicture(c, rec); break;
    case kKeyIcon:
    // Both keys share one field; the kind decides whether it is used as an icon or as a bitmap.
    case kKeyBitmap: c->handle = static_cast<uint32_t>(rec.number); break;
    case kKeyBitmapW: c->picW = static_cast<int16_t>(rec.number); break;
    case kKeyBitmapH: c->picH = static_cast<int16_t>(rec.number); break;
    default:
      for (const auto& f : kFlagKeys)
        if (f.key == id) c->h.flags = rec.number ? (c->h.flags | f.flag) : (c->h.flags & ~f.flag);
      break;
  }
  // TRUE asks for an erase, which makes paint lay the background again before it draws the changed
  // item.
  if (c->hwnd) InvalidateRect(c->hwnd, nullptr, TRUE);
  return rc;
}

// Posting, not sending, lets the window procedure return before command runs the script entry for
// the code.
void notify(const PicCtl* c, WORD code) {
  if (HWND parent = GetParent(c->hwnd))
    PostMessageA(parent, WM_COMMAND, MAKEWPARAM(c->id, code), static_cast<LPARAM>(c->hwnd.v));
}

// Inverts what is on the screen without a repaint; a second call restores it, which is how the
// pressed look is taken off.
void invertClient(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  HDC dc = GetDC(hwnd);
  InvertRect(dc, &r);
  ReleaseDC(hwnd, dc);
}

// Pressed feedback follows the pointer while the left button is down.
void trackCue(PicCtl* c, WPARAM keys, LPARAM at) {
  RECT r{};
  GetClientRect(c->hwnd, &r);
  const POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  // The right and bottom edges are outside. A move without the left button counts as outside too,
  // so a press whose release was missed is cleared by the next move.
  const bool in = (keys & MK_LBUTTON) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  // Inverts only on a change of state; doing it on each move would make the picture flicker
  // between both looks.
  if (in == ((c->h.flags & kPressed) != 0)) return;
  c->h.flags ^= kPressed;
  invertClient(c->hwnd);
}

void line(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // LineTo leaves out the end point itself.
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Copies the picture at its own size without stretching, one pixel in from the corner when there
// is an outline, so the left and top lines stay free.
void copyPicture(const PicCtl* c, HDC dc) {
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) {
    print("[pic:picWndProc] Unable to get hMemDC\n");
    return;
  }
  HGDIOBJ was = SelectObject(mem, c->picture);
  const int32_t at = (c->h.flags & kOutline) ? 1 : 0;
  BitBlt(dc, at, at, c->picW, c->picH, mem, 0, 0, (c->h.flags & kInvert) ? NOTSRCCOPY : SRCCOPY);
  // The picture has to leave the memory context before that is deleted, since a bitmap still
  // selected cannot be selected elsewhere or safely deleted.
  SelectObject(mem, was);
  DeleteDC(mem);
}

// Stretches the borrowed bitmap over the whole client area. The palette is realized before the
// copy, so that the colours map through it, and the old one is selected again at the end.
void stretchBitmap(const PicCtl* c, HDC dc, const RECT& r) {
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HPALETTE palette = ctabCubePalette();
  HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : HPALETTE{};
  if (palette) RealizePalette(dc);
  HGDIOBJ was = SelectObject(mem, HBITMAP{c->handle});
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, c->picW, c->picH, (c->h.flags & kInvert) ? NOTSRCCOPY : SRCCOPY);
  SelectObject(mem, was);
  DeleteDC(mem);
  if (palette) SelectPalette(dc, oldPalette, FALSE);
}

// Draws the shape alone, with the pen and colours paint has selected. Kinds without a case leave
// the background, on which paint still puts the marks.
void drawKind(const PicCtl* c, HDC dc, const RECT& r) {
  switch (c->kind) {
    case kFillRect: FillRect(dc, &r, c->pattern ? c->pattern : uiTextBrush()); break;
    case kFrameRect: {
      // The empty brush keeps Rectangle from filling the inside.
      HGDIOBJ was = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, was);
      break;
    }
    case kLine: line(dc, r.left, r.top, r.right, r.bottom); break;
    case kFillRRect:
    case kFrameRRect: {
      // A frame is filled with the document's brush. A filled shape without a pattern leaves the
      // context's current brush in place.
      HBRUSH fill = c->kind == kFrameRRect ? uiDocBrush() : c->pattern;
      HGDIOBJ was = fill ? SelectObject(dc, fill) : HGDIOBJ{};
      RoundRect(dc, r.left, r.top, r.right, r.bottom, c->p1, c->p2);
      if (fill) SelectObject(dc, was);
      break;
    }
    case kPic:
    case kColorPic:
      if (c->picture) copyPicture(c, dc);
      break;
    case kIcon: picSeams.drawIcon(dc, 0, 0, HICON{c->handle}); break;
    case kBitmap:
      if (c->handle) stretchBitmap(c, dc, r);
      break;
    default: break;  // the kinds that draw nothing
  }
}

// Paints in a fixed order: background, shape, arrow, inversion, outline, shadow, check. Marks
// drawn after the inversion keep their normal colour.
void paint(PicCtl* c, HWND hwnd) {
  PAINTSTRUCT paintInfo;
  HDC dc = BeginPaint(hwnd, &paintInfo);
  RECT r{};
  GetClientRect(hwnd, &r);
  // WM_ERASEBKGND is answered with 0, so BeginPaint still reports the erase as due and it is done
  // here, in the colour of the surface behind the picture.
  if (paintInfo.fErase) {
    char parentClass[16] = "";
    GetClassNameA(GetParent(hwnd), parentClass, sizeof parentClass);
    FillRect(dc, &r, std::strcmp(parentClass, "pmwdoc") == 0 ? uiDocBrush() : GetSysColorBrush(COLOR_BTNFACE));
  }
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  HPEN pen = CreatePen(PS_SOLID, c->penSize, text);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  SetBkMode(dc, (c->h.flags & kTransparent) ? TRANSPARENT : OPAQUE);
  // Text and background colour also matter to monochrome pictures and patterns: GDI shows their 0
  // bits in the text colour and their 1 bits in the background colour.
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, text);

  drawKind(c, dc, r);
  if (c->h.flags & kArrow) {
    // A small triangle pointing right, in the lower right corner. In a client area of 100 by 50
    // the stem covers x 96 and y 45 to 47, and the tip is the pixel at x 97, y 46.
    const RECT stem{r.right - 4, r.bottom - 5, r.right - 3, r.bottom - 2};
    const RECT tip{r.right - 3, r.bottom - 4, r.right - 2, r.bottom - 3};
    InvertRect(dc, &stem);
    InvertRect(dc, &tip);
  }
  // copyPicture has already inverted these two kinds while copying; a second inversion would undo
  // it.
  if ((c->h.flags & kInvert) && c->kind != kPic && c->kind != kColorPic) InvertRect(dc, &r);
  if (c->h.flags & kOutline) {
    // With a shadow the outline moves in by one more pixel: at a width of 100 its right side is at
    // x 98 and the shadow takes x 99.
    const int32_t d = (c->h.flags & kShadow) ? 2 : 1;
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right - d, r.top);
    LineTo(dc, r.right - d, r.bottom - d);
    LineTo(dc, r.left, r.bottom - d);
    LineTo(dc, r.left, r.top);
  }
  if (c->h.flags & kShadow) {
    MoveToEx(dc, r.right - 1, r.top + 1, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
  }
  if (c->h.flags & kCheck) {
    HPEN thick = CreatePen(PS_SOLID, 2, text);
    HGDIOBJ thin = SelectObject(dc, thick);
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    SelectObject(dc, brush);
    SelectObject(dc, thin);
    DeleteObject(thick);
  }
  // A pen must be out of the context before it is deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  EndPaint(hwnd, &paintInfo);
  if (c->h.flags & kDraw) notify(c, kPicDrawn);
}

// A press: the dialog's window is activated, which may run script that
// removes this picture; the dialog keeps the record until the press is done.
void pressed(PicCtl* c, UINT msg, WPARAM keys, LPARAM at) {
  DlgRec* d = c->h.dlg;
  DlgBusy busy(d);
  windActivate(d->wind, 1);
  // The activation may have run script, so the item is looked up again before its window is used;
  // the busy guard keeps the record itself readable for this test.
  if (!dlgCtlLive(d, c->h.item, c) || !IsWindow(c->hwnd)) return;
  // Only a plain left press shows the cue at once. Adding MK_LBUTTON makes trackCue's button test
  // hold for the press itself.
  if (msg == WM_LBUTTONDOWN && (c->h.flags & kCue)) trackCue(c, keys | MK_LBUTTON, at);
  notify(c, kPicDown);
}

LRESULT picWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<PicCtl*>(GetWindowLongPtrA(hwnd, 0));
  // The record is missing while the window is being created and again once destroy has cleared the
  // link; default handling covers both.
  if (!c) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_ERASEBKGND: return 0;  // painting erases
    case WM_PAINT: paint(c, hwnd); return 0;
    case WM_MOUSEMOVE:
      if (c->h.flags & kCue) trackCue(c, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: pressed(c, msg, wParam, lParam); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (c->h.flags & kPressed) {
        c->h.flags &= ~kPressed;
        invertClient(hwnd);
      }
      notify(c, kPicUp);
      return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
      // The picture takes no keys itself: the parent gets them at once and its answer is returned.
      if (HWND parent = GetParent(hwnd)) return SendMessageA(parent, msg, wParam, lParam);
      return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// Settles the box first, then makes the window, links the record, applies the keys and shows the
// window last, so it appears complete. The window is shown even when a key failed, and that error
// is returned.
int32_t create(const CtlCreateArgs* args) {
  PicCtl* c = ctlNewRecord<PicCtl>(args, kEnabled);
  c->penSize = 1;
  ctlItemBox(ps.keys, args->item, kKeyDbox, kKeyBbox, args->dlg, c->box);
  AChklValue rec;
  // The outline key is read ahead of the others because it changes the box the window is created
  // with.
  if (uiADictChkl(ps.keys, args->item, kKeyOutline, &rec) == kKeyOutline && rec.number) grow(c->box, 1);
  // Keeps the window at least one pixel wide and high, even for an empty or reversed box.
  c->box[2] = std::max(c->box[2], c->box[0] + 1);
  c->box[3] = std::max(c->box[3], c->box[1] + 1);
  c->id = static_cast<uint16_t>(dlgNewCtlId());
  c->hwnd = windCreateControl(args->dlg->wind, kWindowClass, 0, "", c->box, c->id);
  if (c->hwnd) SetWindowLongPtrA(c->hwnd, 0, reinterpret_cast<LONG_PTR>(c));
  const int rc = ctlApplyItem(args->item, ps.keys, applyKey, c);
  if (c->hwnd) ShowWindow(c->hwnd, SW_SHOWNA);
  return rc;
}

void destroy(PicCtl* c) {
  if (c->hwnd && IsWindow(c->hwnd)) {
    // Unlinking first sends the messages that DestroyWindow causes to the default procedure
    // instead of to a record about to be freed.
    SetWindowLongPtrA(c->hwnd, 0, 0);
    DestroyWindow(c->hwnd);
  }
  if (c->pattern) DeleteObject(c->pattern);
  if (c->patternBits) DeleteObject(c->patternBits);
  dropPicture(c);
  if (!feIs(&c->data, FeType::Empty)) feFree(&c->data);
  uFree(&c);
}

// Returns 1 for any notification of this control, also one with an unknown code, and 0 for
// messages meant for others.
int32_t command(PicCtl* c, UINT msg, WPARAM wParam) {
  if (msg != WM_COMMAND || LOWORD(wParam) != c->id) return 0;
  const char* entry = nullptr;
  switch (HIWORD(wParam)) {
    case kPicDrawn: entry = "draw"; break;
    case kPicUp: entry = "up"; break;
    case kPicDown: entry = "down"; break;
  }
  // The entry may remove this picture, so c is not used after the call.
  if (entry) dlgExec(c->h.dlg, c->h.item, entry);
  return 1;
}

// Storing back writes the current data and box into the item; moving shifts the box and the window
// together. Other requests are ignored.
int32_t layout(PicCtl* c, int32_t sub, int32_t dx, int32_t dy) {
  if (sub == kCtlStoreBack) {
    if (!feIs(&c->data, FeType::Empty)) uiSubDictPut(&c->h.dlg->dict, c->h.item, "data", &c->data);
    int32_t box[4];
    uiRectCopy(c->box, box);
    dlgFromWindow(c->h.dlg, box);
    // Takes off the pixel that create or moveTo added, so that saving and loading again does not
    // make the picture grow.
    if (c->h.flags & kOutline) grow(box, -1);
    FeObj v;
    if (uiRectToArray(&v, box) == 0) {
      uiSubDictPut(&c->h.dlg->dict, c->h.item, "bbox", &v);
      feFree(&v);
    }
  } else if (sub == kCtlMove) {
    uiOffsetRect(c->box, dx, dy);
    if (c->hwnd) uiMoveWindow(c->hwnd, c->box);
  }
  return 0;
}

// The meaning of a, b and cc depends on msg, so each case casts them for itself.
int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<PicCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(c); return 0;
    case kObjmCtlMessage: return command(c, static_cast<UINT>(a), static_cast<WPARAM>(b));
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(cc));
    case kObjmCtlPlace: return ctlPlace(c->hwnd, a, b);
    case objmFeAPut:
      return ctlPathPut(reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), ps.keys, applyKey, c);
    default: return objMeth(objClassParent(ps.cls), msg, rec, a, b, cc);
  }
}

}  // namespace

void picSeamsReset() { picSeams = kSeamDefaults; }

void picPatternRows(const uint8_t* data, int32_t length, uint8_t rows[16]) {
  // Bits set to 1 are blank, so rows without data stay empty. Each row takes two bytes, of which
  // the first holds the 8 pixels: data 0x81 is stored inverted as 0x7E.
  std::memset(rows, 0xFF, 16);
  for (int32_t y = 0; y < 8 && y < length; ++y) rows[2 * y] = static_cast<uint8_t>(~data[y]);
}

std::vector<uint8_t> picMonoRows(const uint8_t* data, int32_t length, int32_t width, int32_t height) {
  // For a width of 20 the data has 3 bytes per row and the bitmap 4, because CreateBitmap wants
  // rows padded to 16 bits.
  const int32_t row = (width + 7) / 8, padded = (width + 15) / 16 * 2;
  std::vector<uint8_t> bits(static_cast<size_t>(padded) * static_cast<size_t>(height), 0xFF);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < row; ++x) {
      const int64_t at = int64_t{y} * row + x;
      // The data has run out; this byte and all after it keep their blank 0xFF.
      if (at >= length) return bits;
      bits[static_cast<size_t>(y) * static_cast<size_t>(padded) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(~data[at]);
    }
  return bits;
}

void picInit() {
  ps.cls = objClassDefD("picctl", 0, method);
  WNDCLASSA wc{};
  // Without this style the second press of a double-click would arrive as another plain
  // button-down message.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &picWndProc;
  wc.cbWndExtra = sizeof(LONG_PTR);  // the record's address
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  wc.hInstance = windFrameSeams.instance();
  wc.lpszClassName = kWindowClass;
  windFrameSeams.registerClass(&wc, kControlKind);
  const INITCOMMONCONTROLSEX bars{sizeof(INITCOMMONCONTROLSEX), kIccBarClasses};
  InitCommonControlsEx(&bars);
  // Freeing the list first lets picInit run again without keeping the old one.
  uiAChklFree(&ps.keys);
  uiDefAChkl(&ps.keys, kKeys);
  ctlTypeDef("pic", ps.cls, kCtlCommand);
}

void picExit() {
  // Windows refuses to unregister a class that still has windows, so the pictures have to be
  // destroyed before this.
  UnregisterClassA(kWindowClass, windFrameSeams.instance());
  uiAChklFree(&ps.keys);
}
