// A Custom-edition world for the shaded view: the drawing classes with
// splines, NURBS surfaces, volumes and lights, the edition seams filled by
// customInit, a colour table, and a sheet whose draft view is shaded, drawn
// headless through Mesa into the window's store.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "classes/light.h"
#include "custom/custom.h"
#include "custom/glclass.h"
#include "custom/glview.h"
#include "model/ctab.h"
#include "model/ctabc.h"
#include "model/edition.h"
#include "view/vwmodel.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "platform/testing.h"
#include "freeform/splclass.h"
#include "tests/freeform/nurbsurf_testing.h"
#include "tests/platform/golden_store.h"

namespace shaded_testing {

inline constexpr int kW = 200, kH = 150;
// What GL drawings may differ by between drivers.
inline constexpr platform::GoldenTolerance kGlTolerance{16, kW * kH / 100};

// Colour id of the tests' own entry, and its colour.
inline constexpr uint8_t kOrange = 64;
inline constexpr uint16_t kOrangeRgb[3] = {65535, 32768, 0};

inline void paintWhite(HWND w) {
  HDC dc = GetDC(w);
  RECT all{0, 0, kW, kH};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  ReleaseDC(w, dc);
}
// Stored in the model, whose index holds the only reference.
inline GObj* store(Model* m, GObj* obj, uint8_t colour = kOrange) {
  obj->color = colour;
  objChanged(obj, 0);
  sieveInsert(m->sieve, obj);
  return obj;
}
inline GObj* light(int type, const double origin[3], const double direction[3], double intensity = 1) {
  GObj* o = lightMakeDefault();
  LightObj* l = lightOf(o);
  l->type = static_cast<uint8_t>(type);
  l->intensity = intensity;
  l->color[0] = l->color[1] = l->color[2] = 1;
  lightAim(l->frame, direction);
  for (int k = 0; k < 3; ++k) l->frame[4 * k + 3] = origin[k];
  return o;
}
// The client pixels, 0xRRGGBB.
inline uint32_t pixel(HWND w, int x, int y) {
  const platform::gdi::Surface* s = platform::gdi::windowStore(w);
  return s ? s->row(y)[x] & 0xFFFFFF : 0;
}
inline int countNot(HWND w, uint32_t colour) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) n += pixel(w, x, y) != colour;
  return n;
}


class Shaded : public nurbsurf_testing::SurfaceWorld {
 protected:
  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    SurfaceWorld::SetUp();
    ASSERT_EQ(feExecute("/aLightsUpdateNameArray { } def"), 0);
    lightClassInit();
    colours = ctabNew();
    ctabSetCur(colours);
    ColorEntry* e = ctabEntry(colours, kOrange, false);
    ASSERT_NE(e, nullptr);
    e->flags |= kColorDefined;
    for (int k = 0; k < 3; ++k) e->rgb[k] = kOrangeRgb[k];
    ctabRebuild(colours);
    viewSeams.vwModelSieve = vwModelSieve;
    customInit();
  }
  void TearDown() override {
    customClose();
    wglMakeCurrent(HDC{}, HGLRC{});
    platform::testing::failGlContexts(false);
    lightExit();
    ctabClose();
    SurfaceWorld::TearDown();
    ctabRelease(colours);
  }

  // A model shown by a sheet of kW x kH whose draft view is shaded.
  Sheet* shadedSheet(Model** model) {
    *model = this->model();
    Sheet* s = sheet(*model, kW, kH);
    s->draftView->renderMode = kViewRenderShaded;
    vwSetCurView(s->draftView);
    vwViewUpdateXforms(s->draftView);
    paintWhite(s->window);
    return s;
  }
  ColorTable* colours = nullptr;
};

}  // namespace shaded_testing
