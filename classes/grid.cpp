/*
 * Draws a document's grid on the work plane in its views, gives scripts and preference variables
 * access to its spacing and ticks, and makes lines along the grid near a device point. Records are
 * copied out of the slice with gridLoad and written back with gridStore. Preference variables and
 * gridMakeLines use the current slice, while view events draw the slice of the view's own
 * document. Drawing runs from gridDraw through gridDrawFamilies, which asks gridAlignSeams for
 * directions, to gridDrawFamily, which strokes the visible lines through gridPen. gridInit must
 * come before records or script objects are made, since both are stamped with gridCls.
 */
#include "classes/grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "classes/classesc.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/docvar.h"
#include "model/event.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/lnfontc.h"
#include "model/stream.h"
#include "model/vect.h"
#include "base/alloc.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwframe.h"
#include "view/vwobj.h"
#include "view/vwprint.h"
#include "view/vwview.h"
#include "view/wplane.h"

// Each document's grid lives in its drawing record's 12-byte slice; the
// current grid is the current document's slice, known from the document
// events, and dropped when that document goes. Scripts never hold the slice:
// they get a small counted object with the document's id, which finds the
// slice again at each use and answers kVwNoCurDoc once the document is gone.

namespace {

// ---- State --------------------------------------------------------------------------

uint8_t* current = nullptr;
// 0 until gridInit registers the class.
uint16_t gridCls = 0;
AChklEntry* gridChkl = nullptr;

enum GridKey : int16_t { kKeySpacing = 1, kKeyTicks = 2 };
constexpr AChklDef kGridChkl[] = {{kKeySpacing, "spacing", "R"}, {kKeyTicks, "nticks", "I"}, {0, nullptr, nullptr}};

// The origin mark's strokes are the work-plane icon's, in units of 6 pixels.
constexpr double kOriginUnit = 6;
// Styles passed to gxLineStyle: 2 for the lines at the full spacing, 3 for the subdivisions.
constexpr int32_t kMajorFont = 2;
constexpr int32_t kMinorFont = 3;
// Largest third component a plane direction may have and still count as lying in the work plane.
constexpr double kInPlane = 0.0001;

// Index 0 gives (1,0,0) and index 1 gives (0,1,0), each with its world direction; index 2 answers
// -1, which ends the callers' loops.
int planeAxis(int32_t index, double plane[3], double world[3]) {
  if (index < 0 || index > 1) return -1;
  vectSet3(plane, index == 0 ? 1 : 0, index == 1 ? 1 : 0, 0);
  vwWPVect(index, world);
  return 0;
}
void noRefresh() {}
constexpr GridAlignSeams kPlaneAxes = {.getAlignLine = planeAxis, .refresh = noRefresh};
constexpr GridPen kWorldPen = {.moveTo = fMoveTo, .lineTo = fLineTo};

// ---- The record -----------------------------------------------------------------------

int32_t ticksOf(int32_t ticks) { return std::max(ticks, 1); }
// Kept as a float: it must stay finite and above 0 there too.
bool spacingOk(double spacing) {
  // The upper limit is tested before the cast, as an out-of-range conversion is undefined. The
  // last test catches underflow: 1e-60 is above 0 as a double but becomes 0 as a float.
  return std::isfinite(spacing) && spacing > 0 && spacing <= std::numeric_limits<float>::max() &&
         static_cast<float>(spacing) > 0;
}

// The script's object: the document's id only.
struct GridRef {
  ObjHeader head;
  uint32_t docId;
};

// The record the object stands for, or null once its document is gone.
DocData* recordOf(const GridRef* g) { return docDataById(g->docId); }

int attrGet(const GridRef* g, const FeObj* key, FeObj* out) {
  DocData* dd = recordOf(g);
  if (!dd) return kVwNoCurDoc;
  AChklValue rec;
  const GridRec grid = gridLoad(dd->grid);
  switch (uiAIdl(gridChkl, key, &rec)) {
    case kKeySpacing: feMakeReal(out, grid.spacing); return 0;
    case kKeyTicks: feMakeInt(out, grid.ticks); return 0;
    default: return FE_UNKNOWNKEY;
  }
}

// Checks run from the document to the key and value to the range, and a value equal to the stored
// one returns 0 early, so views are refreshed just for a real change.
int attrPut(const GridRef* g, const FeObj* key, const FeObj* value) {
  DocData* dd = recordOf(g);
  if (!dd) return kVwNoCurDoc;
  AChklValue rec;
  const int id = uiAChkl(gridChkl, key, value, &rec);
  if (id == 0) return rec.error == FE_UNDEFINED ? FE_UNKNOWNKEY : rec.error;
  if (rec.error) return rec.error;
  const GridRec grid = gridLoad(dd->grid);
  if (id == kKeySpacing) {
    if (!spacingOk(rec.real)) return FE_RANGECHECK;
    // Compared as floats because the record holds one: 0.1 as a double differs from the stored
    // 0.1f and would look like a change each time.
    if (static_cast<float>(rec.real) == grid.spacing) return 0;
    gridRefreshDoc(dd->doc);
    // Cannot be refused after the refresh, since spacingOk already passed the same value.
    return gridSetSpacing(dd->grid, rec.real) ? 0 : FE_RANGECHECK;
  }
  // Compares the clamped count, so putting 0 into a grid with 1 tick changes nothing.
  if (ticksOf(rec.number) == grid.ticks) return 0;
  gridRefreshDoc(dd->doc);
  gridSetTicks(dd->grid, rec.number);
  return 0;
}

int32_t gridMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* g = static_cast<GridRef*>(rec);
  switch (msg) {
    // Frees the small reference object; the grid record stays in its document.
    case objmFree: uFree(&g); return 0;
    case objmAttrGet: return attrGet(g, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(g, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    default: return OBJ_NOT_APPLICABLE;
  }
}

// ---- Preference variables --------------------------------------------------------------

// Both apply to the current grid and are skipped without one.
int32_t gridVars(const char* name, void*, IOStream* s) {
  if (!current) return 0;
  GridRec grid = gridLoad(current);
  if (std::strcmp(name, "$GRIDSPACING") == 0) {
    double spacing = grid.spacing;
    // One call serves both directions: writing sends the local value, reading replaces it. A value
    // read goes through the setter, so an unusable spacing leaves the old one in place.
    ioFormat(s, "E", &spacing);
    if (ioReading(s)) gridSetSpacing(current, spacing);
  } else {
    int32_t ticks = grid.ticks;
    ioFormat(s, "l", &ticks);
    if (ioReading(s)) gridSetTicks(current, ticks);
  }
  return 0;
}

// ---- Drawing ------------------------------------------------------------------------------

void selectFont(int32_t font) {
  lnfontSet(nullptr);
  gxLineStyle(font);
}

// The 2D device image of a vector (rotation part of the output transform)
// and of a point.
void deviceVector(const double* m, const double v[3], double out[2]) {
  // The matrix is stored by rows of four. Entries 3 and 7 are the translation, left out here
  // because a direction must not be shifted.
  out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
  out[1] = m[4] * v[0] + m[5] * v[1] + m[6] * v[2];
}
void devicePoint(const double* m, const double p[3], double out[2]) {
  deviceVector(m, p, out);
  out[0] += m[3];
  out[1] += m[7];
}
// Zero when the two vectors are parallel; the solvers below use it as the determinant.
double cross2(const double a[2], const double b[2]) { return a[0] * b[1] - a[1] * b[0]; }

// o + t·v + s·u.
void pointAt(const double o[3], double t, const double v[3], double s, const double u[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = o[k] + t * v[k] + s * u[k];
}

// Clamping before the cast keeps it defined and bounds the line count: 2.3 rounded up gives 3, and
// 40000.7 rounded down gives 32767.
int16_t round16(double v, bool up) {
  const double r = up ? std::ceil(v) : std::floor(v);
  return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

void drawOrigin() {
  gxPenWidth(0);
  gxColor(kGridColour);
  selectFont(0);
  // Dividing by the scale keeps the mark's size on screen constant: at scale 2 the unit is 3,
  // which comes out as 6 pixels. A scale of 0 gives a mark of no size instead of a division by
  // zero.
  const double scale = vwGetCurOutScale();
  const double unit = scale != 0 ? kOriginUnit / scale : 0;
  for (const VwIconStroke& st : kVwPlaneIconStrokes) {
    const double p[3] = {st.x * unit, st.y * unit, st.z * unit};
    double world[3];
    vwWPXVect(0, p, nullptr, world);
    (st.pen == 0 ? gridPen.moveTo : gridPen.lineTo)(world);
  }
}

// Must hold before view->sheet is followed.
bool isPlaced(const View* v) { return v && v->sheet; }

void refreshView(View* view) { vwInvalView(view, false); }

// The interface scripts replace it; until they load, nothing runs.
void runTxUpdate() {
  FeObj key, v;
  if (feMakeNameX(&key, "aGridTxUpdate") || feDictLoad(&key, &v)) return;
  // The lookup just tests that the name is defined; the loaded value is released and the script is
  // run by name.
  feFree(&v);
  feExecute("aGridTxUpdate");
}

}  // namespace

// ---- Exported --------------------------------------------------------------------------

GridAlignSeams gridAlignSeams = kPlaneAxes;
void gridAlignSeamsReset() { gridAlignSeams = kPlaneAxes; }
GridPen gridPen = kWorldPen;
void gridPenReset() { gridPen = kWorldPen; }

// The slice is plain bytes, so the record is copied instead of being reached through a cast
// pointer. Changes to the copy do nothing until gridStore.
GridRec gridLoad(const uint8_t* slice) {
  GridRec g;
  std::memcpy(&g, slice, sizeof g);
  return g;
}

void gridStore(uint8_t* slice, const GridRec& grid) { std::memcpy(slice, &grid, sizeof grid); }

uint16_t gridClass() { return gridCls; }
uint8_t* gridCurrent() { return current; }
void gridReset() { current = nullptr; }

void gridInit() {
  feInstallOpDS<aGridToggle>("aGridToggle", "!");
  feInstallOpDS<aGridSetParm>("aGridSetParm", "!BRI");
  feInstallOpDS<aGridGetParm>("aGridGetParm", "!#BRI");
  docVarDef(gridVars, {"$GRIDSPACING", "$GRIDTICKS"});
  eventInstall(kEvKindMask, kEvKindView, gridViewEvent);
  eventInstall(kEvKindMask, kEvKindWorkPlane, gridPlaneEvent);
  gridCls = objClassDefD("grid", 0, gridMethod);
  // A start after an earlier one in the same process interns the keys anew.
  uiAChklFree(&gridChkl);
  uiDefAChkl(&gridChkl, kGridChkl);
  current = nullptr;
}

// Op 1 fills a new slice, taking spacing and ticks from the current grid if there is one and the
// defaults otherwise. Ops 4 and 11 make the slice current.
void gridDocEvent(int32_t op, uint8_t* slice) {
  switch (op) {
    case 1: {
      GridRec g{};
      if (current) {
        g = gridLoad(current);
      } else {
        g.ticks = kGridTicksDefault;
        g.spacing = kGridSpacingDefault;
      }
      g.cls = gridCls;
      gridStore(slice, g);
      break;
    }
    case 2:
      // Dropping some other document's slice must leave the current one alone; dropping this one
      // would otherwise leave a dangling pointer.
      if (current == slice) current = nullptr;
      break;
    case 4:
    case 11: current = slice; break;
    default: break;
  }
}

int gridOfDoc(DocData* record, FeObj* out) {
  if (!record) return kVwNoCurDoc;
  // The new object keeps just the id, so the id has to lead back to this very record.
  if (docDataById(record->docId) != record) return kVwBadObject;
  GridRec g = gridLoad(record->grid);
  g.cls = gridCls;
  gridStore(record->grid, g);
  GridRef* ref = nullptr;
  uAllocT(&ref, nullptr, 1);
  ref->head.cls = gridCls;
  ref->docId = record->docId;
  feFobMake(out, ref);
  return 0;
}

int gridOfDocument(Doc* doc, FeObj* out) { return gridOfDoc(doc ? docDataOf(doc) : nullptr, out); }

// A refused spacing leaves the record untouched.
bool gridSetSpacing(uint8_t* slice, double spacing) {
  if (!spacingOk(spacing)) return false;
  GridRec g = gridLoad(slice);
  g.spacing = static_cast<float>(spacing);
  gridStore(slice, g);
  return true;
}

void gridSetTicks(uint8_t* slice, int32_t ticks) {
  GridRec g = gridLoad(slice);
  g.ticks = ticksOf(ticks);
  gridStore(slice, g);
}

// u runs along the line with length a, and v crosses it within the plane with length b, given unit
// vectors. For direction (1,0,0), normal (0,0,1) and b = 5, v is (0,-5,0); its sign does not
// matter, as lines are drawn on both sides of the origin. On -1, u and v are not written.
int gridStepVectors(const double plane[3], const double world[3], double a, double b, double u[3], double v[3]) {
  if (std::fabs(plane[2]) > kInPlane) return -1;
  double normal[3], across[3];
  vwWPVect(2, normal);
  vectCross(world, normal, across);
  for (int k = 0; k < 3; ++k) {
    u[k] = world[k] * a;
    v[k] = across[k] * b;
  }
  return 0;
}

// Finds the span of s for which o + s·a + t·b can reach the clip. The mapping is linear, so the
// extremes lie at corners. With a and b imaged as (10,0) and (0,10), o at (0,0) and a clip 100
// wide from 0, s runs from 0 to 10.
int gridParamRange(const GxClip& clip, const double o[3], const double a[3], const double b[3], double* lo,
                   double* hi) {
  const double* m = vwGetCurOut();
  if (!m) return -1;
  double da[2], db[2], dO[2];
  deviceVector(m, a, da);
  deviceVector(m, b, db);
  devicePoint(m, o, dO);
  const double det = cross2(da, db);
  // The two directions coincide on screen, as when the plane is seen edge-on, and the corners
  // cannot be solved for.
  if (det == 0) return -1;
  const GxRect& r = clip.rect;
  const double corners[4][2] = {{double(r.left), double(r.top)},
                                {double(r.right), double(r.top)},
                                {double(r.left), double(r.bottom)},
                                {double(r.right), double(r.bottom)}};
  double least = 0, greatest = 0;
  for (int i = 0; i < 4; ++i) {
    // corner = o + s·a + t·b, solved for s.
    const double d[2] = {corners[i][0] - dO[0], corners[i][1] - dO[1]};
    const double s = cross2(d, db) / det;
    least = i == 0 ? s : std::min(least, s);
    greatest = i == 0 ? s : std::max(greatest, s);
  }
  const double size = std::max(r.right - r.left, r.bottom - r.top);
  // Refuses a grid too dense for the clip's longer side. The negated form also rejects NaN, for
  // which a plain greater-than test would be false.
  if (!(greatest - least <= kGridDensest * size)) return -1;
  *lo = least;
  *hi = greatest;
  return 0;
}

void gridDrawFamily(const GxClip& clip, const double origin[3], const double u[3], const double v[3]) {
  double tLo, tHi, sLo, sHi;
  // The same solver is called with the directions swapped: t numbers the lines, s gives where each
  // one starts and ends. If either span fails, the family is not drawn.
  if (gridParamRange(clip, origin, v, u, &tLo, &tHi) || gridParamRange(clip, origin, u, v, &sLo, &sHi)) return;
  // Rounds inwards to whole line numbers: a span of -2.3 to 4.7 draws lines -2 to 4. The counter
  // is 32 bits wide so that stepping past 32767 ends the loop instead of wrapping.
  const int32_t first = round16(tLo, true), last = round16(tHi, false);
  for (int32_t t = first; t <= last; ++t) {
    double p[3];
    pointAt(origin, t, v, sLo, u, p);
    gridPen.moveTo(p);
    pointAt(origin, t, v, sHi, u, p);
    gridPen.lineTo(p);
  }
}

void gridDrawFamilies(View* view, double along, double across) {
  GxClip clip;
  vwGetViewClip(view, true, &clip);
  double origin[3];
  vwWPVect(3, origin);
  double plane[3], world[3], u[3], v[3];
  for (int32_t i = 0; gridAlignSeams.getAlignLine(i, plane, world) == 0; ++i) {
    // A direction that leaves the work plane is skipped, and the loop goes on to the next.
    if (gridStepVectors(plane, world, along, across, u, v) == 0) gridDrawFamily(clip, origin, u, v);
  }
}

void gridDraw(View* view, const uint8_t* slice, int32_t mode) {
  if (!isPlaced(view) || !slice) return;
  // Mode 1 draws nothing itself; it invalidates the view, and the grid returns with the view's
  // next draw event.
  if (mode == 1) {
    refreshView(view);
    return;
  }
  const GridRec g = gridLoad(slice);
  // Pushed first because the clip spans and the origin mark are computed from the current view's
  // output transform. The two pops below undo the pushes in reverse order.
  vwPushView(view);
  gxPushState();
  gxColor(kGridColour);
  if (mode == 0) gridAlignSeams.refresh();
  gxMode(mode);
  gxPenWidth(0);
  selectFont(kMajorFont);
  gridDrawFamilies(view, g.spacing, g.spacing);
  // With 1 tick the subdivisions would fall exactly on the lines already drawn. Spacing 10 with 5
  // ticks gives a second pass at 2.
  if (g.ticks > 1) {
    selectFont(kMinorFont);
    const double minor = double(g.spacing) / g.ticks;
    gridDrawFamilies(view, minor, minor);
  }
  drawOrigin();
  gxPopState();
  vwPopView();
}

// Null when the view is null, has no sheet, or its sheet has no document or drawing record;
// gridDraw accepts that null.
uint8_t* gridOfView(View* view) {
  Doc* doc = isPlaced(view) ? view->sheet->doc : nullptr;
  DocData* dd = doc ? docDataOf(doc) : nullptr;
  return dd ? dd->grid : nullptr;
}

void gridRefreshDoc(Doc* doc) {
  if (!doc) return;
  for (Sheet* s = doc->sheets; s; s = s->next)
    for (View* v = s->views; v; v = v->next)
      if (v->flags & kViewGrid) refreshView(v);
}

// Switching on draws the lines at once over what is there; switching off needs a repaint of the
// view to remove them.
void gridToggle(View* view, const uint8_t* slice) {
  if (!view) return;
  view->flags ^= kViewGrid;
  if (view->flags & kViewGrid) gridDraw(view, slice, 0);
  else refreshView(view);
}

void gridToggleView(View* view) { gridToggle(view, gridOfView(view)); }

void gridTxUpdate(View* view) {
  if (view && view == vwActiveView()) runTxUpdate();
}

// With origin (0,0), u imaged as (10,0), v as (0,10) and the point (23,38), t is 3.8 and rounds to
// 4, and s is 2.3. The line made runs from (13,40) to (33,40) on screen: one step of u either side
// of the foot. Null when the directions are parallel on screen.
GObj* gridNearLine(const double device[2], const double origin[3], const double u[3], const double v[3]) {
  const double* m = vwGetCurOut();
  if (!m) return nullptr;
  double du[2], dv[2], dO[2];
  deviceVector(m, u, du);
  deviceVector(m, v, dv);
  devicePoint(m, origin, dO);
  const double det = cross2(dv, du);
  const double uu = du[0] * du[0] + du[1] * du[1];
  if (det == 0 || uu == 0) return nullptr;
  // device = o + t·v + s·u: the nearest line's t, then the foot's s on it.
  const double d[2] = {device[0] - dO[0], device[1] - dO[1]};
  const double t = std::round(cross2(d, du) / det);
  const double r[2] = {d[0] - t * dv[0], d[1] - t * dv[1]};
  const double s = (r[0] * du[0] + r[1] * du[1]) / uu;
  double p0[3], p1[3];
  pointAt(origin, t, v, s - 1, u, p0);
  pointAt(origin, t, v, s + 1, u, p1);
  return lineMake(p0, p1);
}

Group* gridMakeLines(const double device[2]) {
  View* view = vwGetCurView();
  if (!current || !view || !(view->flags & kViewGrid)) return nullptr;
  const GridRec g = gridLoad(current);
  // Subdivisions count as grid lines here, so the nearest line is sought at the finest step drawn.
  const double step = g.ticks > 1 ? double(g.spacing) / g.ticks : double(g.spacing);
  double origin[3];
  vwWPVect(3, origin);
  // The early returns come before this, and the loop leaves an iteration with continue, so
  // grpBegin is matched by the grpEnd below.
  grpBegin();
  double plane[3], world[3], u[3], v[3];
  for (int32_t i = 0; gridAlignSeams.getAlignLine(i, plane, world) == 0; ++i) {
    if (gridStepVectors(plane, world, step, step, u, v) != 0) continue;
    // The group holds the new line's only reference.
    if (GObj* line = gridNearLine(device, origin, u, v)) grpAdd(line);
  }
  return grpEnd();
}

void gridViewEvent(int32_t code, void* arg) {
  auto* view = static_cast<View*>(arg);
  switch (code & static_cast<int32_t>(kEvVerbMask)) {
    case 4:
    case 11:
      runTxUpdate();
      break;
    case 6:
      // On verb 6 the grid is drawn over a view that has it switched on, but not while printing.
      if (view && (view->flags & kViewGrid) && vwIsPrinting() == 0) {
        gxNormal();
        gridDraw(view, gridOfView(view), 0);
      }
      break;
    default: break;
  }
}

void gridPlaneEvent(int32_t code, void* arg) {
  const int32_t op = code & static_cast<int32_t>(kEvVerbMask);
  auto* plane = static_cast<WPlane*>(arg);
  // Each link down to the document is tested before the loops follow it.
  if ((op != 4 && op != 11) || !plane || !plane->model || !plane->model->doc) return;
  for (Sheet* s = plane->model->doc->sheets; s; s = s->next)
    for (View* v = s->views; v; v = v->next)
      if (v->model == plane->model && (v->flags & kViewGrid)) refreshView(v);
}
