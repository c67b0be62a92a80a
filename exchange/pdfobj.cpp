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
#include <numbers>
#include <vector>

#include "base/util.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/arrow.h"
#include "classes/ellipse.h"
#include "classes/fill.h"
#include "classes/line.h"
#include "dimension/gdt.h"
#include "dimension/label.h"
#include "exchange/pdfwrite.h"
#include "fe/class.h"
#include "freeform/spldraw.h"
#include "model/ctm.h"
#include "model/ctabc.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/lnfontc.h"
#include "model/pen.h"
#include "model/penc.h"
#include "model/penop.h"
#include "model/units.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "text/fntbox.h"
#include "text/fntdraw.h"
#include "text/pdfwidth.h"
#include "text/txdraw.h"
#include "text/txobj.h"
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
  int32_t encoding = 2;   // 1 Cyrillic, 2 Western
  std::array<bool, kLayers> known{};
  // The text object being drawn through the hook.
  PdfRgb textColor{0, 0, 0};
  int32_t textLayer = -1;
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
// the sheet's scales to points. A curve's pattern starts at `run` along
// itself (modulo the pattern's length); a line's at 0.
void setDash(int32_t font, const double* run) {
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
  static std::vector<double> d;
  d.resize(static_cast<size_t>(rec->count));
  double total = 0;
  for (int32_t i = 0; i < rec->count; ++i) {
    d[static_cast<size_t>(i)] = std::max(0.0, static_cast<double>(rec->dashes[i]) * k);
    total += d[static_cast<size_t>(i)];
  }
  // A pattern of no length is no pattern: readers refuse it.
  if (!(total > 0) || !std::isfinite(total)) {
    pdfSolidLine();
    return;
  }
  const double phase = run && std::isfinite(*run) ? std::fmod(*run, total) : 0;
  pdfDash(d.data(), rec->count, phase);
}

// Where the stroke goes in the page's marked content and state.
void strokeState(PdfRgb color, int32_t font, double width, int32_t layer, const double* run) {
  markLayer(layer);
  setColor(color);
  pdfLineWidth(width);
  setDash(font, run);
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

bool isArcClass(const GObj* obj) {
  return exactly(obj, "arc") || exactly(obj, "arcctr") || exactly(obj, "arc3pt") || exactly(obj, "arctan");
}

// Text members of frames are drawn as one line, as the frame draws them.
void textOf(GObj* obj, bool oneLine);

// A member of a frame's drawing group, under the frame's placement; it may
// meet several tests and is then emitted by each. The members show in the
// frame's colour and layer, as the frame draws them.
void emitMember(GObj* m, const GObj* owner) {
  const uint8_t color = m->color;
  const auto layer = m->layer;
  m->color = owner->color;
  m->layer = owner->layer;
  if (exactly(m, "line")) pdfLine(m);
  if (objInClass(m, "textEd") > 0) textOf(m, true);
  if (objInClass(m, "ellipse") > 0) pdfEllipse(m);
  if (isArcClass(m)) pdfArc(m);
  m->color = color;
  m->layer = layer;
}

void emitMembers(GdtFrame* f, const GObj* owner) {
  grpForEach(f->members, [owner](GObj* m) {
    emitMember(m, owner);
    return 0;
  });
}

void emitFrame(GObj* obj) {
  auto* f = reinterpret_cast<GdtFrame*>(obj);
  ctmPush();
  ctmConcatT(f->placement);
  emitMembers(f, obj);
  ctmPop();
}

// The leader (kinds 1 to 3: plain, an arrowhead at its start, at both
// ends), then the frame's members, as the label draws them.
void emitLabel(GObj* obj) {
  GdtLabel* l = labelOf(obj);
  if (!l || !l->frame) return;
  const PdfRgb color = pdfObjColor(obj->color);
  ctmPush();
  ctmConcatT(l->frame->placement);
  for (const DimLine* d = l->lines; d; d = d->next) {
    if (d->kind < kDimLine || d->kind > kDimLineArrows) continue;
    if (d->kind == kDimLineArrows)
      pdfArrowhead(l->arrowType, d->p1, d->p0, l->arrowLength, l->arrowHeight, l->dotSize, nullptr, color,
                   obj->layer);
    if (d->kind != kDimLine)
      pdfArrowhead(l->arrowType, d->p0, d->p1, l->arrowLength, l->arrowHeight, l->dotSize, nullptr, color,
                   obj->layer);
    double a[2], b[2];
    pdfWorldToPage(d->p0, a);
    pdfWorldToPage(d->p1, b);
    pdfStrokeLine(a, b, color, 0, 0, obj->layer);
  }
  emitMembers(l->frame, obj);
  ctmPop();
}

// The first class an object is in picks its emitter.
struct Emitter {
  const char* cls;
  void (*fn)(GObj*);
};
const Emitter kEmitters[] = {
    {"spline", pdfSpline}, {"gdt", emitFrame},    {"label", emitLabel}, {"ellipse", pdfEllipse},
    {"arc", pdfArc},       {"arcctr", pdfArc},    {"arc3pt", pdfArc},   {"arctan", pdfArc},
    {"textEd", pdfText},   {"line", pdfLine},     {"fill", pdfFill},
};

void emit(GObj* obj, int32_t depth) {
  if (!obj || depth > kMaxDepth) return;
  if (obj->viewNo != 0 && obj->viewNo != vwGetCurModelNo()) return;
  for (const Emitter& e : kEmitters)
    if (objInClass(obj, e.cls) > 0) {
      e.fn(obj);
      return;
    }
  if (exactly(obj, "clump")) {
    int32_t next = depth + 1;
    objEnumMembers(obj, memberCb, &next, 0);
  } else {
    emitFlattened(obj, depth);
  }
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
  page.encoding = encoding;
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
  strokeState(color, font, width, layer, nullptr);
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

void pdfStrokeCurve(const double (*p)[2], PdfRgb color, int32_t font, double width, int32_t layer) {
  strokeState(color, font, width, layer, font >= 2 ? &page.phase : nullptr);
  // The curve's length as the ten chords between its points at 0, 0.1, ... 1.
  double length = 0, last[2] = {p[0][0], p[0][1]};
  for (int i = 1; i <= 10; ++i) {
    const double t = i / 10.0, u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    const double q[2] = {w0 * p[0][0] + w1 * p[1][0] + w2 * p[2][0] + w3 * p[3][0],
                         w0 * p[0][1] + w1 * p[1][1] + w2 * p[2][1] + w3 * p[3][1]};
    length += std::hypot(q[0] - last[0], q[1] - last[1]);
    last[0] = q[0], last[1] = q[1];
  }
  if (std::isfinite(length)) page.phase += length;
  pdfMoveTo(p[0][0], p[0][1]);
  pdfCurveTo(p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]);
  pdfStroke();
}

void pdfEllipseArc(const double centre[3], const double a[3], const double b[3], double start, double sweep,
                   PdfRgb color, int32_t font, double width, int32_t layer) {
  if (!std::isfinite(start) || !std::isfinite(sweep)) return;
  // Halved while too long either way round: a clockwise sweep is negative.
  double part = sweep;
  int32_t parts = 1;
  while (std::fabs(part) > 0.2) {
    part /= 2;
    parts *= 2;
  }
  const double phi = part * 2 * std::numbers::pi;
  double k = 0;
  if (safediv(4 * (1 - std::cos(phi / 2)), 3 * std::sin(phi / 2), &k) != 0) return;
  auto at = [&](double t, double point[3], double tangent[3]) {
    const double c = std::cos(t), s = std::sin(t);
    for (int i = 0; i < 3; ++i) {
      point[i] = centre[i] + a[i] * c + b[i] * s;
      tangent[i] = -a[i] * s + b[i] * c;
    }
  };
  double p0[3], t0[3];
  at(start * 2 * std::numbers::pi, p0, t0);
  for (int32_t i = 1; i <= parts; ++i) {
    double p1[3], t1[3];
    at((start + i * part) * 2 * std::numbers::pi, p1, t1);
    double w[4][3];
    for (int j = 0; j < 3; ++j) {
      w[0][j] = p0[j];
      w[1][j] = p0[j] + k * t0[j];
      w[2][j] = p1[j] - k * t1[j];
      w[3][j] = p1[j];
    }
    // An affine view maps the world's control points onto the page's.
    double q[4][2];
    for (int j = 0; j < 4; ++j) pdfWorldToPage(w[j], q[j]);
    pdfStrokeCurve(q, color, font, width, layer);
    std::copy_n(p1, 3, p0);
    std::copy_n(t1, 3, t0);
  }
}

void pdfEllipse(GObj* obj) {
  EllipseObj* e = ellipseOf(obj);
  if (!e) return;
  double a[3], b[3], c[3];
  ellipseAxes(e, a, b, c);
  pdfEllipseArc(c, a, b, e->t0 / (2 * std::numbers::pi), (e->t1 - e->t0) / (2 * std::numbers::pi), pdfObjColor(obj->color),
                obj->style & 0x1f, pdfObjWidth(obj), obj->layer);
}

void pdfArc(GObj* obj) {
  ArcObj* arc = arcOf(obj);
  if (!arc) return;
  const PdfRgb color = pdfObjColor(obj->color);
  const int32_t font = obj->style & 0x1f;
  const double width = pdfObjWidth(obj);
  if (arc->flags & kArcDegenerate) {
    // It stands for the segment from its start to its end.
    double s[3], e[3], a[2], b[2];
    arcStart(arc, s);
    arcEnd(arc, e);
    pdfWorldToPage(s, a);
    pdfWorldToPage(e, b);
    pdfStrokeLine(a, b, color, font, width, obj->layer);
    return;
  }
  if (!(arc->radius >= 1e-30)) return;
  struct Head {
    PdfRgb color;
    int32_t layer;
  } head{color, obj->layer};
  arcForEachArrowhead(
      arc,
      [](const LnStyle* s, const double* tip, const double* towards, const double* side, void* data) {
        const auto* h = static_cast<const Head*>(data);
        pdfArrowhead(s->kind, tip, towards, s->width, s->height, s->pointSize, side, h->color, h->layer);
      },
      &head);
  // The arc's frame: from the centre, the start radius and the in-plane
  // axis a quarter turn ahead of it.
  double frame[16];
  arcFrame(arc, 0, frame);
  const double x[3] = {frame[0], frame[4], frame[8]}, y[3] = {frame[1], frame[5], frame[9]},
               c[3] = {frame[3], frame[7], frame[11]};
  pdfEllipseArc(c, x, y, 0, arc->sweep, color, font, width, obj->layer);
}

namespace {

// The curve's linearisation in world coordinates, each chord a stroke.
void chords(GObj* obj) {
  struct Walk {
    PdfRgb color;
    int32_t font, layer;
    double width;
    double last[2];
  } walk{pdfObjColor(obj->color), obj->style & 0x1f, obj->layer, pdfObjWidth(obj), {0, 0}};
  // Page points per world unit, the larger way.
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  double po[2], px[2], py[2];
  pdfWorldToPage(o, po);
  pdfWorldToPage(x, px);
  pdfWorldToPage(y, py);
  const double scale = std::max(std::hypot(px[0] - po[0], px[1] - po[1]), std::hypot(py[0] - po[0], py[1] - po[1]));
  if (!(scale > 0) || !std::isfinite(scale)) return;
  objLinearizeWorld(
      obj, 0.1 / scale,
      [](const double* p, void* data) {
        pdfWorldToPage(p, static_cast<Walk*>(data)->last);
        return 0;
      },
      [](const double* p, void* data) {
        auto* w = static_cast<Walk*>(data);
        double q[2];
        pdfWorldToPage(p, q);
        pdfStrokeLine(w->last, q, w->color, w->font, w->width, w->layer);
        w->last[0] = q[0], w->last[1] = q[1];
        return 0;
      },
      &walk);
}

void splineAt(GObj* obj) {
  auto* s = reinterpret_cast<Spline*>(obj);
  const bool rational = s->splineFlags & kSplRational;
  if (rational || !(s->splineFlags & kSplPiecewise) || s->order < 2 || s->order > 4 || !splSpansUsable(s)) {
    // Their spans are no cubics of the page: chords within a tenth of a
    // point of the curve.
    chords(obj);
    return;
  }
  const PdfRgb color = pdfObjColor(obj->color);
  const int32_t font = obj->style & 0x1f, order = s->order;
  const double width = pdfObjWidth(obj);
  SetSplinePointers(s);
  splForEachSpan(s, [&](const SplSpan& span) {
    double q[4][2];
    for (int32_t j = 0; j < order; ++j) {
      const double w[3] = {span.x[j], span.y[j], span.z[j]};
      pdfWorldToPage(w, q[j]);
    }
    if (order == 2) {
      pdfStrokeLine(q[0], q[1], color, font, width, obj->layer);
      return;
    }
    if (order == 3) {
      // The quadratic raised to the cubic of the same shape.
      const double m[2] = {q[1][0], q[1][1]};
      q[3][0] = q[2][0], q[3][1] = q[2][1];
      for (int i = 0; i < 2; ++i) {
        q[1][i] = q[0][i] + 2 * (m[i] - q[0][i]) / 3;
        q[2][i] = q[3][i] + 2 * (m[i] - q[3][i]) / 3;
      }
    }
    pdfStrokeCurve(q, color, font, width, obj->layer);
  });
}

// The text drawn with the hook set; whatever the text module draws
// otherwise (frames, fraction bars) stays on the screen.
void textOf(GObj* obj, bool oneLine) {
  TextObj* t = txOf(obj);
  if (!t) return;
  page.textColor = pdfObjColor(obj->color);
  page.textLayer = obj->layer;
  fntSetTextHook(pdfTextOut);
  if (oneLine) {
    ctmPush();
    fntTextXform(t);
    txDrawOneLine(t);
    ctmPop();
  } else {
    txDraw(t, 0, 0, 0);
  }
  fntClearTextHook();
}

}  // namespace

void pdfSpline(GObj* obj) { splineAt(obj); }

void pdfText(GObj* obj) { textOf(obj, false); }

void pdfTextOut(HDC dc, int32_t x, int32_t y, const char* chars, int32_t count, const int32_t* advances,
                double angle) {
  if (!chars || count <= 0) return;
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(dc, &tm)) return;
  LOGFONTA lf{};
  HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  if (!font || GetObjectA(font, sizeof lf, &lf) != sizeof lf) return;
  const char* face = lf.lfFaceName;
  const double em = (tm.tmHeight - tm.tmExternalLeading - tm.tmInternalLeading) * page.sy;
  if (!(em > 0)) return;
  fntWidthTableEnsure(face);
  pdfNumberFonts();
  // At most 2048 bytes; the writer escapes them as it writes the string.
  constexpr int32_t kMax = 2048;
  const int32_t n = std::min(count, kMax);
  char copy[kMax];
  for (int32_t i = 0; i < n; ++i) {
    auto c = static_cast<uint8_t>(chars[i]);
    // Plus-minus and the diameter's slashed o where the Western encoding
    // has them; in Cyrillic these codes are letters.
    if (page.encoding == 2 && c == 0xB3) c = 0xB1;
    if (page.encoding == 2 && c == 0xD8) c = 0xAF;
    copy[i] = static_cast<char>(c);
    if (advances) pdfWidthSet(face, c, advances[i] * page.sx * 1000 / em);
  }
  markLayer(page.textLayer);
  setColor(page.textColor);
  pdfSelectFont(face, em, tm.tmWeight > 400, false);
  // The hook has the characters' top-left; the baseline lies the ascent
  // down the turned text, the step the screen takes.
  const double turn = angle / 10 * std::numbers::pi / 180;
  const double c = std::cos(turn), sn = std::sin(turn);
  const POINT step = fntBaselineStep(tm.tmAscent, angle);
  double base[2];
  pdfScreenToPage(x + step.x, y + step.y, base);
  pdfSave();
  pdfTransform(c, sn, base[0], base[1]);
  pdfShowText(0, 0, copy, n);
  pdfRestore();
}

void pdfFill(GObj* obj) {
  FillObj* f = fillOf(obj);
  if (!f) return;
  const PdfRgb color = pdfObjColor(obj->color);
  for (const FillTrapezoid* t = f->trapezoids; t; t = t->next) {
    double q[4][2];
    for (int j = 0; j < 4; ++j) pdfWorldToPage(t->corners[j], q[j]);
    pdfPolygon(q, 4, color, obj->layer);
  }
}

int pdfEmitObject(GObj* obj, void*) {
  emit(obj, 0);
  return 0;
}
