// A model of lines and circles shown in a sheet window, with the tracking
// module and the snap assistant connected: what the snapping benchmark and
// fuzz target share. Nothing here asserts.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/line.h"
#include "fe/api.h"
#include "gx/gx.h"
#include "model/gobj.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "platform/win/user.h"
#include "tests/classes/classes_start.h"
#include "tests/view/vwdraw_world.h"
#include "tools/ietrack.h"
#include "tools/snap.h"
#include "tools/track.h"
#include "tools/tracksnap.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/wplane.h"

namespace snap_world {

inline NamedTbl*& layerTable() {
  static NamedTbl* table = nullptr;
  return table;
}

struct World {
  // A sheet window of w x h pixels showing an empty model; false in ok when
  // something did not start.
  World(int w, int h) {
    setenv("PLATFORM_BACKEND", "headless", 1);
    doc = vwdraw_world::drawModulesStart();
    if (!doc) return;
    layerTable() = layerTblNew(0);
    layerSeams.curDoc = [](LayerDocRef* ref) {
      static uint8_t work = 0;
      ref->table = reinterpret_cast<void**>(&layerTable());
      ref->workLayer = &work;
      return true;
    };
    if (!classes_start::start()) return;
    feApiSeams.wpXVect = [](int32_t, const double in[3], double out[3]) { vectCopy3(in, out); };
    // What the interface's scripts give the classes and the tools.
    if (feExecute("/aArrowPt 0 def /aArrowHeight 0 def /aArrowWidth 0 def /aUpdate { } def /aOnState { pop } def "
                  "/aFeedbackSetup { pop pop } def /aFeedBoxShow { } def") != 0)
      return;
    ieInit();
    trackInit();
    snapConnect();
    vwNewModel(&model);
    vwModelStore(model, doc);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "snapWorldWindow";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "snapWorldWindow", "snap", WS_POPUP | WS_VISIBLE, 0, 0, w, h, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
    if (!window) return;
    sheet = vwNewSheet(doc, model, window);
    vwSetCurSheet(sheet);
    gxSetWindow(window);
    ok = vwGetCurView() != nullptr;
  }
  ~World() {
    ieClear();
    ieClose();
    trackClose();
    trackSnapSeamsReset();
    classes_start::stop();
    vwdraw_world::drawModulesStop();
    if (window) DestroyWindow(window);
    layerTblFree(layerTable());
    layerTable() = nullptr;
    layerSeamsReset();
    vertexTableClose();
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world point under a pixel, on the work plane.
  static void at(double px, double py, double out[3]) {
    const int32_t pixel[2] = {static_cast<int32_t>(px), static_cast<int32_t>(py)};
    vwScreenToWPlane(pixel, out);
  }
  // What the program does after each command: the index re-bins itself
  // once it holds many objects a bin.
  void endCommand() const { sieveAutoResort(model->sieve); }
  void store(GObj* o) const {
    if (o) sieveInsert(model->sieve, o);
  }
  void line(double x0, double y0, double x1, double y1) const {
    double a[3], b[3];
    at(x0, y0, a);
    at(x1, y1, b);
    store(lineMake(a, b));
  }
  // A whole circle about the pixel, r pixels across.
  void circle(double cx, double cy, double r) const {
    double c[3], s[3];
    at(cx, cy, c);
    at(cx + r, cy, s);
    double n[3] = {0, 0, 1};
    auto* a = reinterpret_cast<ArcObj*>(objNew(arcClass()));
    if (!a) return;
    vertexSet(c, &a->centre);
    vertexSet(s, &a->start);
    vertexSet(s, &a->end);
    vertexSet(n, &a->fourth);
    a->flags = kArcFullCircle;
    arcSetNormal(a, n);
    objChanged(&a->g, 0);
    store(&a->g);
  }

  Doc* doc = nullptr;
  Model* model = nullptr;
  Sheet* sheet = nullptr;
  HWND window{};
  bool ok = false;
};

}  // namespace snap_world
