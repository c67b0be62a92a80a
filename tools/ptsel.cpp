// Point selection and the eyedropper.
//
// Everything works on screen pixels: objects come from the current model's
// spatial index over the rectangle around the point or box, and control
// points are compared after vwWorldToScreen. Objects and their point indexes
// are gathered first and acted on afterwards, so that no class is asked to
// change its points while it is enumerating them.
#include "tools/ptsel.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/ini.h"
#include "base/message.h"
#include "classes/line.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "gx/dpmouse.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "tools/iehover.h"
#include "tools/nearest.h"
#include "tools/sel.h"
#include "tools/snap.h"
#include "ui/menucmd.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwview.h"

namespace {

// Turns clicks and boxes in screen pixels into selected control points, locked points or whole
// objects, and copies attributes from a source object to others. A plain click tries control
// points first and falls back to objects near the pixel; several candidates can go through a
// scripted menu fed by a temporary list. One static state holds the lock flag, that list and the
// eyedropper source. The lock flag must be set before a mode becomes a select flag, because mode 0
// clears through the group that flag picks. List entries borrow their objects, while the
// eyedropper source is referenced.
struct AmbiguousEntry {
  GObj* obj;
  char* name;
  uint32_t id;
  int32_t wasSelected;
};

struct PtSelState {
  int16_t lock = 0;
  int16_t implicitPts = 1;
  int32_t ambEnabled = 1;
  int32_t ambMax = kAmbiguousDefault;
  AmbiguousEntry entries[kAmbiguousRoom] = {};
  int32_t entryCount = 0;
  int32_t previewed = 0;
  // Zero also stands for "not loaded yet": eyeDropperModeLoad reads the setting only while no bit
  // is set.
  int32_t eyeBits = 0;
  GObj* eyeSource = nullptr;  // a reference while set
  int32_t eyeArmed = 0;
};
PtSelState st;

struct PtRef {
  GObj* obj;
  int32_t index;
};

double dist2(const double screen[3], const double p[2]) {
  const double dx = screen[0] - p[0], dy = screen[1] - p[1];
  return dx * dx + dy * dy;
}

// Rounded to whole pixels and saturated, so far points cannot overflow.
int32_t pix(double v) {
  // fmin and fmax ignore a NaN operand, so without this test a NaN would come out as 2147483647.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::fmax(-2147483647.0, std::fmin(2147483647.0, v)));
}

// Floor and ceil widen the rectangle outward so that it covers the whole circle: x 10.5 with
// radius 3 gives 7 to 14.
RECT aroundPoint(const double p[2], double r) {
  return RECT{pix(std::floor(p[0] - r)), pix(std::floor(p[1] - r)), pix(std::ceil(p[0] + r)),
              pix(std::ceil(p[1] + r))};
}

// Callers that want only objects with a certain flag pass that flag as both mask and value. The
// pointers are borrowed, and without a current model the list is empty.
std::vector<GObj*> objectsIn(const RECT& rect, uint16_t mask = 0, uint16_t value = 0) {
  std::vector<GObj*> out;
  Sieve* s = sieveCurrent();
  if (!s) return out;
  sieveEnum(
      s,
      [](GObj* obj, void* data) {
        static_cast<std::vector<GObj*>*>(data)->push_back(obj);
        return 0;
      },
      &out, 0, &rect, mask, value);
  return out;
}

// The screen positions of an object's control points (only the selected ones
// with selectedOnly).
std::vector<std::array<double, 3>> screenPoints(GObj* obj, bool selectedOnly) {
  std::vector<std::array<double, 3>> pts;
  const ObjEnumFn fn = [](void* item, void* data) {
    std::array<double, 3> q{};
    vwWorldToScreen(static_cast<const double*>(item), q.data());
    static_cast<std::vector<std::array<double, 3>>*>(data)->push_back(q);
    return 0;
  };
  // With all points enumerated, the position in the vector serves as the point index sent back to
  // the object. With only the selected ones it does not, so those lists are good for distance
  // tests alone.
  selectedOnly ? objPtEnumSel(obj, fn, &pts, 0) : objEnumPts(obj, fn, &pts, 0);
  return pts;
}

bool hidden(const GObj* obj) { return obj->flags & (kGobjHidden | kGobjMasked); }
bool ofCurrentModel(const GObj* obj) { return obj->sieve == sieveCurrent(); }
// A viewNo of 0 ties the object to no view; any other number must match the current view.
bool visibleHere(const GObj* obj) {
  return !hidden(obj) && !(obj->viewNo && obj->viewNo != vwGetCurViewNo());
}

void orderBox(const double in[4], double out[4]) {
  out[0] = std::fmin(in[0], in[2]);
  out[1] = std::fmin(in[1], in[3]);
  out[2] = std::fmax(in[0], in[2]);
  out[3] = std::fmax(in[1], in[3]);
}
// Both sides must be under the limit: a box of 3 by 3 pixels is a click, one of 1 by 50 is a real
// box.
bool isClick(const double b[4]) { return b[2] - b[0] < kPtClickPixels && b[3] - b[1] < kPtClickPixels; }
bool strictlyInside(const std::array<double, 3>& q, const double b[4]) {
  return q[0] > b[0] && q[0] < b[2] && q[1] > b[1] && q[1] < b[3];
}

void sendPoint(GObj* obj, int32_t flag, int32_t index, bool lock) {
  if (lock) objPtSelectOne(obj, 0, flag, index);
  else objPtSelect(obj, 0, flag, index);
}

// Takes the new reference before giving up the old one. Setting the same object again changes
// nothing, so the state holds a single reference.
void setSource(GObj* obj) {
  if (st.eyeSource == obj) return;
  if (obj) objRef(obj);
  if (st.eyeSource) objDeRefT(&st.eyeSource);
  st.eyeSource = obj;
}
// A source taken out of its model (undone, deleted) while armed is dropped
// rather than copied from.
GObj* liveSource() {
  if (st.eyeSource && !(st.eyeSource->flags & kGobjInSieve)) setSource(nullptr);
  return st.eyeSource;
}

void eyeDropperModeLoad() {
  if (st.eyeBits) return;
  char* text = nullptr;
  aGetIniString("/Palette/EyeDropperMode", "", &text);
  const char* v = text && text[0] ? text : "31";
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  // Two characters are read as a decimal number, so "31" gives 3 * 10 + 1 = 31. For another length
  // only the first character counts, and a character that is no digit counts as 0.
  st.eyeBits = std::strlen(v) == 2 ? digit(v[0]) * 10 + digit(v[1]) : digit(v[0]);
  strFree(&text);
}

// One picked group of at most count objects at the pixel; the caller's
// reference.
Group* pickAt(const double p[2], double r, int32_t count, bool skipSelected) {
  Group* g = nullptr;
  // The radius is cut to whole pixels, 4.9 to 4. With skipSelected the mask is the selected flag
  // and the value 0, which asks for objects with that bit clear.
  nearestFind(p, count, "gobject", 7, static_cast<int32_t>(r), skipSelected ? kGobjSelected : 0, 0, &g);
  if (g) objRef(g);
  return g;
}

void toggleAll(const Group* g) {
  grpForEach(g, [](GObj* m) {
    objSelect(m, 2);
    return 0;
  });
}

void clearEntries() {
  for (int32_t i = 0; i < st.entryCount; ++i) {
    strFree(&st.entries[i].name);
    st.entries[i] = AmbiguousEntry{};
  }
  st.entryCount = 0;
  st.previewed = 0;
}

char* displayName(GObj* obj) {
  const char* type = "???";
  objTypeName(obj, &type);
  char buf[112];
  // The buffer fits the longest result exactly: 100 characters of type, the underscore, ten digits
  // and the terminator make 112. Short ids are padded, 42 to 00000042.
  std::snprintf(buf, sizeof buf, "%.100s_%08u", type ? type : "???", static_cast<unsigned>(obj->id & kSieveIdMask));
  const auto n = static_cast<int32_t>(std::strlen(buf));
  char* out = nullptr;
  strMake(buf, n, &out);
  return out;
}

// Fills the list, runs the menu script on it and empties it again. The entries hold bare object
// pointers, so the caller must keep its reference to the group until this returns.
void runAmbiguousMenu(const Group* g) {
  clearEntries();
  grpForEach(g, [](GObj* m) {
    // Returning 1 ends the walk, so candidates beyond the maximum are left out and the fixed array
    // cannot overrun.
    if (st.entryCount >= st.ambMax || st.entryCount >= kAmbiguousRoom) return 1;
    AmbiguousEntry& e = st.entries[st.entryCount++];
    e.obj = m;
    e.name = displayName(m);
    e.id = m->id;
    e.wasSelected = (m->flags & kGobjSelected) ? 1 : 0;
    // Keeps the script's own counter in step with entryCount; it is set back to 0 after the menu.
    feExecute("/aCountOfObjects aCountOfObjects 1 add store");
    return 0;
  });
  // ambiguousName, ambiguousShow and ambiguousMakeSel find entries only while this script runs,
  // since the list is cleared right after it.
  feExecute("aSelectOneLineMenu aDialogPopupShifted");
  feExecute("/aCountOfObjects 0 store");
  clearEntries();
}

// Box selection with the select flag already worked out (clearing done).
bool boxSelectFlag(const double b[4], int32_t flag) {
  const RECT rect{pix(std::floor(b[0])), pix(std::floor(b[1])), pix(std::ceil(b[2])), pix(std::ceil(b[3]))};
  ptOpModeSet(kPtOpBoxSelect);
  sieveChk(1);
  const std::vector<GObj*> objs = objectsIn(rect);
  sieveChk(2);
  ptOpModeSet(kPtOpNone);
  int32_t counted = 0;
  for (GObj* obj : objs) {
    if (!visibleHere(obj)) continue;
    // An object that passes the box test is handled as a whole; its single points are looked at
    // only when it fails and implicit points are on.
    if (objBoxTest(obj, &rect)) {
      // With flag 1 an object already selected is left as it is and not counted.
      if (!(flag == 1 && (obj->flags & kGobjSelected))) {
        objSelect(obj, 2);
        ++counted;
      }
    } else if (st.implicitPts) {
      const auto pts = screenPoints(obj, false);
      for (size_t i = 0; i < pts.size(); ++i)
        if (strictlyInside(pts[i], b)) {
          objPtSelect(obj, 0, flag, static_cast<intptr_t>(i));
          ++counted;
        }
    }
    // While armed, the first object found selected becomes the source if there is none; applying
    // it to itself returns at once. Later ones receive its attributes, and each loses its selected
    // bit again.
    if (st.eyeArmed && (obj->flags & kGobjSelected)) {
      if (!liveSource()) setSource(obj);
      eyeDropperApply(st.eyeSource, obj);
      obj->flags &= static_cast<uint16_t>(~kGobjSelected);
    }
  }
  return counted > 0;
}

// Mode 10 and 11 clicks.
bool eyeDropperClick(const double c[2], double r, int32_t mode) {
  // A control point under the click wins over the eyedropper. Mode 0 also clears the existing
  // selection, even when no point is hit.
  if (ptPointHit(c, r, 0)) return true;
  Group* g = pickAt(c, r, 1, false);
  GObj* obj = g ? getObj(g, 0) : nullptr;
  GObj* source = liveSource();
  // In mode 10 the first object clicked becomes the source, later ones are targets, and a click on
  // nothing ends the mode. In mode 11 the first click only stores the source; arming waits for the
  // next object.
  if (mode == 10) {
    if (!obj) {
      eyeDropperEnd();
      feExecute("aMessageEyeDropperCopy");
    } else if (!source) {
      setSource(obj);
      st.eyeArmed = 1;
      // Clearing the bit makes toggleAll below start from an unselected object; mode 11 sets it on
      // a target for the opposite start.
      obj->flags &= static_cast<uint16_t>(~kGobjSelected);
      feExecute("aMessageEyeDropperModify");
    } else if (st.eyeArmed) {
      eyeDropperApply(source, obj);
      obj->flags &= static_cast<uint16_t>(~kGobjSelected);
    }
  } else if (obj) {
    if (source) {
      st.eyeArmed = 1;
      eyeDropperApply(source, obj);
      obj->flags |= kGobjSelected;
    } else {
      setSource(obj);
    }
  }
  toggleAll(g);
  if (g) objDeRefT(&g);
  return obj != nullptr;
}

// Answers the first listed class the object belongs to, or null when it is no dimension. The
// string is static and needs no freeing.
const char* dimensionClass(GObj* obj) {
  static const char* const kDims[] = {"ldimen", "raddimen", "diadimen", "adimen", "arclendi"};
  for (const char* n : kDims)
    if (objInClass(obj, n) > 0) return n;
  return nullptr;
}

}  // namespace

PtSelSeams ptSelSeams{.copyDimension = nullptr, .copyTextStyle = nullptr, .menuSelIndex = menuGetSelIndex};
void ptSelSeamsReset() { ptSelSeams = PtSelSeams{nullptr, nullptr, menuGetSelIndex}; }

// Mode 0 clears and then selects with 1, mode 2 gives 0, mode 3 gives 2, and others such as 1 give
// 1. The clearing goes through ptSelGroup, so st.lock must already be right.
int32_t ptSelModeFlag(int32_t mode) {
  switch (mode) {
    case 0: aPointSelectClear(); return 1;
    case 2: return 0;
    case 3: return 2;
    default: return 1;
  }
}

Group* ptSelGroup() {
  // No enumerator "ptlock" is registered: while the lock flag is set the
  // group module logs its missing line and the group is empty.
  Group* g = nullptr;
  opGroup(st.lock ? "ptlock" : "ptselected", &g);
  return g;
}

// Counts the points first and then sends the changes by index, so that no enumeration is running
// while points change.
void objPtDeselectAll(GObj* obj) {
  const auto n = static_cast<int32_t>(screenPoints(obj, false).size());
  for (int32_t i = 0; i < n; ++i) objPtSelect(obj, 0, 0, i);
  obj->flags &= static_cast<uint16_t>(~kGobjPtsSelected);
}

// Finds the nearest shown control point within the radius and sends the flag to it and to those
// practically on top of it. Clearing for mode 0 happens before the search, so a miss still leaves
// the selection empty.
bool ptPointHit(const double point[2], double radius, int32_t mode) {
  st.lock = (mode & kPtModeLock) ? 1 : 0;
  const int32_t flag = ptSelModeFlag(mode & 0x7F);
  const std::vector<GObj*> objs = objectsIn(aroundPoint(point, radius));
  std::vector<std::pair<GObj*, std::vector<std::array<double, 3>>>> shown;
  double best = radius * radius;
  bool hit = false;
  for (GObj* obj : objs) {
    if (!(obj->flags & kGobjCtlPtsShown)) continue;
    shown.emplace_back(obj, screenPoints(obj, false));
    for (const auto& q : shown.back().second) {
      const double d = dist2(q.data(), point);
      // Distances stay squared, and the comparison is strict: with radius 5 a point exactly 5
      // pixels away is no hit.
      if (d < best) best = d, hit = true;
    }
  }
  if (!hit) return false;
  // Points lying on top of the nearest one change with it. A click right
  // on a point (the best distance 0) leaves no room below 1.1 times it:
  // those at the best distance count too.
  const double threshold = 1.1 * best;
  std::vector<PtRef> sel;
  for (const auto& [obj, pts] : shown)
    for (size_t i = 0; i < pts.size(); ++i) {
      const double d = dist2(pts[i].data(), point);
      if (d < threshold || d <= best) sel.push_back({obj, static_cast<int32_t>(i)});
    }
  for (const PtRef& r : sel) sendPoint(r.obj, flag, r.index, st.lock);
  return true;
}

bool ptBoxSelect(const double box[4], double radius, int32_t mode) {
  st.lock = 0;
  double b[4];
  orderBox(box, b);
  const bool eyeMode = mode == 10 || mode == 11;
  if (!isClick(b)) {
    if (mode == 10) {
      // Without a source the box itself supplies one: arming lets boxSelectFlag take the first
      // object found selected.
      if (!liveSource()) st.eyeArmed = 1;
      return boxSelectFlag(b, 0);
    }
    // Mode 11 is treated as mode 0, so the old selection is cleared before the box is applied.
    return boxSelectFlag(b, ptSelModeFlag(mode == 11 ? 0 : mode));
  }
  const double c[2] = {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
  if (eyeMode) return eyeDropperClick(c, radius, mode);
  if (ptPointHit(c, radius, mode)) return true;
  // Mode 1 adds to the selection, so objects already selected are no candidates for the pick.
  const bool add = (mode & 0x7F) == 1;
  Group* g = pickAt(c, radius, st.ambEnabled ? st.ambMax : 1, add);
  int32_t n = 0;
  if (g) grpCount(g, &n);
  if (n > 1 && st.ambEnabled) runAmbiguousMenu(g);
  else toggleAll(g);
  if (g) objDeRefT(&g);
  // Counts candidates, not changes: the answer is true even if the menu closes without a choice.
  return n > 0;
}

bool ptLockBoxSelect(const double box[4], double radius, int32_t mode) {
  st.lock = 1;
  double b[4];
  orderBox(box, b);
  if (isClick(b)) {
    const double c[2] = {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
    // ptPointHit sets the lock flag again from its mode, so without this bit the click would
    // select instead of lock.
    return ptPointHit(c, radius, mode | kPtModeLock);
  }
  const int32_t flag = ptSelModeFlag(mode);
  // pix cuts off the fraction, so one pixel of margin makes up for it: 20.7 becomes 20 and then
  // 21. The exact test against b decides afterwards.
  const RECT rect{pix(b[0]) - 1, pix(b[1]) - 1, pix(b[2]) + 1, pix(b[3]) + 1};
  std::vector<PtRef> sel;
  for (GObj* obj : objectsIn(rect)) {
    if (!visibleHere(obj)) continue;
    const auto pts = screenPoints(obj, false);
    for (size_t i = 0; i < pts.size(); ++i)
      if (strictlyInside(pts[i], b)) sel.push_back({obj, static_cast<int32_t>(i)});
  }
  for (const PtRef& r : sel) objPtSelectOne(r.obj, 0, flag, r.index);
  return !sel.empty();
}

// Deletes the spline points inside the box. A click is widened by half the radius on each side, so
// radius 6 at x 10 covers 7 to 13.
bool ptRemoveBox(const double box[4], double radius, int32_t mode) {
  st.lock = 1;
  double b[4];
  orderBox(box, b);
  if (isClick(b)) {
    b[0] -= radius / 2, b[1] -= radius / 2;
    b[2] += radius / 2, b[3] += radius / 2;
  }
  // Called only for its clearing in mode 0; the flag has no use here.
  ptSelModeFlag(mode);
  const RECT rect{pix(b[0]) - 1, pix(b[1]) - 1, pix(b[2]) + 1, pix(b[3]) + 1};
  bool marked = false;
  for (GObj* obj : objectsIn(rect)) {
    if (hidden(obj) || !ofCurrentModel(obj) || objInClass(obj, "spline") <= 0) continue;
    // A nonzero answer means the object is passed over, before any deletion is begun on it.
    if (objSend(obj, objmPtDelCheck) != 0) continue;
    // Positions are taken before the deletion begins, so the marked indexes refer to the unchanged
    // point list.
    const auto pts = screenPoints(obj, false);
    objSend(obj, objmPtDelBegin);
    for (size_t i = 0; i < pts.size(); ++i)
      if (strictlyInside(pts[i], b)) {
        objPtDelMark(obj, static_cast<intptr_t>(i));
        marked = true;
      }
    objSend(obj, objmPtDelApply);
  }
  return marked;
}

bool ptOverPoint(const double point[2], double radius) {
  Group* g = ptSelGroup();
  if (!g) return false;
  objRef(g);
  const double r2 = radius * radius;
  // The walk stops at the first selected point within the radius, and its 1 becomes the result.
  // Locked and hidden objects are skipped.
  const int found = grpForEach(g, [&](GObj* m) {
    if (m->flags & (kGobjLocked | kGobjHidden)) return 0;
    for (const auto& q : screenPoints(m, true))
      if (dist2(q.data(), point) < r2) return 1;
    return 0;
  });
  objDeRefT(&g);
  return found != 0;
}

// Tests selected objects by their nearest distance first, then the selected points of objects that
// have some.
bool ptOverItem(const double point[2], double radius) {
  const RECT rect = aroundPoint(point, radius);
  const double r2 = radius * radius;
  for (GObj* obj : objectsIn(rect, kGobjSelected, kGobjSelected)) {
    if (!ofCurrentModel(obj)) continue;
    // The -1 marks "no distance found", which the d >= 0 test rejects. The distance is compared
    // with the squared radius.
    double d = -1, t = -1, tol = 0.1;
    if (objNearest2d(obj, point, &tol, nullptr, &d, &t, nullptr) == 0 && d >= 0 && d < r2) return true;
  }
  for (GObj* obj : objectsIn(rect, kGobjPtsSelected, kGobjPtsSelected)) {
    if (!ofCurrentModel(obj)) continue;
    for (const auto& q : screenPoints(obj, true))
      if (dist2(q.data(), point) < r2) return true;
  }
  return false;
}

// Unlike ptOverItem this ignores selection: any object of the current model that is not hidden
// counts if it lies within the radius.
bool ptCheckContext(const double point[2], double radius) {
  double best = radius * radius;
  bool found = false;
  for (GObj* obj : objectsIn(aroundPoint(point, radius))) {
    if (hidden(obj) || !ofCurrentModel(obj)) continue;
    double d = -1, t = -1, tol = 0.1;
    if (objNearest2d(obj, point, &tol, nullptr, &d, &t, nullptr) == 0 && d >= 0 && d < best) best = d, found = true;
  }
  return found;
}

void aPointSelectClear() {
  Group* g = ptSelGroup();
  if (!g) return;
  // The extra reference keeps the group while its members are being deselected.
  objRef(g);
  grpForEach(g, [](GObj* m) {
    if (m->flags & kGobjSelected) objSelect(m, 0);
    if (m->flags & kGobjPtsSelected) {
      const auto n = static_cast<int32_t>(screenPoints(m, false).size());
      // Goes over all point indexes, not just the selected ones, so the numbering matches the
      // object's own.
      for (int32_t i = 0; i < n; ++i) sendPoint(m, 0, i, st.lock);
    }
    m->flags &= static_cast<uint16_t>(~(kGobjSelected | kGobjPtsSelected));
    return 0;
  });
  objDeRefT(&g);
}

void aPointSelectGroup(const Group* group, int32_t mode) {
  // Must come before the mode is evaluated, so that the clearing of mode 0 works on "ptselected".
  st.lock = 0;
  const int32_t flag = ptSelModeFlag(mode);
  grpForEach(group, [flag](GObj* m) {
    const auto n = static_cast<int32_t>(screenPoints(m, false).size());
    for (int32_t i = 0; i < n; ++i) objPtSelect(m, 0, flag, i);
    return 0;
  });
}

void ptSetImplicitPoints(bool on) { st.implicitPts = on ? 1 : 0; }
int32_t ptLockFlag() { return st.lock; }

void ambiguousSettingsLoad() {
  char* text = nullptr;
  aGetIniString("/Palette/EnableAmbiguousSelect", "", &text);
  // A missing or empty first setting leaves both values alone; the maximum is then not read at
  // all.
  const bool present = text && text[0];
  if (present) st.ambEnabled = text[0] == '1';
  strFree(&text);
  if (!present) return;
  aGetIniString("/Palette/MaxAmbiguousObjects", "", &text);
  // Only three digits from 5 to 100 are taken; anything else keeps the
  // current maximum rather than overrunning the list.
  if (text && std::strlen(text) >= 3) {
    int32_t v = 0;
    bool digits = true;
    for (int i = 0; i < 3; ++i) {
      if (text[i] < '0' || text[i] > '9') digits = false;
      v = v * 10 + (text[i] - '0');
    }
    if (digits && v >= kAmbiguousMin && v <= kAmbiguousRoom) st.ambMax = v;
  }
  strFree(&text);
}

void ambiguousSettingsSave() {
  aPutIniString("/Palette/EnableAmbiguousSelect", st.ambEnabled ? "1" : "0");
  // Padded to three digits because the loader ignores shorter text: 10 is written as "010".
  char buf[4] = {static_cast<char>('0' + st.ambMax / 100 % 10), static_cast<char>('0' + st.ambMax / 10 % 10),
                 static_cast<char>('0' + st.ambMax % 10), 0};
  aPutIniString("/Palette/MaxAmbiguousObjects", buf);
}

bool ambiguousEnabled() { return st.ambEnabled != 0; }
void ambiguousSetEnabled(bool on) { st.ambEnabled = on ? 1 : 0; }
int32_t ambiguousMax() { return st.ambMax; }
bool ambiguousSetMax(double value) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(value >= kAmbiguousMin && value <= kAmbiguousRoom)) {
    uError(0, "  Max El must be between 5 and 100", nullptr);
    return false;
  }
  st.ambMax = static_cast<int32_t>(value);
  return true;
}
int32_t ambiguousCount() { return st.entryCount; }
int32_t ambiguousPreviewed() { return st.previewed; }

// Script indexes start at 1, the menu's at 0. The returned text belongs to the list and lasts
// until that is cleared.
const char* ambiguousName(int32_t index) {
  if (index < 1 || index > st.entryCount) return "";
  return st.entries[index - 1].name ? st.entries[index - 1].name : "";
}

// Flips the highlighted entry against its state before the menu: one that was selected is
// deselected, any other is selected. Without a highlight nothing happens.
void ambiguousMakeSel() {
  const int32_t i = ptSelSeams.menuSelIndex ? ptSelSeams.menuSelIndex() : -1;
  if (i < 0 || i >= st.entryCount) return;
  AmbiguousEntry& e = st.entries[i];
  if (e.wasSelected) {
    objSelect(e.obj, 0);
    // From now on ambiguousShow restores this entry to unselected.
    e.wasSelected = 0;
  } else {
    objSelect(e.obj, 1);
  }
}

void ambiguousShow() {
  const int32_t i = ptSelSeams.menuSelIndex ? ptSelSeams.menuSelIndex() : -1;
  if (i < 0 || i >= st.entryCount) return;
  if (st.previewed >= 0 && st.previewed < st.entryCount) {
    const AmbiguousEntry& p = st.entries[st.previewed];
    // Puts the entry shown before back to its recorded state, then shows the new one inverted. On
    // the first call previewed is 0, so entry 0 is merely set to the state it had.
    objSelect(p.obj, p.wasSelected ? 1 : 0);
  }
  st.previewed = i;
  const AmbiguousEntry& e = st.entries[i];
  objSelect(e.obj, e.wasSelected ? 0 : 1);
}

void eyeDropperApply(GObj* source, GObj* target) {
  if (!source || !target || source == target) return;
  eyeDropperModeLoad();
  const int32_t bits = st.eyeBits;
  if ((bits & kEyeDimension) && ptSelSeams.copyDimension) {
    const char* a = dimensionClass(source);
    const char* b = dimensionClass(target);
    // Runs only if both objects are dimensions, though their classes may differ.
    if (a && b) ptSelSeams.copyDimension(source, target, a, b);
  }
  if ((bits & kEyeText) && ptSelSeams.copyTextStyle && objInClass(source, "textEd") > 0 &&
      objInClass(target, "textEd") > 0)
    ptSelSeams.copyTextStyle(source, target);
  if (bits & kEyeColor) target->color = source->color;
  if (bits & kEyePen) {
    target->style = source->style;
    // The casts to LineObj hold only for lines, so both objects are checked before styleWord is
    // touched.
    if (objInClass(source, "line") > 0 && objInClass(target, "line") > 0)
      reinterpret_cast<LineObj*>(target)->styleWord = reinterpret_cast<LineObj*>(source)->styleWord;
    // The pen bit carries the colour along, whether or not the colour bit is set.
    target->color = source->color;
  }
  if (bits & kEyeLayer) {
    if (objSeams.layerNoSet) objSeams.layerNoSet(target, source->layer);
    else target->layer = source->layer;
  }
  vwDocSetModified();
  objChanged(target, 1);
  objUpdate(target, 0);
}

int32_t eyeDropperBits() {
  eyeDropperModeLoad();
  return st.eyeBits;
}

void eyeDropperSetBit(int32_t bit, bool on) {
  st.eyeBits = on ? st.eyeBits | bit : st.eyeBits & ~bit;
  if (st.eyeBits == 0) feExecute("ErrorEyeDropper");
}

void eyeDropperSave() {
  eyeDropperModeLoad();
  // Two digits in every case: 5 is saved as "05", which the loader reads as 0 * 10 + 5.
  const char buf[3] = {static_cast<char>('0' + st.eyeBits / 10 % 10), static_cast<char>('0' + st.eyeBits % 10), 0};
  aPutIniString("/Palette/EyeDropperMode", buf);
}

void eyeDropperFromSelection() {
  Group* g = nullptr;
  opGroup("selected", &g);
  if (g) objRef(g);
  // setSource takes its own reference before the group is let go. With nothing selected the source
  // is null but the tool is armed, and the next box can supply one.
  setSource(g ? getObj(g, 0) : nullptr);
  st.eyeArmed = 1;
  if (g) objDeRefT(&g);
}

void eyeDropperEnd() {
  setSource(nullptr);
  st.eyeArmed = 0;
}
GObj* eyeDropperSource() { return liveSource(); }
bool eyeDropperArmed() { return st.eyeArmed != 0; }

// Follows the mouse until dpFollowMouse answers false. A move of 4 pixels or more in either
// direction makes it a drag and ends with false. Without a hover point it answers true at once,
// with valid false.
bool ptClick(const int32_t pixel[2], double out[3], bool* valid) {
  *valid = ieHoverPoint(out) == 0;
  if (!*valid) return true;
  POINT m{};
  while (dpFollowMouse(&m, false)) {
    if (std::abs(m.x - pixel[0]) >= 4 || std::abs(m.y - pixel[1]) >= 4) return false;
    // A snap key pressed meanwhile forces that snap at the current pixel and replaces the point
    // found by the hover.
    if (const int32_t letter = daKeyToSnap()) {
      SnapState* s = snapState();
      s->forced = letter;
      const int32_t at[2] = {m.x, m.y};
      ieSnapStep(at, s, 1);
      for (int k = 0; k < 3; ++k) out[k] = s->point[k];
    }
  }
  return true;
}

void ptSelClose() {
  // Names and source must be released before the state is overwritten, or their pointers would be
  // lost.
  clearEntries();
  setSource(nullptr);
  st = PtSelState{};
}
