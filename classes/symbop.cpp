// The symbol built-ins: defining, listing and testing masters, their ids,
// and the preview of a master in a dialog rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "classes/contain.h"
#include "classes/instanc.h"
#include "classes/ptmark.h"
#include "classes/symb.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/group.h"
#include "ui/uiutil.h"
#include "view/docdata.h"
#include "view/vwdraw.h"

namespace {

constexpr int32_t kBaseMarker = 13;
constexpr int32_t kConstructionFont = 1;

// Construction objects are left out of previews, except placed symbols.
bool previewed(const GObj* o) { return (o->style & 0x1f) != kConstructionFont || instOf(const_cast<GObj*>(o)); }

int aDefSymbol(void* group, FeText name) {
  SymbolMaster* slot = symbFind(name.text, name.length, 0);
  feProcRun(feproc::kSymbolsUpdateNameArray);
  return symbDefine(static_cast<Group*>(group), name.text, name.length, nullptr, &slot);
}

int aSymbolList() {
  DocData* dd = docDataCur();
  if (!dd) return 0;
  for (auto* m = static_cast<SymbolMaster*>(dd->symbols); m; m = m->next)
    feStrPush(m->name ? m->name : "", m->name ? static_cast<int32_t>(std::strlen(m->name)) : 0);
  return 0;
}

int aSymbolPeek(FeText name, void** out) {
  SymbolMaster* m = symbFind(name.text, name.length, 0);
  *out = m ? m->contents : nullptr;
  return m ? 0 : -1;
}

int aTestSymbol(FeText name, int32_t* out) {
  *out = symbFind(name.text, name.length, 0) != nullptr;
  return 0;
}

int aSymbolTest(FeText name, int32_t* out) {
  SymbolMaster* m = symbFind(name.text, name.length, 0);
  if (m) feLongPush(m->id);
  *out = m != nullptr;
  return 0;
}

int aSymbolSetId(FeText name, int32_t id) {
  if (SymbolMaster* m = symbFind(name.text, name.length, 0)) m->id = id;
  return 0;
}

// The preview: the contents fitted into the rectangle (in pixels, inset by
// one), their box's centre on its centre; tracking moves the world point
// under `where` to the centre and multiplies the scale. An axis without
// extent does not limit the scale; without any, only the base point shows.
int preview(const FeArgSlot* box, FeText name, double scale, const int32_t* where) {
  SymbolMaster* m = symbFind(name.text, name.length, 0);
  if (!m) return -1;
  int32_t r[4] = {box[0].i, box[1].i, box[2].i, box[3].i};
  uiDlgToPixels(r);
  const GxRect rect{r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1};
  // The last pixel row and column are the rectangle's too: contents on the
  // box's far edges must land inside it, not on the clip's open side.
  const double w = rect.right - rect.left - 1, h = rect.bottom - rect.top - 1;
  ContainBox u;
  grpForEach(m->contents, [&u](GObj* o) {
    if (previewed(o)) u.add(o);
    return 0;
  });
  double world[6];
  const bool any = u.get(world);
  double rx = 1, ry = 1, mean = 1;
  gxGetResolution(&rx, &ry, &mean);
  const double aspect = rx != 0 && ry != 0 ? std::fabs(ry / rx) : 1.0;
  double k = 0;
  bool fitted = false;
  if (any) {
    const double ex = world[3] - world[0], ey = world[4] - world[1];
    for (double fit : {ex > 0 ? w / ex : -1.0, ey > 0 ? h / ey / aspect : -1.0})
      if (fit > 0 && (!fitted || fit < k)) {
        k = fit;
        fitted = true;
      }
  }
  double centre[2] = {m->base[0], m->base[1]};
  if (fitted) {
    centre[0] = (world[0] + world[3]) / 2;
    centre[1] = (world[1] + world[4]) / 2;
  } else {
    k = 1;
  }
  const double cx = rect.left + w / 2, cy = rect.top + h / 2;
  if (where && fitted) {
    centre[0] += (where[0] - cx) / k;
    centre[1] -= (where[1] - cy) / (k * aspect);
    k *= scale;
  }
  const double kx = k, ky = k * aspect;
  const double matrix[16] = {kx, 0, 0, cx - kx * centre[0], 0, -ky, 0, cy + ky * centre[1],
                             0,  0, 1, 0,                   0, 0,   0, 1};
  ctmPush();
  ctmSet(matrix, 0);
  gxRect(6, &rect);
  gxClipPush();
  gxSetClip(&rect);
  if (fitted) {
    vwSetPreviewFlag(1);
    grpForEach(m->contents, [](GObj* o) {
      if (previewed(o)) objDraw(o);
      return 0;
    });
    vwSetPreviewFlag(0);
  }
  gxNormal();
  ptDraw(m->base, kBaseMarker);
  gxClipPop();
  ctmPop();
  return 0;
}

int aSymbolDraw(int32_t, const FeArgSlot* box, FeText name, double scale, int32_t, int32_t) {
  return preview(box, name, scale, nullptr);
}

int aSymbolTrack(int32_t, const FeArgSlot* box, FeText name, double scale, const FeArgSlot* where, int32_t) {
  const int32_t w[2] = {where[0].i, where[1].i};
  return preview(box, name, scale, w);
}

}  // namespace

void symbOpsInit() {
  feInstallOpDS<aDefSymbol>("aDefSymbol", "Q[group]S#/group name # -/");
  feInstallOpDS<aSymbolList>("aSymbolList", "!");
  feInstallOpDS<aSymbolPeek>("aSymbolPeek", "S#Q/name # group/");
  feInstallOpDS<aSymbolDraw>("aSymbolDraw", "I<0>A{iiii}SR<1>I<0>I<1>#/screenbox name # -/");
  feInstallOpDS<aSymbolTrack>("aSymbolTrack", "I<1>A{iiii}SRA{II}I<1>#/screenbox name scale where # -/");
  feInstallOpDS<aTestSymbol>("aTestSymbol", "!S#B/name # bool/");
  feInstallOpDS<aSymbolTest>("aSymbolTest", "!S#B/name # bool/");
  feInstallOpDS<aSymbolSetId>("aSymbolSetId", "!SI");
}
