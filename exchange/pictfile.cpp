/*
 * Reads metafile and BMP files into picture objects wrapped in a group, and writes groups back out
 * as such files. Imports decode the bytes first, then make the picture with its size in model
 * units. Exports take the group's box from pictScreenBox and redraw the group through drawInto,
 * into a recording metafile context or a Canvas bitmap, so they need a current view; the
 * whole-sheet option copies the sheet's window instead. Bitmaps handed to scripts stay owned here
 * until pictFileExit, which also starts the import counter again.
 */
#include "exchange/pictfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/message.h"
#include "exchange/dib.h"
#include "exchange/le.h"
#include "exchange/picture.h"
#include "fe/exec.h"
#include "fe/obj.h"
#include "gx/gx.h"
#include "gx/gxcore.h"
#include "model/ctab.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/units.h"
#include "platform/win/kernel.h"
#include "platform/win/resource.h"
#include "platform/win/user.h"
#include "ui/wind.h"
#include "view/preview.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

constexpr int32_t kBoxGrowth = 4;
constexpr double kDefaultInches = 4;
constexpr int32_t kMost16 = 32767;

// Stepped by pictPlacementPoint, which pictImport calls before it opens the file, so a failed
// import moves the next picture on too.
int32_t importCounter = 0;
// True just while the Recording object inside pictRecordGroup lives; drawing code reads it through
// the attnSuspended seam.
bool exporting = false;
// Loaded on the first request and then reused; freed by the exit hook or by pictFileExit,
// whichever runs first.
HBITMAP dimEdit{};
// Bitmaps handed to scripts by their low 16 bits, found again by them.
std::vector<HBITMAP> handedOut;

using le::get16;
using le::get32;
using le::put16;
using le::put32;

// Closes the file on each of readWhole's early returns.
struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

// The whole file; false when it cannot be opened or read.
bool readWhole(const char* path, std::vector<uint8_t>* out) {
  File in{path ? std::fopen(path, "rb") : nullptr};
  if (!in.f || std::fseek(in.f, 0, SEEK_END) != 0) return false;
  // ftell gives -1 on failure, hence the sign test before the size is used. An empty file succeeds
  // with an empty vector, and callers find it too short.
  const long size = std::ftell(in.f);
  if (size < 0 || std::fseek(in.f, 0, SEEK_SET) != 0) return false;
  out->resize(static_cast<size_t>(size));
  return std::fread(out->data(), 1, out->size(), in.f) == out->size();
}

// The screen transform of the current view scaled by k and moved by dx,
// dy: x' = k x + dx on the device.
bool deviceMatrix(double k, double dx, double dy, double m[16]) {
  const View* v = vwGetCurView();
  if (!v) return false;
  // The matrix is stored by rows, with the x and y translations at 3 and 7. Scaling whole rows
  // scales the translation too, and dx, dy are added afterwards unscaled: with k = 0.5 and dx =
  // 10, screen x 200 lands on 110.
  std::copy_n(v->worldToScreen, 16, m);
  for (int i = 0; i < 4; ++i) {
    m[i] *= k;
    m[4 + i] *= k;
  }
  m[3] += dx;
  m[7] += dy;
  return true;
}

// Draws the group under the matrix into the context at the screen's
// resolution, clipped to the device rectangle only: every drawing flag, no
// inverted colours, no grid.
void drawInto(HDC dc, const Group* g, const double m[16], const GxRect& clip) {
  const double ppi = pictScreenPpi();
  const double resolution[2] = {ppi, -ppi};
  gxPushPort(dc, resolution, nullptr);
  // vwDrawFlags returns the flags it replaces; they are put back once the group is drawn. The
  // inverted colours, grid, clip and device limit changed below are likewise restored before
  // returning, since the next screen redraw shares them.
  const uint32_t flags = vwDrawFlags(kVwDrawOwnColors | kVwDrawDeferred | kVwDrawNoTextMarks | kVwDrawNoMarkers);
  const bool inverted = ctabInverted();
  if (inverted) ctabSetInverted(false);
  View* v = vwGetCurView();
  const uint16_t grid = v ? v->flags & kViewGrid : 0;
  if (v) v->flags &= static_cast<uint16_t>(~kViewGrid);
  gxClipPush();
  gxSetClip(&clip);
  // Lines are cut at the device limit the last view drawn set, which a
  // picture larger than that view passes: its own rectangle is the limit.
  const int64_t limit[2] = {gxCore.limitK, gxCore.limitL};
  gxSetLimit(&clip);
  vwDrawGroupIn(g, HWND{}, m, nullptr, kGxCopy);
  gxCore.limitK = limit[0];
  gxCore.limitL = limit[1];
  gxClipPop();
  // Sets just the bit saved above, so other flags changed by the drawing survive.
  if (v) v->flags |= grid;
  if (inverted) ctabSetInverted(true);
  vwDrawFlags(flags);
  gxPopPort();
}

// A group of the one picture, or the error when none was made.
int answer(GObj* obj, Group** out) {
  // A null object becomes a script error here, so the importers can pass on what the picture
  // makers return unchecked.
  if (!obj) return FE_LIMITCHECK;
  *out = grpObj(obj);
  return 0;
}

int showFailure(const char* message, const char* path) {
  uError(0, message, path);
  return FE_IOERROR;
}

// The bitmap written as a BMP file in its own format.
bool writeBitmap(const char* path, HBITMAP bitmap) {
  // The DIB is a separate copy of the bits, freed whether or not the write succeeds; the bitmap
  // stays the caller's.
  HGLOBAL dib = dibFromBitmap(bitmap, 0, false);
  if (!dib) return false;
  const bool ok = dibWriteFile(path, dib);
  GlobalFree(dib);
  return ok;
}

// Scripts get a handle cut to 16 bits: 0x00051234 is given out as 0x1234. pictHandedBitmap turns
// that back into the full handle.
int32_t handOut(HBITMAP bitmap) {
  // A handle of the same low bits given out before is the older one: the
  // newer takes its place.
  std::erase_if(handedOut, [&](HBITMAP h) { return (h.v & 0xFFFF) == (bitmap.v & 0xFFFF); });
  handedOut.push_back(bitmap);
  return static_cast<int32_t>(bitmap.v & 0xFFFF);
}

}  // namespace

HBITMAP pictHandedBitmap(int32_t low) {
  // Both sides are masked, so a low half that came back sign-extended still matches: 0xFFFFABCD
  // finds the handle ending in ABCD. The dialog bitmap is tried before the list.
  if (dimEdit && (dimEdit.v & 0xFFFF) == static_cast<uint32_t>(low & 0xFFFF)) return dimEdit;
  for (HBITMAP h : handedOut)
    if ((h.v & 0xFFFF) == static_cast<uint32_t>(low & 0xFFFF)) return h;
  return HBITMAP{};
}

namespace {

void freeDimEdit() {
  if (dimEdit) DeleteObject(dimEdit);
  // Clearing the handle lets the second of its two callers, the exit hook and pictFileExit, find
  // nothing left to delete.
  dimEdit = HBITMAP{};
}

// A memory context and bitmap of that size, painted, to draw a picture in.
struct Canvas {
  Canvas(int w, int h, bool mono, bool white) : width(w), height(h) {
    HDC screen = paletteDC();
    dc = CreateCompatibleDC(screen);
    // The colour bitmap is made compatible with the screen, not with dc: a new memory context
    // holds a 1 by 1 monochrome bitmap, and a bitmap compatible with that would be monochrome.
    bitmap = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(screen, w, h);
    paletteDCRelease(screen);
    // With one of the two missing, ok() is false and the destructor frees the other; old is never
    // selected in that case.
    if (!dc || !bitmap) return;
    old = SelectObject(dc, bitmap);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, white ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)) : GetSysColorBrush(COLOR_WINDOW));
  }
  ~Canvas() {
    // GDI does not delete a bitmap that is still selected, so the old one goes back first.
    if (dc && bitmap) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  bool ok() const { return dc && bitmap; }
  // The bitmap, no longer selected, as a BMP file.
  int save(const char* path) {
    // GDI wants a bitmap out of its context while its bits are read. It is selected again
    // afterwards so that the destructor finds the state it expects.
    SelectObject(dc, old);
    const bool written = writeBitmap(path, bitmap);
    old = SelectObject(dc, bitmap);
    return written ? 0 : FE_IOERROR;
  }
  // The bitmap, no longer selected, becomes the caller's.
  HBITMAP take() {
    SelectObject(dc, old);
    // Emptying the member keeps the destructor from deleting what the caller now owns. ok() is
    // false from here on.
    return std::exchange(bitmap, HBITMAP{});
  }
  int width, height;
  HDC dc{};
  HBITMAP bitmap{};
  HGDIOBJ old{};
};

// The current sheet's window at full size, as the screen shows it.
bool sheetBox(int32_t box[4], HWND* window) {
  Sheet* sheet = vwGetCurSheet();
  if (!sheet) return false;
  RECT r = sheet->rect;
  // A live window's client area overrides the rectangle stored in the sheet. The window may be
  // null, which previewReduced answers with a plain white picture.
  if (sheet->window) GetClientRect(sheet->window, &r);
  *window = sheet->window;
  box[0] = box[1] = 0;
  box[2] = std::max(static_cast<int32_t>(r.right - r.left), 0);
  box[3] = std::max(static_cast<int32_t>(r.bottom - r.top), 0);
  return true;
}

// The sheet's picture reduced to a quarter of its larger side, on white
// with a white left column.
int previewReduced(const char* path) {
  int32_t box[4];
  HWND window{};
  if (!sheetBox(box, &window)) return -1;
  const int w = box[2], h = box[3];
  // For an 800 by 600 window the canvas is 201 by 200 and the picture 200 by 150, placed at x 0
  // and y 25. The divisions round down, and the height is kept at 1 or more for a tiny window.
  const int quarter = std::max(w, h) / 4;
  const int rw = quarter + 1, rh = std::max(quarter, 1);
  Canvas reduced(rw, rh, false, true);
  if (!reduced.ok()) return FE_LIMITCHECK;
  if (window && w > 0 && h > 0) {
    Canvas whole(w, h, false, false);
    if (!whole.ok()) return FE_LIMITCHECK;
    HDC wdc = GetDC(window);
    // The window is copied at full size first, and the reduction then works from memory, with
    // HALFTONE averaging source pixels instead of dropping them.
    BitBlt(whole.dc, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
    ReleaseDC(window, wdc);
    const int sw = w / 4, sh = h / 4;
    SetStretchBltMode(reduced.dc, HALFTONE);
    StretchBlt(reduced.dc, (rw - sw) / 2, (rh - sh) / 2, sw, sh, whole.dc, 0, 0, w, h, SRCCOPY);
  }
  // Painted after the stretch because the picture can start at x 0, as it does for 800 by 600.
  const RECT column{0, 0, 1, rh};
  FillRect(reduced.dc, &column, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return reduced.save(path);
}

// The group may be null because the whole-sheet option is handled before the group is looked at.
int previewPicture(const char* bmpPath) { return bmpExport(bmpPath, kBmpWholeSheet, nullptr); }

}  // namespace

int pictScreenPpi() {
  HDC screen = GetDC(HWND{});
  // The horizontal resolution stands for both directions.
  const int ppi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(HWND{}, screen);
  return ppi > 0 ? ppi : 96;
}

double pictPlotScale() {
  const Sheet* s = vwGetCurSheet();
  // A scale of zero or less also counts as 1, which keeps bmpImport's division by it defined.
  return s && s->scale > 0 ? s->scale : 1;
}

// ---- Placeable header -------------------------------------------------------------------

uint16_t placeableChecksum(const uint8_t header[kPlaceableHeader]) {
  uint16_t sum = 0;
  // Covers bytes 0 to 19; the checksum's own field starts at 20 and stays out of the sum.
  for (int i = 0; i < 10; ++i) sum ^= get16(header + 2 * i);
  return sum;
}

void placeableEncode(const PlaceableHeader& h, uint8_t out[kPlaceableHeader]) {
  // Clears the handle and reserved fields, which the checksum covers as well.
  std::memset(out, 0, kPlaceableHeader);
  put32(out, kPlaceableKey);
  // Negative edges are stored as two's complement: -5 is written as 0xFFFB, and placeableDecode's
  // cast to int16_t gives -5 again.
  for (int i = 0; i < 4; ++i) put16(out + 6 + 2 * i, static_cast<uint16_t>(h.box[i]));
  put16(out + 14, h.unitsPerInch);
  // Must come last, since it sums the fields written above.
  put16(out + 20, placeableChecksum(out));
}

bool placeableDecode(std::span<const uint8_t> bytes, PlaceableHeader* out) {
  // Length and key alone decide whether the header counts as present.
  if (bytes.size() < kPlaceableHeader || get32(bytes.data()) != kPlaceableKey) return false;
  for (int i = 0; i < 4; ++i) out->box[i] = static_cast<int16_t>(get16(bytes.data() + 6 + 2 * i));
  out->unitsPerInch = get16(bytes.data() + 14);
  return true;
}

// ---- Placement --------------------------------------------------------------------------

void pictPlacementPoint(double out[3]) {
  RECT r{};
  vwGetCurViewBox(&r);
  // In a view of 800 by 600 the first picture goes to pixel 400, 300 and the third to 410, 308.
  // Without a view the point is the model origin, but the counter still advances.
  const int32_t pixel[2] = {(r.left + r.right) / 2 + 5 * importCounter, (r.top + r.bottom) / 2 + 4 * importCounter};
  out[0] = out[1] = out[2] = 0;
  if (vwGetCurView()) vwScreenToWPlane(pixel, out);
  ++importCounter;
}

void pictImportCounterReset() { importCounter = 0; }
int32_t pictImportCounter() { return importCounter; }

bool pictScreenBox(const Group* g, int32_t box[4]) {
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  bool any = false;
  grpForEach(g, [&](GObj* obj) {
    double e[6];
    // Objects that give no envelope are passed over; returning 0 keeps the walk going.
    if (objEnvelope(obj, e) != 0) return 0;
    for (int k = 0; k < 8; ++k) {
      // The bits of k pick the low or high end on each axis: k = 5 takes high x, low y, high z.
      // All eight corners are mapped because a turned view can make any of them the outermost on
      // screen.
      const double corner[3] = {e[(k & 1) ? 3 : 0], e[(k & 2) ? 4 : 1], e[(k & 4) ? 5 : 2]};
      double s[3];
      vwWorldToScreen(corner, s);
      for (int i = 0; i < 2; ++i) {
        lo[i] = std::min(lo[i], s[i]);
        hi[i] = std::max(hi[i], s[i]);
      }
      any = true;
    }
    return 0;
  });
  // The sum is not finite as soon as one of the four is infinite or not a number, so a single test
  // covers them.
  if (!any || !std::isfinite(lo[0] + lo[1] + hi[0] + hi[1])) return false;
  constexpr double kMost = 1e9;
  // The bound keeps the casts below, and the differences of edges that callers take, inside 32
  // bits: the widest box is about 2e9 pixels.
  if (std::max({std::fabs(lo[0]), std::fabs(lo[1]), std::fabs(hi[0]), std::fabs(hi[1])}) > kMost) return false;
  // Low edges round down and high edges up: 10.3 to 20.2 becomes 6 to 25 once grown.
  box[0] = static_cast<int32_t>(std::floor(lo[0])) - kBoxGrowth;
  box[1] = static_cast<int32_t>(std::floor(lo[1])) - kBoxGrowth;
  box[2] = static_cast<int32_t>(std::ceil(hi[0])) + kBoxGrowth;
  box[3] = static_cast<int32_t>(std::ceil(hi[1])) + kBoxGrowth;
  return true;
}

bool pictExporting() { return exporting; }

// ---- Metafiles --------------------------------------------------------------------------

int pictReadMeta(std::span<const uint8_t> file, HMETAFILE* meta, double inches[2]) {
  *meta = HMETAFILE{};
  PlaceableHeader h{};
  const bool placeable = placeableDecode(file, &h);
  const size_t at = placeable ? kPlaceableHeader : 0;
  inches[0] = inches[1] = kDefaultInches;
  // Zero units per inch would divide by zero, so such a header keeps the default size while its
  // metafile is still read.
  if (placeable && h.unitsPerInch != 0) {
    inches[0] = (h.box[2] - h.box[0]) / static_cast<double>(h.unitsPerInch);
    inches[1] = (h.box[3] - h.box[1]) / static_cast<double>(h.unitsPerInch);
  }
  if (file.size() < at + kMetaHeader) return FE_IOERROR;
  // The size field counts 16-bit words of the whole metafile, its header
  // included; one reaching past the file is refused.
  const uint64_t words = get32(file.data() + at + 6);
  // The product is taken in 64 bits and cannot wrap, and the length test above keeps the
  // subtraction from going below zero.
  if (words * 2 < kMetaHeader || words * 2 > file.size() - at) return FE_IOERROR;
  *meta = SetMetaFileBitsEx(static_cast<UINT>(words * 2), file.data() + at);
  return *meta ? 0 : FE_IOERROR;
}

int pictImport(const char* path, Group** out) {
  double point[3];
  pictPlacementPoint(point);
  std::vector<uint8_t> file;
  if (!readWhole(path, &file)) return FE_IOERROR;
  HMETAFILE meta{};
  double inches[2];
  if (int rc = pictReadMeta(file, &meta, inches)) return rc;
  // The correction is the number of model units in an inch, as its use here and in bmpImport
  // shows.
  const double e = unitCorrection();
  return answer(pictureMakeMeta(meta, point, inches[0] * e, inches[1] * e), out);
}

HMETAFILE pictRecordGroup(const Group* g, const int32_t box[4], double k) {
  double m[16];
  // No shift is applied: the recording keeps screen coordinates and the window origin below
  // accounts for them. The box must already be scaled by the same k, as pictExport does.
  if (!g || !deviceMatrix(k, 0, 0, m)) return HMETAFILE{};
  // A null name records in memory instead of to a disk file.
  HDC rec = CreateMetaFileA(nullptr);
  if (!rec) return HMETAFILE{};
  // Readers scale the window onto the picture's box only in this mode.
  SetMapMode(rec, MM_ANISOTROPIC);
  SetWindowOrgEx(rec, box[0], box[1], nullptr);
  SetWindowExtEx(rec, box[2] - box[0], box[3] - box[1], nullptr);
  {
    // Put back however the drawing ends.
    struct Recording {
      Recording() {
        exporting = true;
        gxSetMetafileOutput(true);
      }
      ~Recording() {
        gxSetMetafileOutput(false);
        exporting = false;
      }
    } recording;
    drawInto(rec, g, m, GxRect{box[0], box[1], box[2], box[3]});
  }
  return CloseMetaFile(rec);
}

HBITMAP pictGroupBitmap(const Group* g, const int32_t box[4], bool mono) {
  double m[16];
  // The shift puts the box's top left corner on bitmap pixel 0, 0, which is why the clip starts
  // there.
  if (!g || !deviceMatrix(1, -box[0], -box[1], m)) return HBITMAP{};
  Canvas canvas(box[2] - box[0], box[3] - box[1], mono, false);
  if (!canvas.ok()) return HBITMAP{};
  drawInto(canvas.dc, g, m, GxRect{0, 0, canvas.width, canvas.height});
  return canvas.take();
}

int pictExport(const char* path, const Group* g) {
  int32_t box[4];
  if (!g || !pictScreenBox(g, box)) return FE_RANGECHECK;
  // Units per inch lowered, and the recording scaled with them, until the
  // header's box fits its signed 16-bit fields.
  const int ppi = pictScreenPpi();
  int units = ppi;
  int32_t scaled[4] = {box[0], box[1], box[2], box[3]};
  const auto fits = [&] {
    // Leaves room for the pixel the header adds on each side, so the limits are -32768 and 32767
    // after that growth.
    return std::min(scaled[0], scaled[1]) - 1 >= -kMost16 - 1 && std::max(scaled[2], scaled[3]) + 1 <= kMost16;
  };
  double k = 1;
  const double most = std::max({std::abs(static_cast<double>(box[0])) + 1, std::abs(static_cast<double>(box[1])) + 1,
                                std::abs(static_cast<double>(box[2])) + 1, std::abs(static_cast<double>(box[3])) + 1});
  // A first estimate that spares most of the loop. With a right edge at 65533 and 96 pixels per
  // inch, most is 65534 and units starts at 47; the edge scales to 32084 and fits at once. A box
  // within the limits keeps units at the screen's value and k at 1.
  if (most > kMost16) units = std::max(1, static_cast<int>(std::floor(ppi * (kMost16 - 2) / most)));
  for (; units >= 1; --units) {
    k = static_cast<double>(units) / ppi;
    scaled[0] = static_cast<int32_t>(std::floor(box[0] * k));
    scaled[1] = static_cast<int32_t>(std::floor(box[1] * k));
    scaled[2] = static_cast<int32_t>(std::ceil(box[2] * k));
    scaled[3] = static_cast<int32_t>(std::ceil(box[3] * k));
    if (fits()) break;
  }
  // Either the box does not fit even at one unit per inch, or there is no view. pictRecordGroup
  // answers a missing view with null too, which would come out as a limit error.
  if (units < 1 || !vwGetCurView()) return FE_RANGECHECK;
  // Recorded in memory: no file for another instance to meet.
  HMETAFILE meta = pictRecordGroup(g, scaled, k);
  if (!meta) return FE_LIMITCHECK;
  // The first call, without a buffer, just asks for the size.
  std::vector<uint8_t> bytes(GetMetaFileBitsEx(meta, 0, nullptr));
  const UINT got = GetMetaFileBitsEx(meta, static_cast<UINT>(bytes.size()), bytes.data());
  DeleteMetaFile(meta);
  if (got != bytes.size() || bytes.empty()) return FE_LIMITCHECK;

  PlaceableHeader h{};
  h.box[0] = static_cast<int16_t>(scaled[0] - 1);
  h.box[1] = static_cast<int16_t>(scaled[1] - 1);
  h.box[2] = static_cast<int16_t>(scaled[2] + 1);
  h.box[3] = static_cast<int16_t>(scaled[3] + 1);
  h.unitsPerInch = static_cast<uint16_t>(units);
  uint8_t head[kPlaceableHeader];
  placeableEncode(h, head);
  // The metafile follows directly on the 22 header bytes, where pictReadMeta looks for it.
  const std::span<const uint8_t> parts[] = {{head, sizeof head}, {bytes.data(), bytes.size()}};
  return fileReplaceAtomic(path, parts) ? 0 : FE_IOERROR;
}

int metaFilter(const char* library, const char* path, Group** out) {
  // The terminating zero must fit as well: 134 - 6 leaves 128 bytes, so a path may have at most
  // 127 characters.
  if (!library || !path || std::strlen(path) + 1 > static_cast<size_t>(kFilterSpecBytes - kFilterPathAt))
    return FE_RANGECHECK;
  HMODULE lib = LoadLibraryA(library);
  if (!lib) return FE_IOERROR;
  using FilterPref = int32_t (*)(uint32_t instance, uint32_t window, int32_t, int32_t);
  using FilterImport = int32_t (*)(uint32_t dc, uint8_t* spec, uint8_t* info, int32_t);
  // The import function is found by ordinal 2, not by name; a library without it is unloaded
  // again.
  const FARPROC entry = GetProcAddress(lib, MAKEINTRESOURCEA(2));
  if (!entry) {
    FreeLibrary(lib);
    return FE_IOERROR;
  }
  uint8_t spec[kFilterSpecBytes] = {};
  std::memcpy(spec + kFilterPathAt, path, std::strlen(path) + 1);
  uint8_t info[kFilterInfoBytes] = {};
  // Optional: a filter without this function is used as it is.
  if (const FARPROC pref = GetProcAddress(lib, "GetFilterPref")) {
    const HINSTANCE instance = windFrameSeams.instance();
    reinterpret_cast<FilterPref>(reinterpret_cast<void (*)()>(pref))(instance.v, windFrameSeams.mdiClient().v, 0, 0);
  }
  // The library stays loaded: the filter may own what it gave.
  const int32_t rc = reinterpret_cast<FilterImport>(reinterpret_cast<void (*)()>(entry))(0, spec, info, 0);
  // The low 16 bits carry the filter's error and are passed on as the script's; the high half is
  // ignored.
  if (rc & 0xFFFF) return rc & 0xFFFF;
  const HMETAFILE meta(get32(info));
  if (!meta) return FE_IOERROR;
  int32_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = static_cast<int32_t>(get32(info + 4 + 4 * i));
  // Units per model unit, with a zero count taken as 1. For 1440 units per inch and a correction
  // of 25.4, a rectangle 1440 wide gives a picture 25.4 wide.
  const double units = std::max<double>(get16(info + 20), 1) / unitCorrection();
  const double origin[3] = {0, 0, 0};
  GObj* obj = pictureMakeMeta(meta, origin, (static_cast<double>(r[2]) - r[0]) / units,
                              (static_cast<double>(r[3]) - r[1]) / units);
  // metaDraw uses this rectangle as the window extent when playing the metafile. The picture sits
  // at the model origin and does not touch the import counter.
  if (PictureFrame* f = pictureOf(obj)) std::copy_n(r, 4, f->src);
  return answer(obj, out);
}

// ---- Bitmaps ----------------------------------------------------------------------------

int bmpImport(const char* path, Group** out) {
  HGLOBAL dib{};
  if (const DibRead r = dibReadFile(path, &dib); r != DibRead::kOk) return showFailure(dibReadMessage(r), path);
  HDC dc = paletteDC();
  HBITMAP bitmap = dibToBitmap(dc, dib);
  paletteDCRelease(dc);
  int16_t bits = 24;
  int32_t width = 0, height = 0;
  if (const auto* block = static_cast<const uint8_t*>(GlobalLock(dib))) {
    DibHeader h;
    if (dibHeaderDecode({block, static_cast<size_t>(kDibInfoHeader)}, &h)) {
      // Pictures know two depths, 1 and 24 bits; other depths count as 24.
      bits = h.bits == 1 ? 1 : 24;
      width = h.width;
      height = h.height;
    }
    GlobalUnlock(dib);
  }
  GlobalFree(dib);
  if (!bitmap) return showFailure("TTCould not create bitmap!", path);
  // Pixels per model unit at the sheet's plot scale.
  const double per = pictScreenPpi() * pictPlotScale() / unitCorrection();
  RECT r{};
  vwGetCurViewBox(&r);
  // The plain centre, without the counter's offset, so repeated bitmap imports land on the same
  // spot.
  const int32_t pixel[2] = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  double centre[3] = {0, 0, 0};
  if (vwGetCurView()) vwScreenToWPlane(pixel, centre);
  // Making the object sends objmNew, where bitmapMethod runs a script procedure; the variable is 0
  // during that time and ends at 1 whatever it was before.
  feExecute("/EnableUpdateBitMap 0 store");
  // The 4 extra pixels make up for the 2 that bitmapDraw leaves free on each side: an image 100
  // wide gets a frame of 104, and 100 pixels are left for it.
  GObj* obj = pictureMakeBitmap(bitmap, bits, centre, (width + 4) / per, (height + 4) / per);
  feExecute("/EnableUpdateBitMap 1 store");
  return answer(obj, out);
}

int saveBitmap(const char* path, HBITMAP bitmap) {
  // An unknown script handle arrives here as null from pictHandedBitmap.
  if (!bitmap) return FE_RANGECHECK;
  return writeBitmap(path, bitmap) ? 0 : FE_IOERROR;
}

int bmpHandle(const char* path, int32_t* handle, int32_t* width, int32_t* height) {
  *handle = *width = *height = 0;
  HGLOBAL dib{};
  if (const DibRead r = dibReadFile(path, &dib); r != DibRead::kOk) return showFailure(dibReadMessage(r), path);
  const HWND main = windFrameSeams.mainWnd();
  HDC dc = GetDC(main);
  // The palette must be selected and realized before the conversion for its colours to count, and
  // the old one goes back before the context is released.
  HPALETTE old = SelectPalette(dc, ctabCubePalette(), FALSE);
  RealizePalette(dc);
  HBITMAP bitmap = dibToBitmap(dc, dib);
  SelectPalette(dc, old, FALSE);
  ReleaseDC(main, dc);
  GlobalFree(dib);
  if (!bitmap) return showFailure("TTCould not create bitmap!", path);
  BITMAP bm{};
  // The size comes from the bitmap actually made, not from the file's header.
  GetObjectA(bitmap, sizeof bm, &bm);
  *handle = handOut(bitmap);
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  return 0;
}

int dimDiagBmpHandle(int32_t* handle, int32_t* width, int32_t* height) {
  *handle = *width = *height = 0;
  if (!dimEdit) {
    dimEdit = LoadBitmapA(windFrameSeams.resInstance(), "bm_dimedit");
    // A missing resource is no error: the call succeeds with zero handle and sizes.
    if (!dimEdit) return 0;
    feAddExitHook(freeDimEdit);
  }
  BITMAP bm{};
  GetObjectA(dimEdit, sizeof bm, &bm);
  *handle = static_cast<int32_t>(dimEdit.v & 0xFFFF);
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  return 0;
}

int bmpExport(const char* path, int32_t option, const Group* g) {
  // Tested first, so with this bit neither the group nor the monochrome bit matters.
  if (option & kBmpWholeSheet) return previewReduced(path);
  int32_t box[4];
  if (!g || !pictScreenBox(g, box)) return FE_RANGECHECK;
  HBITMAP bitmap = pictGroupBitmap(g, box, option & kBmpMonochrome);
  if (!bitmap) return showFailure("TTCould not create bitmap!", path);
  const bool written = writeBitmap(path, bitmap);
  DeleteObject(bitmap);
  return written ? 0 : FE_IOERROR;
}

int bmpExportWH(const char* path, int32_t option, const Group* g, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kBmpMostSide || height > kBmpMostSide) return FE_RANGECHECK;
  int32_t box[4];
  if (!g || !pictScreenBox(g, box)) return FE_RANGECHECK;
  const double bw = box[2] - box[0], bh = box[3] - box[1];
  // The smaller ratio keeps the proportions. The box is at least 8 pixels a side after its growth,
  // so neither division is by zero.
  const double k = std::min(width / bw, height / bh);
  double m[16];
  // Centres the scaled box. For x 100 to 300 and y 50 to 150 into 400 by 400, k is 2, dx is -200
  // and dy is 0: x fills 0 to 400 and y runs from 100 to 300.
  if (!deviceMatrix(k, (width - k * bw) / 2 - k * box[0], (height - k * bh) / 2 - k * box[1], m)) return FE_RANGECHECK;
  const bool mono = option & kBmpMonochrome;
  // Monochrome output starts from white, colour output from the window colour.
  Canvas canvas(width, height, mono, mono);
  if (!canvas.ok()) return showFailure("TTCould not create bitmap!", path);
  drawInto(canvas.dc, g, m, GxRect{0, 0, width, height});
  return canvas.save(path);
}

// ---- Start and end ----------------------------------------------------------------------

void pictFileSeams() {
  previewSeams.picture = previewPicture;
  objSeams.attnSuspended = pictExporting;
}

void pictFileExit() {
  // The list owns these bitmaps; once it is cleared, numbers still held by scripts find nothing.
  for (HBITMAP h : handedOut) DeleteObject(h);
  handedOut.clear();
  freeDimEdit();
  importCounter = 0;
}
