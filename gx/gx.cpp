// Device drawing state.
//
// The attributes (colour, mode, width, style, pattern) are recorded whether or
// not a device context is current; every setter applies them to the context
// when there is one, so that switching output never leaves the context behind
// the record. Pens are found in a cache by (colour, width, dotted) and kept
// until gxExit; a marker keeps its bits stored inverted (0 = ink), which is
// the form every mask blit takes, and its pattern brush is re-made only when
// the colour it was made for changes.
#include "gx/gx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/log.h"
#include "gx/gxcore.h"
#include "gx/gxplot.h"
#include "gx/gxtext.h"

// Records the current output and drawing attributes in the shared `gxCore` and replays them onto
// whichever device context is in use. Setters write the record first, then go through
// `gxOutputDc`, which takes a window's context at first need and applies the record to it; the
// drawing calls fetch their context the same way. `s` owns the pens, markers and ports, and holds
// the fixed-depth stacks that pushes and pops must use in pairs. `gxInit` sets up the
// display-dependent fields and `gxExit` deletes the GDI objects and clears both records.
GxCore gxCore;

namespace {

constexpr int kStackDepth = 32;

// The eight basic colours of the document colour table, until the table's
// module supplies its own.
COLORREF basicColorRef(int32_t index) {
  static constexpr COLORREF kBasic[8] = {
      RGB(0, 0, 0),   RGB(255, 0, 0),   RGB(255, 255, 0), RGB(0, 255, 0),
      RGB(0, 255, 255), RGB(0, 0, 255), RGB(255, 0, 255), RGB(255, 255, 255)};
  // PALETTERGB(0, 0, 0) contributes just the flag in the high byte that makes the colour
  // palette-relative: index 1 gives 0x020000FF. An index outside 0..7 gives black with the same
  // flag.
  return PALETTERGB(0, 0, 0) | ((index >= 0 && index < 8) ? kBasic[index] : 0);
}
HBRUSH windowBrush() { return GetSysColorBrush(COLOR_WINDOW); }
bool notInverted() { return false; }
uint32_t noDrawFlags() { return 0; }
int32_t notPrinting() { return 0; }

// `color`, `width` and `dotted` form the lookup key. The width is the one handed to CreatePen,
// after `gxSelectPen` has normalised it, so different recorded widths can share an entry.
struct PenEntry {
  COLORREF color;
  int32_t width;
  int16_t dotted;
  HPEN pen;
};

// Owns `bitmap` and `brush`, but has no destructor: copies share the handles, and `gxExit` deletes
// them once through the list.
struct Marker {
  int32_t hotX, hotY, width, height;
  HBITMAP bitmap;            // 1-bit, 0 = ink
  HBRUSH brush;
  int16_t brushColor;        // the colour index the brush was made for
  std::vector<uint8_t> bits; // rows padded to 16-bit words, inverted
};

// Holds what `gxPopPort` needs to return to the previous output. `dc` still belongs to the caller
// of `gxPushPort`, so it is not released here.
struct Port {
  HWND savedWindow;
  HDC dc;
  double resX, resY;
  GxRect page;
  int32_t savedDotLevel;
};

struct State {
  std::vector<PenEntry> pens;
  std::vector<Marker> markers;
  std::unique_ptr<std::array<GxState, kStackDepth>> states;  // made on first push
  int16_t stateDepth = 0;
  std::array<GxRect, kStackDepth> clips{};
  int16_t clipDepth = 0;
  std::vector<Port> ports;
};
State s;

bool isRealWindow(HWND w) { return w && !(w == kGxPortWindow); }

HDC topPortDc() { return s.ports.empty() ? HDC{} : s.ports.back().dc; }

// Applies the raster operation and background mode of the current mode.
void applyMode(HDC dc) {
  // Pen colour depends on the mode too, so a mode change normally needs `gxSelectPen` after this
  // call.
  if (!dc) return;
  SetROP2(dc, gxCore.mode == kGxXor ? R2_XORPEN : R2_COPYPEN);
  SetBkMode(dc, gxCore.mode == kGxOpaque ? OPAQUE : TRANSPARENT);
}

HBRUSH patternStockBrush(uint16_t code) {
  switch (code) {
    case 0: return HBRUSH(GetStockObject(WHITE_BRUSH));
    case 2: return HBRUSH(GetStockObject(GRAY_BRUSH));
    case 3: return HBRUSH(GetStockObject(LTGRAY_BRUSH));
    default: return HBRUSH(GetStockObject(BLACK_BRUSH));
  }
}

// A pattern brush of the marker's image: ink in the current colour on white.
void makeMarkerBrush(Marker& m) {
  // GDI turns 0 bits of a 1-bit source into the text colour and 1 bits into the background colour.
  // With the inverted marker bits, ink therefore comes out in `gxCore.rgb` and paper in white.
  if (m.brush) DeleteObject(m.brush);
  m.brush = HBRUSH{};
  HBITMAP colour = CreateBitmap(m.width, m.height, 1, 32, nullptr);
  // The brush is null at this point, so after a failed bitmap `selectPattern` tries again the next
  // time it is called.
  if (!colour) return;
  HDC mem = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(mem, colour);
  HDC maskDc = CreateCompatibleDC(HDC{});
  HGDIOBJ oldMask = SelectObject(maskDc, m.bitmap);
  SetTextColor(mem, gxCore.rgb);
  SetBkColor(mem, RGB(255, 255, 255));
  BitBlt(mem, 0, 0, m.width, m.height, maskDc, 0, 0, SRCCOPY);
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  // The bitmap must be out of the memory context before a brush is made from it.
  // CreatePatternBrush keeps its own copy of the image, which is why the bitmap can be deleted
  // afterwards.
  SelectObject(mem, old);
  DeleteDC(mem);
  m.brush = CreatePatternBrush(colour);
  DeleteObject(colour);
  m.brushColor = gxCore.color;
}

// Selects the recorded fill pattern: a marker's brush, re-made when the
// colour changed, or a stock brush.
void selectPattern() {
  HBRUSH brush;
  if (gxCore.pattern >= kGxMarkerPattern && !s.markers.empty()) {
    // A marker number past the end falls back to the last marker: with 3 markers, code 0x8005
    // gives min(5, 2) = 2.
    Marker& m = s.markers[std::min<size_t>(gxCore.pattern - kGxMarkerPattern, s.markers.size() - 1)];
    if (m.brushColor != gxCore.color || !m.brush) makeMarkerBrush(m);
    brush = m.brush;
  } else {
    brush = patternStockBrush(gxCore.pattern);
  }
  if (gxOutputDc() && brush) SelectObject(gxOutputDc(), brush);
}

void setMode(int32_t mode) {
  // A mode outside the four known ones becomes copy. The pen follows because `gxModePenColor`
  // picks its colour by mode.
  gxCore.mode = (mode >= kGxCopy && mode <= kGxOpaque) ? mode : kGxCopy;
  applyMode(gxOutputDc());
  gxSelectPen();
}

// Brings a freshly obtained device context up to the recorded attributes.
void applyAll() {
  if (!gxCore.dc) return;
  applyMode(gxCore.dc);
  gxSelectPen();
  // A fresh context already holds the white brush, which is what `patternStockBrush` returns for
  // code 0.
  if (gxCore.pattern != 0) selectPattern();
}

// A window destroyed while it was the output took its context with it.
void releaseOutputDc() {
  // Applies to window contexts alone; a port's context is left to its owner. IsWindow guards
  // against releasing a context for a window that is gone.
  if (isRealWindow(gxCore.window) && gxCore.dc && IsWindow(gxCore.window)) ReleaseDC(gxCore.window, gxCore.dc);
}

// Makes `window` the output, releasing the previous window's context. A
// window's own context is taken at its first use: messages pass through the
// output window back and forth far more often than anything draws there.
void setOutput(HWND window) {
  // The release reads the old `gxCore.window` and `gxCore.dc`, so it has to come before both are
  // overwritten.
  releaseOutputDc();
  gxCore.window = window;
  gxCore.dc = window == kGxPortWindow ? topPortDc() : HDC{};
  // For a window, `applyAll` below finds no context and does nothing; `gxOutputDc` calls it again
  // once the context exists. For a port the attributes are applied right here.
  gxCore.dcWanted = window && window != kGxPortWindow;
  applyAll();
}

RECT toRect(const GxRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Selects two objects for the scope and puts the previous ones back.
struct Selection {
  // Members are initialised in declaration order, so `dc`, `oldPen` and `oldBrush` must stay in
  // this order to match the constructor. A copy would restore the old objects twice, so keep it as
  // a local.
  HDC dc;
  HGDIOBJ oldPen, oldBrush;
  Selection(HDC d, HGDIOBJ pen, HGDIOBJ brush)
      : dc(d), oldPen(SelectObject(d, pen)), oldBrush(SelectObject(d, brush)) {}
  ~Selection() {
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
  }
};

bool canDraw() { return gxCore.window && gxOutputDc(); }

// Until the colour table, the document brush, the font cache, the output
// transform and page printing land.
constexpr GxSeams kStandIns = {
    .colorRef = basicColorRef,
    .docBrush = windowBrush,
    .getFont = gxOwnFont,
    .ctabInverted = notInverted,
    .drawFlags = noDrawFlags,
    .isPrinting = notPrinting,
};
}  // namespace

GxSeams gxSeams = kStandIns;
void gxSeamsReset() { gxSeams = kStandIns; }

// ---- Output and device context -------------------------------------------------

HDC gxOutputDc() {
  if (gxCore.dcWanted) {
    // Cleared before anything else because `applyAll` reaches `gxSelectPen`, which calls this
    // function again; with the flag still set that would recurse without end. If GetDC fails, the
    // context stays null until the output is set anew.
    gxCore.dcWanted = false;
    gxCore.dc = GetDC(gxCore.window);
    applyAll();
  }
  return gxCore.dc;
}

void gxSetWindow(HWND window) {
  // While metafile output is on, the request is dropped rather than postponed: the window asked
  // for is not remembered.
  if (window == gxCore.window || gxCore.metafileOutput) return;
  setOutput(window);
}

void gxGetWindow(HWND* window) {
  if (window) *window = gxCore.window;
}

HDC gxGetWindowDC(HWND* window, HDC* dc) {
  if (window) *window = gxCore.window;
  if (dc) *dc = gxOutputDc();
  return gxOutputDc();
}

HDC gxSetDC(HDC dc) {
  // Settles a pending window context first, so that a later `gxOutputDc` cannot replace the
  // context set here. The new context does not receive the recorded attributes. Put the returned
  // one back before the output changes, since `setOutput` releases whatever `gxCore.dc` holds for
  // a window.
  HDC previous = gxOutputDc();
  gxCore.dc = dc;
  return previous;
}

void gxForgetWindow(HWND window) {
  // Goes straight to `setOutput`, so a window is let go even while metafile output makes
  // `gxSetWindow` ignore requests.
  if (window && window == gxCore.window) setOutput(HWND{});
}

int32_t gxClientToScreen(POINT* point) {
  // A port has no screen position: -1, with the point unchanged. With no output window the result
  // is 0 and the point is unchanged as well.
  if (gxCore.window == kGxPortWindow) return -1;
  if (point && gxCore.window) ClientToScreen(gxCore.window, point);
  return 0;
}

void gxGetWindowRect(HWND window, GxRect* rect) {
  // For a port, or when GetWindowRect fails, the rectangle keeps its old contents; a null window
  // stands for the whole screen.
  if (!rect || window == kGxPortWindow) return;
  if (!window) {
    gxGetScreenRect(rect);
    return;
  }
  RECT r;
  if (GetWindowRect(window, &r)) *rect = GxRect{r.left, r.top, r.right, r.bottom};
}

void gxGetScreenRect(GxRect* rect) {
  if (rect) *rect = GxRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void gxPushPort(HDC dc, const double resolution[2], const GxRect* page) {
  if (!resolution) return;
  Port p{gxCore.window, dc, resolution[0], resolution[1], page ? *page : GxRect{}, gxCore.dotLevel};
  if (s.ports.size() == s.ports.capacity()) s.ports.reserve(s.ports.size() + 8);
  // Must precede `setOutput`, which takes the context from the top of the port stack.
  s.ports.push_back(p);
  setOutput(kGxPortWindow);
  double rx = std::fabs(resolution[0]);
  int32_t level = 0;
  // Finds the smallest n from 1 to 16 with 75 * 2^n at or above the horizontal resolution, and 0
  // up to 75 per inch. For 300: 150 is too small, 300 fits, so the level is 2; 600 gives 3.
  if (!(rx <= 75)) {  // NaN takes the largest level
    level = 16;
    for (int32_t n = 1; n <= 16; ++n)
      if (75.0 * static_cast<double>(1 << n) >= rx) {
        level = n;
        break;
      }
  }
  gxCore.dotLevel = level;
}

void gxPopPort() {
  if (s.ports.empty()) return;
  Port p = s.ports.back();
  // Popped before `setOutput`, so that when the saved output is itself a port, `topPortDc` returns
  // the outer port's context.
  s.ports.pop_back();
  gxCore.window = HWND{};  // the port's context belongs to whoever pushed it
  gxCore.dc = HDC{};
  setOutput(p.savedWindow);
  gxCore.dotLevel = p.savedDotLevel;
}

void gxGetResolution(double* x, double* y, double* mean) {
  double rx, ry;
  if (gxCore.window == kGxPortWindow && !s.ports.empty()) {
    rx = s.ports.back().resX;
    ry = s.ports.back().resY;
  } else {
    HDC screen = GetDC(HWND{});
    if (gxOutputDc()) {
      rx = GetDeviceCaps(gxOutputDc(), LOGPIXELSX);
      ry = -GetDeviceCaps(gxOutputDc(), LOGPIXELSY);
      // A context that reports no resolution falls back to the screen's values.
      if (rx == 0 || ry == 0) {
        rx = GetDeviceCaps(screen, LOGPIXELSX);
        ry = -GetDeviceCaps(screen, LOGPIXELSY);
      }
    } else {
      // Without an output context the resolution comes from the screen's pixel count and size in
      // millimetres: 1920 pixels over 508 mm give 1920 * 25.4 / 508 = 96. A reported size of 0
      // gives 96 instead of a division by zero.
      int w = GetDeviceCaps(screen, HORZSIZE), h = GetDeviceCaps(screen, VERTSIZE);
      rx = w ? GetDeviceCaps(screen, HORZRES) * 25.4 / w : 96;
      ry = -(h ? GetDeviceCaps(screen, VERTRES) * 25.4 / h : 96);
    }
    ReleaseDC(HWND{}, screen);
  }
  if (x) *x = rx;
  if (y) *y = ry;
  // y is negative here, so the subtraction adds the magnitudes: 96 and -96 give a mean of 96. A
  // port pushed with a positive y would not average this way.
  if (mean) *mean = (rx - ry) / 2;
}

void gxSetMetafileOutput(bool on) { gxCore.metafileOutput = on; }

// ---- Attributes ----------------------------------------------------------------

void gxColor(int32_t index) {
  // With black and white swapped, indices 0 and 7 trade places before they are recorded;
  // `gxColorRaw` skips this exchange. `color` therefore holds the index after the swap.
  if (gxSeams.ctabInverted()) {
    if ((index & 0xFF) == 0) index = 7;
    else if ((index & 0xFF) == 7) index = 0;
  }
  gxSetColorIndex(index);
}

void gxColorRaw(int32_t index) { gxSetColorIndex(index); }

void gxSetColorIndex(int32_t index) {
  uint8_t c = static_cast<uint8_t>(index & 0xFF);
  // An unchanged index does not look the colour up again, so a value put in by `gxSwapRGB`
  // survives setting the same index.
  if (c != gxCore.color) {
    gxCore.color = c;
    gxCore.rgb = gxSeams.colorRef(c);
    gxSelectPen();
  }
  // A marker's brush is made in one colour, so it has to be checked against the new index.
  // `selectPattern` re-makes it if they differ.
  if (gxCore.pattern != 0) selectPattern();
}

COLORREF gxSwapRGB(COLORREF rgb) {
  // Changes the record alone: neither the pen nor a marker brush follows until something selects
  // them again.
  COLORREF previous = gxCore.rgb;
  gxCore.rgb = rgb;
  return previous;
}

COLORREF gxGetRGB() { return gxCore.rgb; }

void gxMode(int32_t mode) { setMode(mode); }

void gxPenWidth(int32_t width) {
  auto w = static_cast<int16_t>(width);
  if (w == gxCore.penWidth) return;
  gxCore.penWidth = w;
  gxSelectPen();
}

// Rounds to the nearest whole width, halves away from zero: 24 gives 32 / 16 = 2, -24 gives -2,
// and 7 gives 0. The sign is treated separately because integer division truncates toward zero.
void gxPenWidth16(int32_t w) { gxPenWidth(w >= 0 ? (w + 8) / 16 : (w - 8) / 16); }

void gxLineStyle(int32_t style) {
  gxCore.lineStyle = static_cast<int16_t>(style);
  gxSelectPen();
}

int32_t gxGetLineStyle() { return gxCore.lineStyle; }

void gxPattern(int32_t code) {
  gxCore.pattern = static_cast<uint16_t>(code);
  if (gxOutputDc()) SelectObject(gxOutputDc(), patternStockBrush(gxCore.pattern));
}

extern "C" void gxNormal() {
  gxCore.color = 0;
  // Looked up even if the index was 0 already, which discards a colour left by `gxSwapRGB`.
  gxCore.rgb = gxSeams.colorRef(0);
  gxCore.bkColor = 7;
  gxCore.lineStyle = 0;
  gxCore.penWidth = 1;
  if (gxCore.mode != kGxCopy) {
    gxCore.mode = kGxCopy;
    applyMode(gxOutputDc());
  }
  if (gxCore.pattern != 0) {
    gxCore.pattern = 0;
    if (gxOutputDc()) SelectObject(gxOutputDc(), GetStockObject(BLACK_BRUSH));
  }
  // Comes last, since the pen is chosen from the mode, colour, style and width reset above.
  gxSelectPen();
}

int32_t gxGetParam(int32_t code, int32_t* value) {
  int32_t v;
  switch (code) {
    case 0: v = gxCore.color; break;
    case 1: v = gxCore.bkColor; break;
    case 2: v = gxCore.mode; break;
    case 3: v = gxCore.penWidth; break;
    case 4: v = gxCore.lineStyle; break;
    // An unknown code leaves `value` untouched.
    default: return kGxBadParam;
  }
  if (value) *value = v;
  return 0;
}

COLORREF gxModePenColor() {
  switch (gxCore.mode) {
    case kGxErase: return gxSeams.ctabInverted() ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOW);
    // XOR with white flips every colour bit, so drawing the same line a second time restores what
    // was there.
    case kGxXor: return RGB(255, 255, 255);
    default: return gxCore.rgb;
  }
}

void gxSelectPen() {
  COLORREF colour = gxModePenColor();
  // Black is the neutral value under XOR, so background pixels drawn with it leave the destination
  // unchanged.
  if (gxCore.mode == kGxXor && gxOutputDc()) SetBkColor(gxOutputDc(), RGB(0, 0, 0));
  // Styles 1 to 3 all share one dotted pen. Its width is forced to 1 because CreatePen draws
  // PS_DOT as a solid line for greater widths.
  int16_t dotted = (gxCore.lineStyle >= 1 && gxCore.lineStyle <= 3) ? 1 : 0;
  // Negative widths (the screen's fixed pens) are drawn one pixel wide; the
  // device pen says so with width 0, which metafile readers honour too.
  int32_t width = dotted ? 1 : std::max<int32_t>(gxCore.penWidth, 0);
  auto it = std::find_if(s.pens.begin(), s.pens.end(), [&](const PenEntry& e) {
    return e.color == colour && e.width == width && e.dotted == dotted;
  });
  if (it == s.pens.end()) {
    s.pens.push_back({colour, width, dotted, CreatePen(dotted ? PS_DOT : PS_SOLID, width, colour)});
    // Adding an entry may move the vector's storage, so the iterator is taken afresh.
    it = s.pens.end() - 1;
  }
  // Recorded without a context too; a context taken later gets its pen through `applyAll`.
  gxCore.penColor = colour;
  if (gxOutputDc()) {
    SetTextColor(gxOutputDc(), colour);
    SelectObject(gxOutputDc(), it->pen);
  }
}

// ---- Saved states and clipping -------------------------------------------------

void gxSaveState(GxState* state) {
  if (!state) return;
  // Saves the colour index but neither `gxCore.rgb` nor the clip. A colour set by `gxSwapRGB` is
  // therefore lost on restore, where the index is looked up again.
  state->window = gxCore.window;
  state->penWidth = gxCore.penWidth;
  state->pattern = gxCore.pattern;
  state->mode = gxCore.mode;
  state->color = gxCore.color;
  state->bkColor = gxCore.bkColor;
  state->lineStyle = gxCore.lineStyle;
}

void gxRestoreState(const GxState* state) {
  if (!state) return;
  // The output is switched first, so that the settings below reach the restored window's context
  // and not the one being left.
  gxSetWindow(state->window);
  // The colour first, so that a marker brush is made in the restored colour.
  gxCore.color = state->color;
  gxCore.rgb = gxSeams.colorRef(state->color);
  if (state->pattern != gxCore.pattern) {
    gxCore.pattern = state->pattern;
    selectPattern();
  }
  if (state->mode != gxCore.mode) {
    gxCore.mode = state->mode;
    applyMode(gxOutputDc());
  }
  gxCore.penWidth = state->penWidth;
  gxCore.bkColor = state->bkColor;
  gxCore.lineStyle = state->lineStyle;
  // Run unconditionally, because colour, mode, width and style all feed into the pen and were
  // written straight to the record above.
  gxSelectPen();
}

extern "C" void gxPushState() {
  if (!s.states) s.states = std::make_unique<std::array<GxState, kStackDepth>>();
  if (s.stateDepth >= kStackDepth) {
    panic("gx state stack overflow");
    // If `panic` returns, saving starts again at the bottom slot and the 32 states held so far are
    // given up.
    s.stateDepth = 0;
  }
  gxSaveState(&(*s.states)[static_cast<size_t>(s.stateDepth++)]);
}

extern "C" void gxPopState() {
  if (s.stateDepth <= 0) {
    panic("gx state stack underflow");
    return;
  }
  gxRestoreState(&(*s.states)[static_cast<size_t>(--s.stateDepth)]);
}

void gxClipPush() {
  if (s.clipDepth >= kStackDepth) {
    panic("[gxClipPush] clip stack overflow");
    return;
  }
  // Keeps the bounding box of the clip, not its exact shape: a clip made of several rectangles
  // comes back from `gxClipPop` as one.
  gxGetClipBox(&s.clips[static_cast<size_t>(s.clipDepth++)]);
}

void gxClipPop() {
  if (s.clipDepth <= 0) {
    panic("[gxClipPop] clip stack underflow");
    return;
  }
  gxSetClip(&s.clips[static_cast<size_t>(--s.clipDepth)]);
}

void gxSetClip(const GxRect* rect) {
  if (!gxOutputDc() || !rect) return;
  HRGN rgn = CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
  SelectClipRgn(gxOutputDc(), rgn);
  // SelectClipRgn works on a copy of the region, so this one is still ours to delete.
  DeleteObject(rgn);
}

void gxGetClipBox(GxRect* rect) {
  if (!rect) return;
  *rect = GxRect{};
  RECT r;
  // Without a context, or on an error, the caller gets the all-zero rectangle assigned above.
  if (gxOutputDc() && GetClipBox(gxOutputDc(), &r) != ERROR) *rect = GxRect{r.left, r.top, r.right, r.bottom};
}

void gxSetClipRec(const GxClip* set, GxClip* save) {
  // Saved before anything is set, so that `save` describes the output and clip being left. A `set`
  // without a window applies its rectangle to the current output.
  if (save) {
    gxGetClipBox(&save->rect);
    save->window = gxCore.window;
  }
  if (set) {
    if (set->window) gxSetWindow(set->window);
    gxSetClip(&set->rect);
  }
}

void gxSetLimit(const GxRect* rect) {
  if (!rect) return;
  // Widened to 64 bits first, because the magnitude of the smallest int32_t, 2147483648, does not
  // fit in 32 bits. A rectangle of -100, 0, 400, 300 gives a limit of 400 and a double limit of
  // 800.
  auto mag = [](int32_t v) { return std::llabs(static_cast<int64_t>(v)); };
  gxCore.limitK = std::max({mag(rect->left), mag(rect->top), mag(rect->right), mag(rect->bottom)});
  gxCore.limitL = 2 * gxCore.limitK;
}

// ---- Rectangles, circles, markers, bitmaps ------------------------------------

void gxRect(int32_t verb, const GxRect* rect) {
  if (verb < kGxRectFrame || verb > kGxRectValidate) {
    panic("unknown verb in gxRect [%d]", verb);
    return;
  }
  if (!canDraw() || !rect) return;
  HDC dc = gxOutputDc();
  RECT r = toRect(*rect);
  bool port = gxCore.window == kGxPortWindow;
  switch (verb) {
    case kGxRectFrame: {
      // Rectangle also fills its inside with the selected brush; the hollow brush keeps the
      // contents and leaves just the outline in the current pen.
      HGDIOBJ old = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, old);
      break;
    }
    case kGxRectFill:
      // Under XOR a fill inverts, so filling the same rectangle twice restores it. The other modes
      // paint the document brush.
      if (gxCore.mode == kGxXor) {
        InvertRect(dc, &r);
      } else {
        HGDIOBJ old = SelectObject(dc, gxSeams.docBrush());
        PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
        SelectObject(dc, old);
      }
      break;
    case kGxRectInvert: InvertRect(dc, &r); break;
    case kGxRectEraseInvalidate:
      // A port has no window whose update region could be changed, so this verb does nothing
      // there, not even the erase.
      if (port) break;
      FillRect(dc, &r, gxSeams.docBrush());
      InvalidateRect(gxCore.window, &r, TRUE);
      break;
    case kGxRectErase: FillRect(dc, &r, gxSeams.docBrush()); break;
    case kGxRectValidate:
      if (!port) ValidateRect(gxCore.window, &r);
      break;
  }
}

void gxCircle(int32_t verb, const GxRect* rect, int32_t brushCode) {
  if (verb != kGxCirclePaint && verb != kGxCircleFrame && verb != kGxCircleErase) {
    panic("unknown verb in gxCircle [%d]", verb);
    return;
  }
  if (!canDraw() || !rect) return;
  // Paint and erase keep the null pen, so the ellipse has no outline; the frame uses a pen with a
  // hollow brush instead.
  HGDIOBJ pen = GetStockObject(NULL_PEN), brush;
  if (verb == kGxCirclePaint) {
    brush = gxStockBrush(brushCode);
  } else if (verb == kGxCircleFrame) {
    pen = gxCore.framePen ? HGDIOBJ(gxCore.framePen) : GetStockObject(BLACK_PEN);
    brush = GetStockObject(HOLLOW_BRUSH);
  } else {
    brush = gxStockBrush(4);
  }
  Selection sel(gxOutputDc(), pen, brush);
  Ellipse(gxOutputDc(), rect->left, rect->top, rect->right, rect->bottom);
}

void gxFillRect(const GxRect* rect, int32_t brushCode) {
  if (!gxOutputDc() || !rect) return;
  RECT r = toRect(*rect);
  FillRect(gxOutputDc(), &r, gxCore.mode == kGxErase ? gxSeams.docBrush() : gxStockBrush(brushCode));
}

HBRUSH gxStockBrush(int32_t code) {
  switch (code) {
    case 4: return GetSysColorBrush(COLOR_WINDOW);
    case 5: return GetSysColorBrush(COLOR_WINDOWTEXT);
    // The range is tested before the cast to 16 bits, since 65536 would otherwise turn into code
    // 0. Codes outside 0..5 give the black brush. These are stock or system brushes, which callers
    // must not delete.
    default: return patternStockBrush(code >= 0 && code <= 3 ? static_cast<uint16_t>(code) : 1);
  }
}

int32_t gxAddMarker(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const uint8_t* rows) {
  if (!rows || width < 1 || height < 1 || width > 1024 || height > 1024) return -1;
  // Input rows are padded to bytes and CreateBitmap wants them padded to 16-bit words: a width of
  // 17 takes 3 bytes in and 4 out. The extra byte keeps the 0xFF fill, which is paper in the
  // inverted form.
  const int32_t inBytes = (width + 7) / 8, outBytes = (width + 15) / 16 * 2;
  Marker m{hotX, hotY, width, height, HBITMAP{}, HBRUSH{}, 0, {}};
  m.bits.assign(static_cast<size_t>(outBytes * height), 0xFF);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t i = 0; i < inBytes; ++i)
      m.bits[static_cast<size_t>(y * outBytes + i)] = static_cast<uint8_t>(~rows[y * inBytes + i]);
  m.bitmap = CreateBitmap(width, height, 1, 1, m.bits.data());
  if (!m.bitmap) return -1;
  makeMarkerBrush(m);
  if (s.markers.size() == s.markers.capacity()) s.markers.reserve(s.markers.size() + 4);
  s.markers.push_back(std::move(m));
  // Markers are not removed before `gxExit`, so an index handed out stays valid until then.
  return static_cast<int32_t>(s.markers.size() - 1);
}

bool gxBlitMask(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, HBITMAP mask,
                std::initializer_list<GxBlitStep> steps) {
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return false;
  HGDIOBJ old = SelectObject(mem, mask);
  COLORREF text = GetTextColor(dc), bk = GetBkColor(dc);
  // The steps run in the order given, each on the result of the one before. The text colour stands
  // for the mask's 0 bits (ink) and the background colour for its 1 bits. Both are put back
  // afterwards, since the pen code relies on the text colour it set.
  for (const GxBlitStep& st : steps) {
    SetTextColor(dc, st.text);
    SetBkColor(dc, st.bk);
    BitBlt(dc, x, y, w, h, mem, 0, 0, st.rop);
  }
  SetTextColor(dc, text);
  SetBkColor(dc, bk);
  SelectObject(mem, old);
  DeleteDC(mem);
  return true;
}

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);
constexpr DWORD kRopDSxn = 0x00990066;  // destination XNOR source

// Blits a mask in one of the drawing modes (markers and bit images share
// it): `paper` is what erase paints the ink in.
void blitInMode(int32_t x, int32_t y, int32_t w, int32_t h, HBITMAP mask, int32_t mode, COLORREF paper) {
  HDC dc = gxOutputDc();
  COLORREF ink = gxCore.rgb, back = gxSeams.colorRef(gxCore.bkColor);
  switch (mode) {
    case kGxErase:
      // The first step blackens the ink and leaves paper alone, as AND with white changes nothing.
      // The second ORs the colour into the black, while paper gets OR with black. Green 0x00FF00
      // under ink 0x0000FF becomes 0, then 0x0000FF.
      gxBlitMask(dc, x, y, w, h, mask, {{SRCAND, kBlack, kWhite}, {SRCPAINT, paper, kBlack}});
      break;
    // Ink is XORed with white and so inverted; paper is XORed with black and stays.
    case kGxXor: gxBlitMask(dc, x, y, w, h, mask, {{SRCINVERT, kWhite, kBlack}}); break;
    case kGxOpaque: gxBlitMask(dc, x, y, w, h, mask, {{SRCCOPY, ink, back}}); break;
    default: gxBlitMask(dc, x, y, w, h, mask, {{SRCAND, kBlack, kWhite}, {SRCPAINT, ink, kBlack}}); break;
  }
}

}  // namespace

void gxDrawMarker(POINT point, int32_t index, int32_t mode) {
  if (!gxOutputDc() || (gxSeams.drawFlags() & kGxNoMarkers)) return;
  // Markers at or beyond the edges of 1..32766 are skipped. The test is on the point itself,
  // before the hot spot is subtracted, so the image may still start at a negative position.
  if (point.x <= 0 || point.y <= 0 || point.x >= 32767 || point.y >= 32767) return;
  if (index < 0 || static_cast<size_t>(index) >= s.markers.size()) return;
  const Marker& m = s.markers[static_cast<size_t>(index)];
  if (mode == -1) mode = gxCore.mode;
  int32_t x = point.x - m.hotX, y = point.y - m.hotY;
  if (gxCore.colorDisplay) {
    blitInMode(x, y, m.width, m.height, m.bitmap, mode, gxSeams.colorRef(gxCore.bkColor));
    return;
  }
  // In the mask ink is black and paper white. SRCAND turns ink black and MERGEPAINT, which ORs in
  // the inverted source, turns it white; both leave paper pixels as they were. A dark background
  // swaps the two, so ordinary ink is white there.
  DWORD darken = gxCore.lightBackground ? SRCAND : MERGEPAINT;
  DWORD lighten = gxCore.lightBackground ? MERGEPAINT : SRCAND;
  // XNOR inverts the destination where the source is 0 (ink) and keeps it where it is 1, so a
  // second draw removes the marker.
  DWORD rop = mode == kGxErase ? lighten : mode == kGxXor ? kRopDSxn : mode == kGxOpaque ? SRCCOPY : darken;
  gxBlitMask(gxOutputDc(), x, y, m.width, m.height, m.bitmap, {{rop, kBlack, kWhite}});
}

void gxSelectMarkerBrush(int32_t index) {
  if (s.markers.empty()) {
    gxCore.pattern = 0;
    if (gxOutputDc()) SelectObject(gxOutputDc(), GetStockObject(BLACK_BRUSH));
    return;
  }
  // An unknown index selects marker 0 instead of failing.
  if (index < 0 || static_cast<size_t>(index) >= s.markers.size()) index = 0;
  gxCore.pattern = static_cast<uint16_t>(kGxMarkerPattern + index);
  selectPattern();
}

void gxDrawBitmap(HDC dc, HBITMAP bitmap, const GxRect* rect, int32_t mode) {
  BITMAP info;
  if (!dc || !rect || !GetObjectA(bitmap, sizeof info, &info)) return;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap);
  int32_t rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  // Mode 2 draws from the top left corner and cuts the bitmap to the rectangle. Other modes centre
  // it uncut: in a width of 100, a 40-pixel bitmap starts at offset 30 and a 140-pixel one at -20,
  // overhanging both sides.
  if (mode == 2)
    BitBlt(dc, rect->left, rect->top, std::min(info.bmWidth, rw), std::min(info.bmHeight, rh), mem, 0, 0, SRCCOPY);
  else
    BitBlt(dc, rect->left + (rw - info.bmWidth) / 2, rect->top + (rh - info.bmHeight) / 2, info.bmWidth,
           info.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void gxDrawBits(POINT point, const uint16_t* image, int32_t mode) {
  if (!gxOutputDc() || !image) return;
  int32_t w = image[0], h = image[1];
  if (mode < kGxCopy || mode > kGxOpaque) mode = gxCore.mode;
  // XOR draws nothing here, whether passed in or taken from the current mode.
  if (mode == kGxXor || w == 0 || h == 0) return;
  const int32_t words = (w + 15) / 16;
  std::vector<uint8_t> bytes(static_cast<size_t>(words * 2 * h));
  for (int32_t i = 0; i < words * h; ++i) {
    uint16_t inverted = static_cast<uint16_t>(~image[2 + i]);
    // The high byte goes first because the leftmost pixel is in a word's top bit, while a bitmap
    // row is read byte by byte. The word 0x8001 inverts to 0x7FFE and is stored as 7F FE, whatever
    // the machine's byte order.
    bytes[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(inverted >> 8);
    bytes[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(inverted);
  }
  HBITMAP mask = CreateBitmap(w, h, 1, 1, bytes.data());
  if (!mask) return;
  blitInMode(point.x, point.y, w, h, mask, mode, GetSysColor(COLOR_WINDOW));
  DeleteObject(mask);
}

void gxScrollRect(const GxRect* rect, POINT delta, bool fillUncovered) {
  // ScrollWindowEx needs a real window, so a port is left as it is.
  if (!rect || !isRealWindow(gxCore.window) || !gxOutputDc()) return;
  GxRect clip;
  gxGetClipBox(&clip);
  RECT r = toRect(*rect);
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  // ScrollWindowEx moves the pending update region with the pixels.
  ScrollWindowEx(gxCore.window, delta.x, delta.y, &r, &r, uncovered, nullptr, 0);
  if (fillUncovered) FillRgn(gxOutputDc(), uncovered, gxSeams.docBrush());
  // FALSE keeps the background just filled from being erased again when the window repaints.
  InvalidateRgn(gxCore.window, uncovered, FALSE);
  DeleteObject(uncovered);
  // Put back before UpdateWindow, which sends the paint message at once: the window's paint code
  // may run and draw before this function returns.
  gxSetClip(&clip);
  UpdateWindow(gxCore.window);
}

// ---- Rectangle helpers ---------------------------------------------------------

void gxSetRect(GxRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (rect) *rect = GxRect{left, top, right, bottom};
}

void gxIntersectRect(const GxRect* a, const GxRect* b, GxRect* out) {
  if (!a || !b || !out) return;
  // Built in a local first, so `out` may be the same rectangle as `a` or `b`. Rectangles that
  // merely touch, one ending at 10 and the other starting there, give the all-zero result.
  GxRect r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
  *out = (r.left < r.right && r.top < r.bottom) ? r : GxRect{};
}

int32_t gxPtInRect(POINT point, const GxRect* rect) {
  // Right and bottom edges are outside, so a point on the border of two adjoining rectangles
  // belongs to one of them. A null rectangle gives 0.
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

GxRect* gxInsetRect(GxRect* rect, int32_t dx, int32_t dy) {
  if (!rect) return rect;
  // Just the low 16 bits of the amounts count: 65535 acts as -1 and grows the rectangle. An inset
  // larger than half the size makes the edges cross; they are not clamped.
  auto sdx = static_cast<int16_t>(dx), sdy = static_cast<int16_t>(dy);
  rect->left += sdx;
  rect->top += sdy;
  rect->right -= sdx;
  rect->bottom -= sdy;
  return rect;
}

// ---- Life cycle ----------------------------------------------------------------

void gxInit() {
  DWORD window = GetSysColor(COLOR_WINDOW);
  // The sum runs from 0 to 765, and a mid grey of 128, 128, 128 reaches exactly 384 and counts as
  // light.
  gxCore.lightBackground = GetRValue(window) + GetGValue(window) + GetBValue(window) >= 384;
  HDC screen = GetDC(HWND{});
  int colours = GetDeviceCaps(screen, NUMCOLORS);
  ReleaseDC(HWND{}, screen);
  // GetDeviceCaps reports -1 for devices with more than 8 bits per pixel, so that value means
  // colour as well.
  gxCore.colorDisplay = colours > 2 || colours == -1;
  gxCore.framePen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  gxCore.rgb = gxSeams.colorRef(gxCore.color);
  // Needs `gxCore.rgb` from the line above, which the copy mode returns as pen colour.
  gxCore.penColor = gxModePenColor();
  gxPlotReset();
  gxTextInit();
}

void gxExit() {
  gxTextExit();
  if (gxCore.dc) {  // a context never taken needs no clearing
    // Stock objects replace our own in the context, because GDI objects should not be deleted
    // while selected. `gxCore.dc` is read directly: `gxOutputDc` would take a context just to
    // clear it.
    SelectObject(gxCore.dc, GetStockObject(HOLLOW_BRUSH));
    SelectObject(gxCore.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(gxCore.dc, GetStockObject(NULL_PEN));
  }
  for (Marker& m : s.markers) {
    DeleteObject(m.brush);
    DeleteObject(m.bitmap);
  }
  for (PenEntry& p : s.pens) DeleteObject(p.pen);
  if (gxCore.framePen) DeleteObject(gxCore.framePen);
  // Has to run before `gxCore` is reset, as it needs the window and context recorded there.
  releaseOutputDc();
  s = State{};
  gxCore = GxCore{};
  gxPlotReset();
}
