// Arcs in a sheet window on a real X server: an open arc, a dashed circle
// and an arc with arrowheads at both ends stored in the document's model and
// drawn; the server shows exactly what the window store holds.
#include <cmath>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "model/pen.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "tests/classes/sheet_scene.h"

namespace {

using ArcXvfb = sheet_scene::SheetScene;

TEST_F(ArcXvfb, ASheetWindowShowsItsArcsAsTheStoreHoldsThem) {
  openSheet();
  if (HasFatalFailure()) return;
  const double normal[3] = {0, 0, 1};
  auto arc = [&](double x, double y, double r, double a0, double sweep, uint16_t flags) {
    auto* a = reinterpret_cast<ArcObj*>(objNew(arcClass()));
    double c[3] = {x, y, 0}, s[3], e[3];
    vectSet3(s, x + r * std::cos(2 * M_PI * a0), y + r * std::sin(2 * M_PI * a0), 0);
    vectSet3(e, x + r * std::cos(2 * M_PI * (a0 + sweep)), y + r * std::sin(2 * M_PI * (a0 + sweep)), 0);
    vertexSet(c, &a->centre);
    vertexSet(s, &a->start);
    vertexSet(e, &a->end);
    a->flags = flags;
    arcSetNormal(a, normal);
    objChanged(&a->g, 0);
    store(&a->g);
    return a;
  };
  arc(cx - 1.2, cy + 0.4, 0.6, 0.1, 0.6, 0)->g.color = 4;
  ArcObj* circle = arc(cx, cy - 0.3, 0.8, 0, 1, kArcFullCircle);
  circle->g.style = static_cast<uint8_t>(dashed);
  circle->g.color = 1;
  ArcObj* arrows = arc(cx + 1.3, cy + 0.2, 0.7, 0.3, 0.4, 0);
  arrows->style = static_cast<uint16_t>(kArcArrowStart | kArcArrowEnd | lnstyleFind(0, 1.0f, 0.3f, 0.15f, normal));
  expectShown(0xFF0000u);  // the circle's red
  closeSheet();
}

}  // namespace
