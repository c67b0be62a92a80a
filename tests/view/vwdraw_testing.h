// A document for the object-drawing tests: class "tdraw", whose segments
// count the messages they get and draw themselves through fMoveTo and
// fLineTo; a layer table of the tests' own; models, sheets with headless
// windows and views made on request.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/lnfont.h"
#include "model/sieve.h"
#include "model/tbl.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "platform/win/user.h"
#include "tests/gx/gx_testing.h"
#include "view/doc.h"
#include "gx/gxcore.h"
#include "view/vwdraw.h"
#include "view/vwview.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "tests/view/vwdraw_world.h"

namespace vwdraw_testing {

struct TSeg {
  GObj g;
  double p0[3];
  double p1[3];
  int32_t font;  // 0 solid
};

struct Drawn {
  TSeg* obj;
  int32_t viewNo;
};

struct Counts {
  std::map<int32_t, int> msgs;  // 302, 320, 413
  std::vector<Drawn> drawn;
  int frees = 0;
  std::function<void(TSeg*)> onDraw;
};
inline Counts counts;
inline uint16_t tdrawCls;
inline std::string logged;

inline int32_t tdrawMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  auto* t = static_cast<TSeg*>(rec);
  switch (msg) {
    case objmFree:
      ++counts.frees;
      delete t;
      return 0;
    case objmDraw:
      ++counts.msgs[msg];
      counts.drawn.push_back({t, vwGetCurViewNo()});
      gxColor(t->g.color);
      linefontSelect(t->font);
      fMoveTo(t->p0);
      fLineTo(t->p1);
      if (counts.onDraw) counts.onDraw(t);
      return 0;
    case objmChanged:
    case objmDrawGL: ++counts.msgs[msg]; return 0;
    case objmEnvelope: {
      auto* box = reinterpret_cast<double*>(a);
      vectCopy3(t->p0, box);
      vectCopy3(t->p1, box + 3);
      vectOrder(3, box, box + 3);
      return 0;
    }
    default: return 0;
  }
}

// A segment with no reference yet.
inline TSeg* segment(double x0, double y0, double x1, double y1) {
  auto* t = new TSeg{};
  t->g.head.cls = tdrawCls;
  vectSet3(t->p0, x0, y0, 0);
  vectSet3(t->p1, x1, y1, 0);
  double lo[3], hi[3];
  vectCopy3(t->p0, lo);
  vectCopy3(t->p1, hi);
  vectOrder(3, lo, hi);
  cboxMake(lo, hi, t->g.box);
  return t;
}

// The reviewed scene: solid and dashed segments in four colours, in world
// units of 0.1 inch, and the transform that puts them into a 160 x 120 store
// (10 pixels a unit, y upwards from the bottom-left corner at (10, 110)).
inline constexpr int kSceneW = 160, kSceneH = 120;
inline constexpr double kSceneXform[16] = {10, 0, 0, 10, 0, -10, 0, 110, 0, 0, 1, 0, 0, 0, 0, 1};
inline constexpr int32_t kSceneDashed = 4;
inline std::vector<TSeg*> sceneSegments() {
  struct Row {
    double x0, y0, x1, y1;
    uint8_t color;
    int32_t font;
  } rows[] = {
      {0, 0, 14, 0, 0, 0},          {0, 0, 0, 10, 0, 0},         {0, 0, 14, 10, 1, 0},
      {1, 9, 13, 9, 1, kSceneDashed}, {1, 8, 13, 2, 2, kSceneDashed}, {2, 1, 6, 7.5, 4, kSceneDashed},
      {7.25, 3.5, 7.25, 8.5, 3, 0}, {-5, 5, 30, 5.5, 2, 0},
  };
  std::vector<TSeg*> out;
  for (const Row& r : rows) {
    TSeg* t = segment(r.x0, r.y0, r.x1, r.y1);
    t->g.color = r.color;
    t->font = r.font;
    out.push_back(t);
  }
  return out;
}
// Line fonts 0 to 3 and the scene's dashed font 4, drawn by the device layer.
inline void sceneLineFonts() {
  linefontTableInit();
  const double dashes[] = {0.6, 0.3, 0.15, 0.3};
  EXPECT_EQ(linefontDefine(0, "Dashed", 6, 4, dashes), 0);
  EXPECT_EQ(linefontNameToNum("Dashed", 6), kSceneDashed);
  lnfontReset();
  lnfontViewSeams.gxMoveTo = [](int32_t x, int32_t y) { gxMoveTo(POINT{x, y}); };
  lnfontViewSeams.gxLineTo = [](int32_t x, int32_t y) { gxLineTo(POINT{x, y}); };
  lnfontViewSeams.gxLineStyle = gxLineStyle;
  lnfontViewSeams.deviceLimit = [] { return gxCore.limitK; };
}

inline NamedTbl*& layers() {
  static NamedTbl* table = nullptr;
  return table;
}

inline HWND makeWindow(int w, int h) {
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "vwDrawTestWindow";
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "vwDrawTestWindow", "draw", WS_POPUP | WS_VISIBLE, 0, 0, w, h, HWND{}, HMENU{},
                         HINSTANCE{}, nullptr);
}

// The modules object drawing needs, a document and what the tests make in it.
struct DrawWorld {
  void start() {
    counts = Counts{};
    logged.clear();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    doc = vwdraw_world::drawModulesStart();
    ASSERT_NE(doc, nullptr);
    tdrawCls = objClassDefD("tdraw", 0, tdrawMethod);
    layers() = layerTblNew(0);
    layerSeams.curDoc = [](LayerDocRef* ref) {
      static uint8_t work = 0;
      ref->table = reinterpret_cast<void**>(&layers());
      ref->workLayer = &work;
      return true;
    };
  }
  void stop() {
    vwdraw_world::drawModulesStop();
    for (HWND w : windows) DestroyWindow(w);
    layerTblFree(layers());
    layers() = nullptr;
    layerSeamsReset();
    layerSetClump(false);
    linefontClose();
    lnfontReset();
    lnfontViewSeamsReset();
    vwSnapFeedbackSeamsReset();
    logSeamsReset();
  }

  Model* model() {
    Model* m = nullptr;
    vwNewModel(&m);
    vwModelStore(m, doc);
    return m;
  }
  // A sheet showing the model in its draft view, in a window of w x h (none
  // for 0).
  Sheet* sheet(Model* m, int w = 200, int h = 150) {
    HWND hwnd{};
    if (w > 0) windows.push_back(hwnd = makeWindow(w, h));
    return vwNewSheet(doc, m, hwnd);
  }
  View* view(Sheet* s, Model* m) { return vwGetNewView2(m, s, nullptr, false); }
  // A stored segment of the model; the model's index holds the reference.
  TSeg* stored(Model* m, double x0, double y0, double x1, double y1, uint8_t layer = 0) {
    TSeg* t = segment(x0, y0, x1, y1);
    t->g.layer = layer;
    sieveInsert(m->sieve, &t->g);
    return t;
  }
  int32_t layer(const char* name, bool hidden = false) {
    const auto length = static_cast<int32_t>(std::strlen(name));
    int32_t n = -1;
    EXPECT_EQ(tblAdd(layers(), name, length), 0);
    EXPECT_EQ(tblName2Num(layers(), name, length, 0, &n), 0);
    if (hidden) layerEntry(layers(), n)->attrs |= kLayerHidden;
    return n;
  }

  Doc* doc = nullptr;
  std::vector<HWND> windows;
};

class DrawDoc : public ::testing::Test, public DrawWorld {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { stop(); }
  gxtest::GxLayer gx;
};

}  // namespace vwdraw_testing
