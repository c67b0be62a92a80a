#include "exchange/pdfobj.h"

// A page maps the screen cell [left, right] × [top, bottom] onto [0, W] ×
// [0, H] points with y turned upwards; world points reach the screen through
// the current view's output transform, which the driver sets for each view.
// At most one layer's marked content is open at a time; objects on a layer
// without a group are drawn outside any.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "classes/arrow.h"
#include "classes/line.h"
#include "exchange/pdfwrite.h"
#include "fe/class.h"
#include "model/ctabc.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/lnfontc.h"
#include "model/pen.h"
#include "model/penc.h"
#include "model/penop.h"
#include "model/units.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

constexpr int32_t kLayers = 256;
// Compounds inside compounds, and flattening that gives back what it was
// given, end here.
constexpr int32_t kMaxDepth = 16;

struct PageState {
  PdfPageCell cell{};
  double sx = 1, sy = 1;  // points per screen pixel
  int32_t open = -1;      // the open layer; -1 none
  double phase = 0;       // dash accumulator of curves
  std::array<bool, kLayers> known{};
};
PageState page;

void markLayer(int32_t layer) {
  if (layer == page.open) return;
  pdfObjLayerClose();
  if (layer >= 0 && layer < kLayers && page.known[static_cast<size_t>(layer)]) {
    pdfLayerBegin(layer);
    page.open = layer;
  }
}

void setColor(PdfRgb c) { pdfColor(c.r, c.g, c.b); }

// Dashes of line fonts from 2 are world lengths: through the view's and
// the sheet's scales to points.
void setDash(int32_t font) {
  if (font == 0) {
    pdfSolidLine();
    return;
  }
  if (font == 1) {
    static constexpr double kDotted[2] = {0.5, 2.0};
    pdfDash(kDotted, 2, 0);
    return;
  }
  LnfontDash* rec = linefontGet(font, nullptr);
  if (!rec || rec->count <= 0 || !rec->dashes) {
    pdfSolidLine();
    return;
  }
  lnfontRescale(rec);
  View* view = vwGetCurView();
  const Sheet* sheet = vwGetCurSheet();
  const double k =
      (view ? vwGetViewScale(view) : 1.0) * (sheet ? sheet->scale : 1.0) * 72.0 / unitCorrection();
  double fixed[32];
  std::vector<double> many;
  double* d = fixed;
  if (rec->count > 32) {
    many.resize(static_cast<size_t>(rec->count));
    d = many.data();
  }
  double total = 0;
  for (int32_t i = 0; i < rec->count; ++i) {
    d[i] = std::max(0.0, static_cast<double>(rec->dashes[i]) * k);
    total += d[i];
  }
  // A pattern of no length is no pattern: readers refuse it.
  if (!(total > 0) || !std::isfinite(total)) pdfSolidLine();
  else pdfDash(d, rec->count, 0);
}

void emit(GObj* obj, int32_t depth);

int memberCb(void* item, void* data) {
  emit(static_cast<GObj*>(item), *static_cast<int32_t*>(data));
  return 0;
}

bool exactly(const GObj* obj, const char* name) {
  char buffer[16];
  const char* n = objClassName(obj, buffer, sizeof buffer);
  return n && std::strcmp(n, name) == 0;
}

// Anything without an emitter of its own: its flattened pieces.
void emitFlattened(GObj* obj, int32_t depth) {
  GObj* pieces = gobjFlatten(obj);
  if (!pieces) return;
  if (pieces->head.cls == grpClass()) {
    auto* g = reinterpret_cast<Group*>(pieces);
    grpForEach(g, [depth](GObj* m) {
      emit(m, depth + 1);
      return 0;
    });
    grpFree(g);
  } else {
    emit(pieces, depth + 1);
    objDeRef(&pieces);
  }
}

void emit(GObj* obj, int32_t depth) {
  if (!obj || depth > kMaxDepth) return;
  if (obj->viewNo != 0 && obj->viewNo != vwGetCurModelNo()) return;
  if (objInClass(obj, "line") > 0) {
    pdfLine(obj);
    return;
  }
  if (exactly(obj, "clump")) {
    int32_t next = depth + 1;
    objEnumMembers(obj, memberCb, &next, 0);
    return;
  }
  emitFlattened(obj, depth);
}

}  // namespace

void pdfObjLayersReset() { page.known.fill(false); }

void pdfObjLayerKnown(int32_t layer) {
  if (layer >= 0 && layer < kLayers) page.known[static_cast<size_t>(layer)] = true;
}

void pdfObjLayerClose() {
  if (page.open >= 0) pdfLayerEnd();
  page.open = -1;
}

void pdfObjPageBegin(const PdfPageCell& cell, bool inverted, int32_t encoding) {
  page.cell = cell;
  page.sx = static_cast<double>(cell.width) / (cell.right - cell.left);
  page.sy = static_cast<double>(cell.height) / (cell.bottom - cell.top);
  page.open = -1;
  page.phase = 0;
  const double w = cell.width, h = cell.height;
  pdfBeginContent(w, h);
  if (inverted) {
    // One rectangle past the edges: two triangles along the diagonal, each
    // filled, leave a seam of lighter pixels between them.
    pdfColor(0, 0, 0);
    pdfFillColor(0, 0, 0);
    pdfMoveTo(-1, -1);
    pdfLineTo(-1, h + 1);
    pdfLineTo(w + 1, h + 1);
    pdfLineTo(w + 1, -1);
    pdfFillStroke();
  }
  pdfSetEncoding(encoding);
}

int pdfObjPageEnd() {
  pdfObjLayerClose();
  return pdfEndContent();
}

void pdfScreenToPage(double sx, double sy, double out[2]) {
  out[0] = (sx - page.cell.left) * page.sx;
  out[1] = (page.cell.bottom - sy) * page.sy;
}

void pdfWorldToPage(const double world[3], double out[2]) {
  double s[3];
  vwWorldToScreen(world, s);
  pdfScreenToPage(s[0], s[1], out);
}

PdfRgb pdfObjColor(int32_t colorId) {
  const uint16_t* c = GetIDColor(colorId);
  if (!c) return {0, 0, 0};
  return {c[0], c[1], c[2]};
}

double pdfObjWidth(const GObj* obj) {
  double w = PenWidth(obj->style >> 5) * 72.0;
  unitCnvtInternalV(1, &w);
  return w;
}

void pdfStrokeLine(const double a[2], const double b[2], PdfRgb color, int32_t font, double width, int32_t layer) {
  markLayer(layer);
  setColor(color);
  pdfLineWidth(width);
  setDash(font);
  pdfMoveTo(a[0], a[1]);
  pdfLineTo(b[0], b[1]);
  pdfStroke();
}

void pdfPolygon(const double (*points)[2], int32_t count, PdfRgb color, int32_t layer) {
  if (count <= 0) return;
  markLayer(layer);
  setColor(color);
  // The width goes before the path: no state may change inside one.
  pdfLineWidth(0);
  pdfMoveTo(points[0][0], points[0][1]);
  for (int32_t i = 1; i < count; ++i) pdfLineTo(points[i][0], points[i][1]);
  pdfFillStroke();
}

void pdfArrowhead(int32_t kind, const double tip[3], const double other[3], double length, double height,
                  double width, const double side[3], PdfRgb color, int32_t layer) {
  const Arrowhead* a = arrowGet(kind);
  if (!a) return;
  double world[kArrowMaxPoints + 1][3];
  const int32_t n = arrowGetPointsHW(kind, tip, other, length, height, width, side, world);
  if (n <= 0) return;
  double pts[kArrowMaxPoints + 1][2];
  for (int32_t i = 0; i < n; ++i) pdfWorldToPage(world[i], pts[i]);
  if (a->closed) {
    pdfPolygon(pts, n, color, layer);
    return;
  }
  for (int32_t i = 1; i < n; ++i) pdfStrokeLine(pts[i - 1], pts[i], color, 0, 0, layer);
}

void pdfLine(GObj* obj) {
  LineObj* l = lineOf(obj);
  if (!l) return;
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  const PdfRgb color = pdfObjColor(obj->color);
  // Arrowheads as the line class places them: along the line, the style's
  // normal giving the across direction.
  if (const LnStyle* s = (l->styleWord & (kArrowAtStart | kArrowAtEnd)) ? arrowShownStyle(l->styleWord) : nullptr) {
    auto head = [&](const double* tip, const double* other) {
      double side[3];
      lineArrowSide(tip, other, s->normal, side);
      pdfArrowhead(s->kind, tip, other, s->width, s->height, s->pointSize, side, color, obj->layer);
    };
    if (l->styleWord & kArrowAtStart) head(p0, p1);
    if (l->styleWord & kArrowAtEnd) head(p1, p0);
  }
  double a[2], b[2];
  pdfWorldToPage(p0, a);
  pdfWorldToPage(p1, b);
  pdfStrokeLine(a, b, color, obj->style & 0x1f, pdfObjWidth(obj), obj->layer);
}

int pdfEmitObject(GObj* obj, void*) {
  emit(obj, 0);
  return 0;
}
