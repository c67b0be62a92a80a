// The crosshatch built-ins: "aHatch", "aHatchChangeStyle", "aHatchGetStyle",
// "aHatchPicDraw" and "aDefHatch".
#include <cmath>

#include "base/message.h"
#include "classes/classesc.h"
#include "classes/fill.h"
#include "classes/hatch.h"
#include "classes/hatchpat.h"
#include "fe/api.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/group.h"
#include "view/vwdraw.h"
#include "view/vwsheet.h"

namespace {

void pushGroup(Group* g) {
  FeObj v{};
  v.flags = static_cast<uint16_t>(FeType::Instance);
  v.inst = g;
  fePushOpStack(&v);
}

bool isHatchStyle(const void* s) { return styleIs(s) && static_cast<const Style*>(s)->kind == kStyleHatch; }

bool isGroup(const void* rec) { return rec && static_cast<const ObjHeader*>(rec)->cls == grpClass(); }

// Every hatch of the group, or the object itself when a single object is
// given: read as a group, it would be walked as one.
template <class F>
void forEachHatch(const void* q, F&& fn) {
  if (!isGroup(q)) {
    if (HatchObj* h = q ? hatchOf(static_cast<GObj*>(const_cast<void*>(q))) : nullptr) fn(h);
    return;
  }
  grpForEach(static_cast<const Group*>(q), [&](GObj* m) {
    if (HatchObj* h = hatchOf(m)) fn(h);
    return 0;
  });
}

// A family count of 0 or a null list array gives false, and so do lists that are all empty. aHatch
// uses this to tell a usable hatch from one whose lines all missed the boundary.
bool anyLines(const HatchObj* h) {
  for (int32_t i = 0; i < h->familyCount && h->lines; ++i)
    if (!h->lines[i].empty()) return true;
  return false;
}

// Remembered first, so that Undo gives the hatch its old style back.
void restyle(HatchObj* h, Style* style) {
  objUpdate(&h->g, 1);
  if (hatchSetStyle(h, style)) uError(0, "wHatch spacing too small", nullptr);
}

// Called once per pattern with rows, so the name and then its style stay on the stack for each: a
// file of two such patterns leaves four entries.
void pushPattern(const char* name, int32_t length, Style* style, void*) {
  feStrPush(name, length);
  feFobPush(style);
}

}  // namespace

// The group is pushed by hand because it exists only on success, while made tells the program
// whether to expect it. Every other way out frees the new group or returns before there is one.
int aHatch(void* group, void* style, int32_t* made) {
  *made = 0;
  if (!isHatchStyle(style)) return FE_TYPECHECK;
  auto* g = static_cast<Group*>(group);
  Group* made1 = nullptr;
  hatchMakeGrp(g, static_cast<Style*>(style), &made1);
  HatchObj* h = made1 ? hatchOf(getObj(made1, 0)) : nullptr;
  if (!h) {
    grpFree(made1);
    return 1;
  }
  // Tested before any line is generated. With a boundary diagonal of 100 the limit is 0.02, so a
  // spacing of 0.01 at scale 1 is refused here instead of producing thousands of lines.
  if (hatchSpacingBad(h)) {
    uError(0, "wHatch spacing too small", nullptr);
  } else if (!grpIsClosed(g)) {
    uError(0, "wObjects are not closed", nullptr);
  } else {
    // The result is not tested: a family that stopped does not spoil the hatch as long as some
    // family has a line, which anyLines decides.
    hatchChange(&h->g);
    if (anyLines(h)) {
      pushGroup(made1);
      *made = 1;
      return 0;
    }
  }
  grpFree(made1);
  return 1;
}

int aHatchChangeStyle(void* group, void* style) {
  if (!isHatchStyle(style)) return FE_TYPECHECK;
  auto* st = static_cast<Style*>(style);
  // Tells fillTakeOthers where a hatch keeps its boundary group, and gives null for members that
  // are not hatches.
  auto slotOf = [](GObj* m) -> Group** {
    HatchObj* h = hatchOf(m);
    return h ? &h->boundary : nullptr;
  };
  if (GObj* only = isGroup(group) ? fillTakeOthers(static_cast<const Group*>(group), slotOf) : nullptr) {
    restyle(hatchOf(only), st);
    return 0;
  }
  forEachHatch(group, [st](HatchObj* h) { restyle(h, st); });
  return 0;
}

int aHatchGetStyle(void* group, void** out) {
  *out = nullptr;
  bool found = false;
  forEachHatch(group, [&](HatchObj* h) {
    // The flag, not *out, marks the first hatch, so a null style there is not replaced by a later
    // one. No reference is added for the caller.
    if (!found) *out = h->style;
    found = true;
  });
  return 0;
}

int aHatchPicDraw(void* style, const FeArgSlot* rect) {
  if (!isHatchStyle(style)) return FE_TYPECHECK;
  const GxRect box{rect[0].i, rect[1].i, rect[2].i, rect[3].i};
  double res[3] = {1, 1, 1};
  vwGetScreenRes(res);
  // Device y grows downwards: the y resolution is negative.
  if (!(std::isfinite(res[0]) && std::isfinite(res[1]) && res[0] != 0 && res[1] != 0)) return -1;
  // Half sizes in document units. A box 100 wide and 50 high at resolutions 2 and -2 gives hw 25
  // and hh -12.5; the matrix below maps them back onto the box edges, as -12.5 times -2 is 25
  // pixels below the centre.
  const double hw = (box.right - box.left) / (2 * res[0]), hh = (box.bottom - box.top) / (2 * res[1]);
  // The first corner is repeated at the end so that the four lines close the outline.
  const double corners[5][3] = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}, {-hw, -hh, 0}};
  grpBegin();
  for (int i = 0; i < 4; ++i) grpAdd(lineMake(corners[i], corners[i + 1]));
  Group* boundary = grpEnd();
  Group* made = nullptr;
  hatchMakeGrp(boundary, static_cast<Style*>(style), &made);
  GObj* hatch = made ? getObj(made, 0) : nullptr;
  if (!hatchOf(hatch)) {
    grpFree(made);
    grpFree(boundary);
    return -1;
  }
  // Must be on before objChanged, which brings the lines, and off again before returning, since
  // the setting outlives this call.
  hatchPicturePreview(true);
  objChanged(hatch, 0);
  // Document units to pixels, the origin at the centre.
  const double m[16] = {res[0], 0, 0, (box.left + box.right) / 2.0, 0, res[1], 0, (box.top + box.bottom) / 2.0,
                        0,      0, 1, 0,                            0, 0,       0, 1};
  ctmPush();
  ctmSet(m, 0);
  gxClipPush();
  gxSetClip(&box);
  gxRect(6, &box);
  objDraw(hatch);
  gxClipPop();
  ctmPop();
  hatchPicturePreview(false);
  // Both groups are freed, because the hatch holds copies of the boundary lines and not the lines
  // themselves.
  grpFree(made);
  grpFree(boundary);
  return 0;
}

int aDefHatch(FeText path) { return hatchPatRead(path.text, path.length, pushPattern, nullptr); }
