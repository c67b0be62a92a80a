/*
 * Carries out the script built-ins for text, which txOpsInit binds to their script names. The
 * editing ones find their target in txSelGroup, the group in text editing, which selectAt sets,
 * and pass the work on as messages to its members. The style putters change the members and then
 * the default style of the same kind. Character sizes are multiplied by a view factor when read
 * and divided by it when written to a member. aText, aTextImport and aTextTrack build new boxes
 * through txMakeTextBox and hand the resulting group to the script.
 */
#include "text/txop.h"

#include <cmath>
#include <cstring>

#include "classes/ptmark.h"
#include "dimension/dimen.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/style.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "text/txapi.h"
#include "text/txedit.h"
#include "text/txport.h"
#include "tools/ietrack.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/vwviewop.h"
#include "view/wplane.h"

// Most built-ins act on the text selection (txSelGroup) by sending the
// editing messages to its members; those that take a group use it only
// when there is no text selection.

namespace {

// A "Q" argument as a group; null for any other instance.
Group* groupOf(void* q) {
  // The class is read through the cast, so q must be null or point to a record that begins with
  // the common object head.
  auto* g = static_cast<Group*>(q);
  return g && g->head.cls == grpClass() ? g : nullptr;
}

// Returning 1 stops the walk at the first member; an empty group leaves null.
GObj* firstMember(const Group* g) {
  GObj* first = nullptr;
  grpForEach(g, [&](GObj* m) {
    first = m;
    return 1;
  });
  return first;
}

// Sends to the members of the text selection until one answers 0 or more:
// that answer, else NoText.
template <class F>
int firstAnswer(F send) {
  // The extra reference keeps the group alive during the walk even if a handler drops it from the
  // selection. With answers -1, 0, 2 the result is 0 and the third member is not asked.
  Group* g = txSelGroup();
  if (!g) return kTxNoText;
  int answer = kTxNoText;
  objRef(g);
  grpForEach(g, [&](GObj* m) {
    const int rc = send(m);
    if (rc < 0) return 0;
    answer = rc;
    return 1;
  });
  objDeRef(&g);
  return answer;
}

// A null group is a no-op, so callers can pass the result of styleTargets unchecked. What fn
// answers is dropped, and the walk goes on to the last member.
template <class F>
void eachMember(Group* g, F fn) {
  if (!g) return;
  objRef(g);
  grpForEach(g, [&](GObj* m) {
    fn(m);
    return 0;
  });
  objDeRef(&g);
}

// The scale factor (view times sheet) of the member's view, that view made
// current for the computation. A factor that is not positive counts as 1.
double viewFactorOf(GObj* obj) {
  // viewScale works on the current view, so the member's view is pushed around the call and popped
  // under the same condition. Without a view of its own the member gets the factor of whatever
  // view is current.
  View* v = vwObjView(obj);
  if (v) vwPushView(v);
  const double f = viewSeams.viewScale ? viewSeams.viewScale(1) : 1;
  if (v) vwPopView();
  return std::isfinite(f) && f > 0 ? f : 1;
}

// The lengths are compared before the bytes, so the key needs no NUL and a longer name does not
// match: "sizes" has 5 characters against 4 for "size".
bool nameIs(const FeObj* key, const char* name) {
  const char* text = nullptr;
  int32_t length = 0;
  return feIs(key, FeType::Name) && feValText(key, &text, &length) == 0 &&
         static_cast<size_t>(length) == std::strlen(name) && std::memcmp(text, name, std::strlen(name)) == 0;
}

// --- The text selection ----------------------------------------------------------

int selectAt(void* q, double x, double y, bool word) {
  // A null argument does nothing and leaves the text selection as it is; an instance of another
  // class is a type error.
  Group* g = groupOf(q);
  if (!g) return q ? FE_TYPECHECK : 0;
  // Clicking again in the same group, or in one that grpEqual matches, ends the old text selection
  // first, so that the test further down records the group anew.
  if (Group* sel = txSelGroup(); sel && (sel == g || grpEqual(sel, g))) txSelGroupEnd();
  // Taken before the messages go out, because their handlers could change the selection this test
  // looks at.
  const bool queue = word && !txSelGroup();
  eachMember(g, [&](GObj* m) {
    // The messages take pointers to the coordinates, so each member gets fresh copies and starts
    // from the same clicked point.
    double a = x, b = y;
    if (word) objTextDblSel(m, &a, &b);
    else objTextSetSel(m, &a, &b);
  });
  if (!txSelGroup()) txSelGroupSet(g);
  if (queue) eachMember(g, [](GObj* m) { viewSeams.objDrawDeferred(m); });
  return 0;
}

int aTextSetSel(void* q, double x, double y) { return selectAt(q, x, y, false); }
int aTextDblSel(void* q, double x, double y) { return selectAt(q, x, y, true); }

int aTextAllSel() {
  Group* g = txSelGroup();
  if (!g) return kTxNoText;
  eachMember(g, [](GObj* m) { objTextAllSel(m); });
  return 0;
}

// Unlike the editing built-ins, this gives no NoText error when nothing is in text editing.
int aTextClrSel() {
  txSelGroupEnd();
  return 0;
}

int aTextIns(FeText chars) {
  return firstAnswer([&](GObj* m) { return objTextIns(m, chars.text, chars.length); });
}
int aTextDel() {
  return firstAnswer([](GObj* m) { return objTextDel(m); });
}
int aTextCursCtl(int32_t code) {
  return firstAnswer([&](GObj* m) { return objTextCursCtl(m, code); });
}

// The count stays -1 when the selection holds no text; 0 means a text without characters.
// Paragraph breaks are not counted: paragraphs of 5 and 3 characters give 8.
int aTextSize(int32_t* count) {
  *count = -1;
  GObj* first = nullptr;
  grpForEach(txSelGroup(), [&](GObj* m) {
    if (!txOf(m)) return 0;
    first = m;
    return 1;
  });
  if (const TextObj* t = txOf(first)) {
    int32_t n = 0;
    const TextPara* p = t->firstPara;
    // The paragraphs form a ring, so the test for being back at the start must come after the
    // first step; tested before it, the loop would end at once.
    if (p) do {
        n += p->length;
        p = p->next;
      } while (p != t->firstPara);
    *count = n;
  }
  return 0;
}

int aTextCur(int32_t* has) {
  // The group is pushed as an additional result only when there is one, so a script must look at
  // the flag before taking it.
  Group* g = txSelGroup();
  *has = g != nullptr;
  return g ? feFobPush(g) : 0;
}

// --- Styles --------------------------------------------------------------------------

Group* styleTargets(void* q) {
  // The text selection wins over the argument. The result is null when there is neither a
  // selection nor a group, and the putters then change just the default style.
  if (Group* sel = txSelGroup()) return sel;
  return groupOf(q);
}

int getStyle(void* q, void** out, int32_t msg) {
  *out = nullptr;
  Style* found = nullptr;
  GObj* from = nullptr;
  // Members that refuse the message or have no style are passed over; the first style found stops
  // the walk, and its member decides the view factor.
  grpForEach(styleTargets(q), [&](GObj* m) {
    Style* s = nullptr;
    if (objSend(m, msg, reinterpret_cast<intptr_t>(&s)) != 0 || !s) return 0;
    found = s;
    from = m;
    return 1;
  });
  if (!found) {
    *out = msg == objmGetStyleText ? styleDefText() : msg == objmGetStylePara ? styleDefPara() : styleDefChar();
    return 0;
  }
  // Only character styles are scaled. With a factor of 1 the member's own style record is
  // returned, not a copy.
  const double f = msg == objmGetStyleChar ? viewFactorOf(from) : 1;
  if (f == 1) {
    *out = found;
    return 0;
  }
  // The size is changed in a copy, since the found record is the one the text uses. A stored size
  // of 10 under a factor of 2 reads as 20.
  Style* scaled = nullptr;
  if (int rc = styleCopyChar(found, &scaled)) return rc;
  scaled->chr.size = static_cast<float>(scaled->chr.size * f);
  *out = scaled;
  return 0;
}

int aTextGetTextStyle(void* q, void** out) { return getStyle(q, out, objmGetStyleText); }
int aTextGetParaStyle(void* q, void** out) { return getStyle(q, out, objmGetStylePara); }
int aTextGetCharStyle(void* q, void** out) { return getStyle(q, out, objmGetStyleChar); }

// The default style of the kind gets the attribute as given.
int putDefault(int32_t msg, const FeObj* key, const FeObj* value) {
  Style* def = msg == objmPutStyleText ? styleDefText() : msg == objmPutStylePara ? styleDefPara() : styleDefChar();
  if (!def) return 0;
  // The attribute goes into a copy that replaces the default only once it was accepted, so a bad
  // value leaves the default as it was.
  Style* copy = nullptr;
  if (int rc = styleCopy(def, &copy)) return rc;
  int rc = styleAttrPut(copy, key, value);
  if (rc == 0) {
    if (msg == objmPutStyleText) styleSetDefText(copy);
    else if (msg == objmPutStylePara) styleSetDefPara(copy);
    else styleSetDefChar(copy);
  }
  styleUnref(copy);
  return rc;
}

int putStyle(Group* g, int32_t msg, const FeObj* key, const FeObj* value) {
  // The key is checked before objUpdateList, so a wrong type is refused before any member is
  // touched.
  if (!feIs(key, FeType::Name)) return FE_TYPECHECK;
  objUpdateList(g, 1);
  // The members' answers are dropped; the script sees the result of changing the default style.
  eachMember(g, [&](GObj* m) { objSend(m, msg, reinterpret_cast<intptr_t>(key), reinterpret_cast<intptr_t>(value)); });
  return putDefault(msg, key, value);
}

int aTextPutTextStyle(void* q, const FeObj* key, const FeObj* value) {
  return putStyle(styleTargets(q), objmPutStyleText, key, value);
}
int aTextPutParaStyle(void* q, const FeObj* key, const FeObj* value) {
  return putStyle(styleTargets(q), objmPutStylePara, key, value);
}

// Only the style for what is typed next changes when every member is the
// edited text with nothing selected: no undo entry, nothing to redraw.
bool onlyTypingStyle(const Group* g) {
  // The walk stops with 1 at the first member that fails the test, so a result of 0 means that
  // none did. Without an editor state each member fails.
  const TxEditState* e = txEditState();
  return grpForEach(g, [&](GObj* m) {
           const TextObj* t = txOf(m);
           return !(t && txIsEdited(t) && e && txSelEmpty(e));
         }) == 0;
}

int putCharStyle(Group* g, const FeObj* key, const FeObj* value) {
  if (!feIs(key, FeType::Name)) return FE_TYPECHECK;
  const bool size = nameIs(key, "size");
  double given = 0;
  // The number is checked before anything changes, because the loop below divides it for each
  // member.
  if (size && feValNum(value, &given) != 0) return FE_TYPECHECK;
  if (g && !onlyTypingStyle(g)) objUpdateList(g, 1);
  eachMember(g, [&](GObj* m) {
    // Members may lie in views of different scale, so each gets its own copy of the value. A size
    // of 20 under a factor of 2 is stored as 10, while the default style keeps 20, and getStyle
    // multiplies the 10 back to 20.
    FeObj v = *value;
    if (size) feMakeReal(&v, given / viewFactorOf(m));
    objPutStyleChar(m, key, reinterpret_cast<intptr_t>(&v));
  });
  return putDefault(objmPutStyleChar, key, value);
}

int aTextPutCharStyle(void* q, const FeObj* key, const FeObj* value) {
  return putCharStyle(styleTargets(q), key, value);
}
// Takes its targets from the argument alone, even while another group is in text editing.
int aTextPutCharStyleX(void* q, const FeObj* key, const FeObj* value) {
  return putCharStyle(groupOf(q), key, value);
}

// --- Files --------------------------------------------------------------------------

int aTextImport(FeText path, int32_t mode, int32_t* created) {
  *created = 0;
  // With a text selection the file goes into its first member, and created stays 0 because no
  // group is made or pushed.
  if (Group* sel = txSelGroup()) {
    GObj* first = firstMember(sel);
    if (!first) return kTxNoText;
    TextObj* t = txOf(first);
    if (!t) return -1;
    // Must come before the import, while the text still has its old contents.
    objUpdate(first, 1);
    return txImportFile(t, path.text, path.length, mode);
  }
  // With no text selection a new box is made, placed at the first corner of the view box carried
  // over to the work plane.
  int32_t box[4] = {};
  if (int rc = vwOpViewBox(1, &box[0], &box[1], &box[2], &box[3])) return rc;
  double origin[3];
  vwScreenToWPlane(box, origin);
  Group* g = nullptr;
  GObj* obj = txMakeTextBox(nullptr, 0, 7, 1, origin, &g);
  if (!obj || !g) return -1;
  // The group is held during the import. On success it is pushed before this reference is dropped,
  // so it lives on with the script; after a failure nothing is pushed, and the drop frees a group
  // that nobody else holds.
  objRef(g);
  txCentreLine(obj);
  double x = 0, y = 0;
  objTextSetSel(obj, &x, &y);
  const int rc = txImportFile(txOf(obj), path.text, path.length, mode);
  txFitWidth(obj);
  objTextClrSel(obj);
  if (rc == 0) {
    *created = 1;
    feFobPush(g);
  }
  objDeRef(&g);
  return rc;
}

int aTextExport(FeText path, int32_t flags, int32_t* status) {
  *status = 0;
  Group* sel = txSelGroup();
  if (!sel) return kTxNoText;
  // Just the first member is exported, and the answer is -1 when it is not a text.
  TextObj* t = txOf(firstMember(sel));
  if (!t) return -1;
  return txExportFile(t, path.text, path.length, flags, status);
}

// --- New texts ------------------------------------------------------------------------

int aText(const FeObj* pairs, void** out) {
  *out = nullptr;
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  // Keys and values alternate, so an empty array or an odd length is refused before any pair is
  // read.
  if (n == 0 || n % 2) return FE_LENGTHCHECK;
  double origin[3] = {0, 0, 0}, width = kTxNoWrap, height = 1.0;
  bool widthGiven = false;
  // The first pass reads just the keys that shape the box, which must be known before it is made.
  // An error here returns while there is still nothing to free. Signs are dropped, so a width of
  // -3 becomes 3, and a repeated key takes its last value.
  for (int32_t i = 0; i + 1 < n; i += 2) {
    const FeObj* key = feArrayAt(pairs, i);
    const FeObj* value = feArrayAt(pairs, i + 1);
    double v = 0;
    if (nameIs(key, "origin")) {
      if (feValVect3(value, origin)) return FE_TYPECHECK;
    } else if (nameIs(key, "width")) {
      if (feValNum(value, &v)) return FE_TYPECHECK;
      width = std::fabs(v);
      widthGiven = true;
    } else if (nameIs(key, "height")) {
      if (feValNum(value, &v)) return FE_TYPECHECK;
      height = std::fabs(v);
    }
  }
  Group* g = nullptr;
  GObj* obj = txMakeTextBox(nullptr, 0, width, height, origin, &g);
  if (!obj || !g) return -1;
  txCentreLine(obj);
  int rc = 0;
  // The second pass applies the other pairs in the order given and stops at the first error.
  for (int32_t i = 0; i + 1 < n && rc == 0; i += 2) {
    const FeObj* key = feArrayAt(pairs, i);
    const FeObj* value = feArrayAt(pairs, i + 1);
    // The box's own keys were taken whole in the first pass.
    if (nameIs(key, "origin") || nameIs(key, "width") || nameIs(key, "height")) continue;
    if (nameIs(key, "string")) {
      const char* chars = nullptr;
      int32_t length = 0;
      rc = feValText(value, &chars, &length);
      // A negative answer from the insertion is raised to 0 and does not count as an error; a
      // positive one ends the loop as its error code.
      if (rc == 0) rc = std::max(objTextIns(obj, chars, length), 0);
    } else {
      rc = objAttrPut(obj, key, value);
    }
  }
  if (rc != 0) {
    // Unreferenced until now: this frees the group and the text.
    objRef(g);
    objDeRef(&g);
    return rc;
  }
  // The box was made with the "no wrap" width, so it is fitted after the characters and attributes
  // are in place.
  if (!widthGiven) txFitWidth(obj);
  *out = g;
  return 0;
}

// --- Tracking a box ----------------------------------------------------------------

constexpr int32_t kTrackMarker = 9;

// The state of one drag, shared by the tracking callbacks. The two flags tell which figures are on
// the screen, since drawing in XOR mode a second time removes a figure. The script pointer is
// borrowed from the argument of aTextTrack and not copied.
struct Tracked {
  double first[3];  // world
  double last[3];
  bool markerShown;
  bool boxShown;
  const char* script;
  int32_t scriptLength;
};
Tracked tracked{};

// The rectangle from the first point to the last along the work plane's axes.
void rubberBox() {
  // The corners are mixed in plane coordinates, where the sides run along x and y, and then taken
  // back to world; all four use the depth of the first point.
  double toPlane[16], toWorld[16], a[3], b[3];
  vwPlaneXforms(toPlane, toWorld);
  vectXform3(tracked.first, toPlane, a);
  vectXform3(tracked.last, toPlane, b);
  const double corners[4][3] = {{a[0], a[1], a[2]}, {b[0], a[1], a[2]}, {b[0], b[1], a[2]}, {a[0], b[1], a[2]}};
  double w[3];
  vectXform3(corners[3], toWorld, w);
  // Starting at the last corner lets four lines close the figure: for points (0,0) and (4,3) the
  // pen starts at (0,3) and visits (0,0), (4,0), (4,3) and (0,3).
  fMoveTo(w);
  for (const auto& c : corners) {
    vectXform3(c, toWorld, w);
    fLineTo(w);
  }
}

int trackStep(IePoint* buffer, int32_t count, const IePoint* previous, int32_t, void*) {
  // The newest point is the last in the buffer, so count must be at least 1.
  const double* p = buffer[count - 1].point;
  if (count == 1) {
    // While there is a single point, the marker follows it: the one at the previous place is drawn
    // again to erase it, then the new one is drawn.
    if (previous && tracked.markerShown) ptDraw(previous->point, kTrackMarker);
    vectCopy3(p, tracked.first);
    vectCopy3(p, tracked.last);
    ptDraw(p, kTrackMarker);
    tracked.markerShown = true;
    return 0;
  }
  // The old box must be drawn again before the last point changes, or it would be erased in the
  // wrong place and leave its lines behind.
  if (tracked.boxShown) rubberBox();
  vectCopy3(p, tracked.last);
  rubberBox();
  tracked.boxShown = true;
  return 0;
}

// Repeats the figures now showing in the mode it is given, then runs the script with that mode
// ahead of it. The length bounds what is read from the script, so it needs no NUL.
void trackFeedback(int32_t mode) {
  gxMode(mode);
  if (tracked.markerShown) ptDraw(tracked.first, kTrackMarker);
  if (tracked.boxShown) rubberBox();
  feExecf("%d %.*s", mode, static_cast<int>(tracked.scriptLength), tracked.script);
}

void endEditing(void*, int32_t, void*) { aTextClrSel(); }

int aTextTrack(const FeArgSlot* start, double dx, double dy, int32_t clickAllowed, FeText script, int32_t* made) {
  *made = 0;
  // Clears the flags of the previous drag, so no figure is erased that was not drawn.
  tracked = Tracked{};
  tracked.script = script.text;
  tracked.scriptLength = script.length;
  const int32_t pixel[2] = {start[0].i, start[1].i};
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  ieTrack(pixel, trackStep, nullptr, 2, trackFeedback);
  IePoint* buffer = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&buffer, &count);
  // The first point's marker and the rubber box go as they came.
  gxMode(kGxXor);
  if (tracked.markerShown) ptDraw(tracked.first, kTrackMarker);
  if (tracked.boxShown) rubberBox();
  gxPopState();
  tracked.markerShown = tracked.boxShown = false;
  // The size is measured in plane coordinates, so width and height run along the work plane's axes
  // however the view is turned.
  double toPlane[16], toWorld[16], a[3] = {}, b[3] = {};
  vwPlaneXforms(toPlane, toWorld);
  if (count >= 1) vectXform3(buffer[0].point, toPlane, a);
  if (count >= 2) vectXform3(buffer[1].point, toPlane, b);
  double width = std::fabs(b[0] - a[0]), height = std::fabs(b[1] - a[1]);
  // A drag that spans nothing is a click.
  const bool drag = count == 2 && width > 0 && height > 0;
  if (!drag) {
    // A click needs one or two points, permission and a default size with neither side 0;
    // otherwise made stays 0 and no text appears. A drag of 5 by 0 counts as a click too, and dx =
    // -4, dy = 2 then gives a box of 4 by 2 at the first point.
    if (count < 1 || count > 2 || !clickAllowed || dx == 0 || dy == 0) return 0;
    width = std::fabs(dx);
    height = std::fabs(dy);
    vectCopy3(a, b);
  }
  // The origin is the top-left corner whichever way the drag went.
  const double topLeft[3] = {std::min(a[0], b[0]), std::max(a[1], b[1]), a[2]};
  // In plane coordinates a drag from (5,1) to (2,4) gives the top-left (2,4) and a size of 3 by 3.
  double origin[3];
  vectXform3(topLeft, toWorld, origin);
  Group* g = nullptr;
  GObj* obj = txMakeTextBox(nullptr, 0, width, height, origin, &g);
  if (!obj || !g) return -1;
  txCentreLine(obj);
  // If the push fails, the collected points stay and made remains 0.
  if (int rc = feFobPush(g)) return rc;
  ieClear();
  undoRememberFn(endEditing, nullptr, 0, nullptr);
  *made = 1;
  return 0;
}

// --- A text under the mouse ----------------------------------------------------

struct Probe {
  // The question and answer of one search: pixel and view number go in, and found is set by a hit
  // and not cleared by later objects.
  int32_t point[2];
  int32_t view;
  bool found;
};

int probeText(GObj* obj, void* data) {
  auto* p = static_cast<Probe*>(data);
  if (obj->flags & (kGobjHidden | kGobjMasked | kGobjLocked)) return 0;
  // An object with view number 0 is tested in whatever view is asked about; others count only in
  // their own.
  if (obj->viewNo != 0 && obj->viewNo != p->view) return 0;
  if (!txOf(obj)) return 0;
  double c[12];
  txCorners(obj, c);
  int32_t px[4][2];
  for (int i = 0; i < 4; ++i) vwWorldToPixel(c + 3 * i, px[i]);
  int32_t left = 0;
  // Counts the edges that have the point on their left. Inside the box that is all 4 or none,
  // depending on which way the corners run on the screen; a count of 1 to 3 means outside.
  for (int i = 0; i < 4; ++i) left += scrPtLeftOf(p->point, px[i], px[(i + 1) % 4]);
  if (left == 0 || left == 4) p->found = true;
  return 0;
}

int aTextTest(const FeArgSlot* point, int32_t* over) {
  *over = 0;
  Sieve* sieve = sieveCurrent();
  if (!sieve) return 0;
  Probe p{{point[0].i, point[1].i}, vwGetCurViewNo(), false};
  // A box of one pixel narrows the candidates; probeText then tests the text's real outline, which
  // may be rotated.
  const RECT box{p.point[0], p.point[1], p.point[0] + 1, p.point[1] + 1};
  sieveEnum(sieve, probeText, &p, 0, &box, 0, 0);
  *over = p.found;
  return 0;
}

}  // namespace

// Each signature string must agree with the parameters of its function: "QRR" stands against a
// pointer and two doubles, and the letters after "#" against the trailing result pointers.
void txOpsInit() {
  feInstallOpDS<aTextSetSel>("aTextSetSel", "QRR");
  feInstallOpDS<aTextDblSel>("aTextDblSel", "QRR");
  feInstallOpDS<aTextAllSel>("aTextAllSel", "");
  feInstallOpDS<aTextClrSel>("aTextClrSel", "");
  feInstallOpDS<aTextIns>("aTextIns", "S");
  feInstallOpDS<aTextDel>("aTextDel", "");
  feInstallOpDS<aTextCursCtl>("aTextCursCtl", "i");
  feInstallOpDS<aTextSize>("aTextSize", "#I");
  feInstallOpDS<aTextCur>("aTextCur", "#B");
  feInstallOpDS<aTextGetTextStyle>("aTextGetTextStyle", "Q#Q");
  feInstallOpDS<aTextGetParaStyle>("aTextGetParaStyle", "Q#Q");
  feInstallOpDS<aTextGetCharStyle>("aTextGetCharStyle", "Q#Q");
  feInstallOpDS<aTextPutTextStyle>("aTextPutTextStyle", "QOO");
  feInstallOpDS<aTextPutParaStyle>("aTextPutParaStyle", "QOO");
  feInstallOpDS<aTextPutCharStyle>("aTextPutCharStyle", "QOO");
  feInstallOpDS<aTextPutCharStyleX>("aTextPutCharStyleX", "QOO");
  feInstallOpDS<aTextImport>("aTextImport", "Si#B");
  feInstallOpDS<aTextExport>("aTextExport", "Si#i");
  feInstallOpDS<aText>("aText", "O#Q");
  feInstallOpDS<aTextTrack>("aTextTrack", "!A{II}RRBS#B");
  feInstallOpDS<aTextTest>("aTextTest", "!A{II}#B");
  feDefError(kTxNoText, "NoText");
}
