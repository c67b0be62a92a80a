/* A plug-in written in C and loaded as the scripts load plug-ins: its entry
   converts a 112 and a 126 entity, orders boundary curves, trims a surface
   by an outer and an inner boundary and reads the surface back, each through
   the program's exports. */
#include <string.h>

#include "classes/classesc.h"
#include "tests/freeform/iges_plugin/kx_iges_plugin.h"

int grpBegin(void);
void grpAdd(GObj* obj);
Group* grpEnd(void);
void objDeRef(void* slot);
void uFree(void* slot);
int objEvalPt(GObj* obj, double t, double* point);
int32_t nurbSurfMake(int32_t orderU, int32_t orderV, int32_t nu, int32_t nv, const double* points,
                     const double* weights, const double* uKnots, const double* vKnots, int32_t iu, int32_t iv,
                     GObj** result);

static KxIgesPluginResult result;

/* The closed polygon through the corners (x is u, y is v) as a group of
   lines; the line from corner `backward` is made running backwards. */
static Group* polygon(const double (*corners)[2], int n, int backward) {
  grpBegin();
  for (int i = 0; i < n; ++i) {
    const double* a = corners[i];
    const double* b = corners[(i + 1) % n];
    double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
    grpAdd(i == backward ? lineMake(p1, p0) : lineMake(p0, p1));
  }
  return grpEnd();
}

static void releaseCurves(GObj** curves, int32_t count) {
  for (int32_t i = 0; i < count; ++i) objDeRef(&curves[i]);
  uFree(&curves);
}

static void kxIgesPluginInit(void) {
  memset(&result, 0, sizeof result);
  /* Two segments of x = s, y = s * s over breakpoints 0, 1, 3. */
  static const double t112[3] = {0, 1, 3};
  static const double c112[24] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0};
  Spline* s = IGES112toTarvinSpline(2, t112, c112);
  if (!s) return;
  result.points112 = s->pointCount;
  result.spans112 = s->spanCount;
  FreeSpline(s);
  /* A clamped quadratic with one interior knot, rational. */
  static const double k126[7] = {2, 2, 2, 3, 4, 4, 4};
  static const double w126[4] = {1, 2, 2, 1};
  static const double p126[12] = {0, 0, 0, 2, 2, 0, 4, 0, 0, 3, 0, 0};
  s = IGES126toTarvinSpline(3, 2, 0, 0, 0, k126, w126, p126, 2, 4);
  if (!s) return;
  result.order126 = s->order;
  result.spans126 = s->spanCount;
  objEvalPt((GObj*)s, 1, result.end126);
  FreeSpline(s);

  static const double triangle[3][2] = {{0.1, 0.1}, {0.3, 0.1}, {0.2, 0.3}};
  result.groups[3] = polygon(triangle, 3, 1);
  GObj** curves = NULL;
  int32_t count = 0;
  result.makeRc = makeObjectTableLine(result.groups[3], &curves, &count);
  result.makeCount = count;
  if (result.makeRc != 0 || count != 3) return;
  GObj* swap = curves[1];
  curves[1] = curves[2];
  curves[2] = swap;
  result.checkRc = checkObjectTableLine(curves, count, 0.001f);
  objEvalPt(curves[1], 0, result.checkedEnds);
  objEvalPt(curves[1], 1, result.checkedEnds + 3);
  releaseCurves(curves, count);

  result.squareRc = igesUnitSquareLoop(&curves, &count);
  result.squareCount = count;
  objEvalPt(curves[0], 0, result.squareStart);
  releaseCurves(curves, count);

  static const double net[12] = {0, 0, 0, 0, 1, 0, 1, 0, 2, 1, 1, 2};
  static const double knots[4] = {0, 0, 1, 1};
  GObj* surface = NULL;
  if (nurbSurfMake(2, 2, 2, 2, net, NULL, knots, knots, 0, 0, &surface) != 0) return;
  grpBegin();
  grpAdd(surface);
  result.groups[0] = grpEnd();
  static const double outer[4][2] = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
  static const double inner[4][2] = {{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}};
  result.groups[1] = polygon(outer, 4, 2);
  result.groups[2] = polygon(inner, 4, -1);
  result.trimRc = igesNurbSurfTrim(result.groups[0], 2, &result.groups[1]);
  result.keepRc = igesNurbSurfKeepRegion(surface, 2);
  result.keepPastRc = igesNurbSurfKeepRegion(surface, 3);
  result.untrimRc = igesNurbSurfUntrim(NULL);
  result.infoRc = getNurbSurfInfo(surface, &result.nu, &result.nv, &result.orderU, &result.orderV);
  double y[4];
  result.dataRc = getNurbSurfData(surface, result.x, y, result.z, result.w, result.uKnots, result.vKnots);
  result.ran = 1;
}

/* The entry the program calls by ordinal 1 when a script loads the file. */
__attribute__((visibility("default"), used)) void (*const Ordinal1)(void) = kxIgesPluginInit;

const KxIgesPluginResult* kxIgesPluginResult(void);
__attribute__((visibility("default"))) const KxIgesPluginResult* kxIgesPluginResult(void) { return &result; }
