// The feedback is drawn in exclusive-or mode, so drawing it again erases it;
// what stays the same between two snaps (the label at the same point, a
// construction line along the same line) is left on screen rather than
// erased and drawn again, which would flicker. The settings live in each
// document's snap slice as a pointer to a record this module allocates on
// the document's creation event and frees on its removal.
#include "tools/dafeed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/message.h"
#include "base/translate.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/classesc.h"
#include "classes/grid.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/string.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "gx/gxtext.h"
#include "model/achkl.h"
#include "model/ctab.h"
#include "model/ctm.h"
#include "model/docvar.h"
#include "model/gobj.h"
#include "model/stream.h"
#include "model/units.h"
#include "tools/snap.h"
#include "tools/track.h"
#include "tools/tracksnap.h"
#include "ui/windproc.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwobj.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

// ---- Labels ------------------------------------------------------------------------------

struct Label {
  char code;
  const char* text;
};
// daSnapText searches this table by code. The text here is the untranslated fallback, and for the
// line kinds 'a', 'p' and 't' drawLine passes it through uSubstArgs with the line's own label as
// the single argument.
constexpr Label kLabels[] = {
    {'g', "grid"},     {'i', "intersect"}, {'e', "endpoint"}, {'m', "midpoint"},      {'o', "on"},
    {'t', "tangent"},  {'p', "perpendicular"}, {'c', "center"}, {'q', "quadrant"}, {'v', "vertex"},
    {'a', "align:^0"}, {'%', "%point"},   {'B', "behind"},   {'f', "front"},          {'z', "zero"},
    {'n', ""},
};
constexpr int32_t kLabelCount = sizeof kLabels / sizeof kLabels[0];
// Translated texts, made at start-up.
const char* translated[kLabelCount] = {};

// One font for the whole module, used for labels and the coordinate display. The other keys of the
// snap object live in each document's settings, so a font set through one document applies to them
// all.
GxFont labelFont{1, 9, 0};

// ---- The feedback record ----------------------------------------------------------------

constexpr int32_t kMaxLines = 2;
// Set by daFeedbackUpdate on an old line and its equal new line, so that neither the erasing nor
// the drawing pass touches it. It is cleared again before that function returns.
constexpr uint16_t kUnchanged = 0x1;

struct FbLine {
  int32_t kind;
  uint16_t flags;
  GObj* obj;  // referenced
  Vect3 origin;
  // The vector from one end of the line object to the other, not normalised. Parameters from
  // daClipLine count in multiples of it.
  Vect3 dir;
  char label[32];
};

// Everything needed to repeat the last drawing exactly, which is how it is erased. A field changed
// while the feedback is on screen, without erasing first, would leave the old strokes behind.
struct Feedback {
  uint32_t flags;
  Vect3 point;
  int32_t code;
  char label[64];
  int32_t labelLen;
  View* view;  // referenced
  int32_t lineCount;
  FbLine lines[kMaxLines];
};
Feedback fb{};
// Counts strokes of drawLine since the last daFeedbackUpdate began, those that erase included.
int32_t linesDrawn = 0;
// Taken off the screen around drawing that would mix with it.
bool hidden = false;

// ---- Remembered points, alignment, percentages, switch -----------------------------------

struct Remembered {
  int32_t key;
  Vect3 point;
};
// New entries go to the end, and the first entry is the one dropped when the list is full.
Remembered remembered[kDaMaxRemembered];
int32_t rememberedCount = 0;

// Order matters: the list 1 directions come first, then the normal at index list1Count, then the
// list 2 directions. seamAlignDirs and daGetAlignLine select by these positions.
DaAlign table[kDaMaxAlign];
int32_t tableCount = 0;
int32_t list1Count = 0;  // entries of list 1 (the normal follows)
bool tableStale = true;
uint32_t tableSerial = 0;
Vect3 tablePlane[3];

// Both arrays run in parallel and share paramCount. percentsBuild makes them anew from the current
// settings.
double* params = nullptr;   // percent parameters
double* pointsPct = nullptr;  // the same as percentages (the snapper's form)
int32_t paramCount = 0;

bool assistOn = true;

// Borrowed from the active document's slice, which owns the record. It is null until a document
// with settings becomes active, and again after that document is removed.
DaSettings* current = nullptr;
uint16_t snapCls = 0;
AChklEntry* snapChkl = nullptr;

// An empty rectangle switches the coordinate display off.
RECT coordRect{};
HWND coordWindow{};

// ---- Drawing helpers ----------------------------------------------------------------------

bool samePoint(const double a[3], const double b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Pair each call with endXor, which undoes the two pushes in reverse order. The clip keeps the
// strokes inside the view they belong to.
void beginXor(View* view) {
  gxClipPush();
  vwClipToView(view);
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  gxLineStyle(2);
  gxPenWidth(0);
}
void endXor() {
  gxPopState();
  gxClipPop();
}

void drawLabelAt(const double point[3], const char* text, int32_t length, bool bold) {
  int32_t px[2];
  vwWorldToPixel(point, px);
  daDrawLabel(px, text, length, bold);
}

void drawLine(const FbLine& l) {
  double t0 = 0, t1 = 0;
  daClipLine(l.origin, l.dir, false, &t0, &t1);
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = l.origin[k] + t0 * l.dir[k];
    b[k] = l.origin[k] + t1 * l.dir[k];
  }
  fMoveTo(a);
  fLineTo(b);
  // These kinds carry a label of their own and a diamond at the line's origin; other kinds are
  // drawn as a bare line.
  if (l.kind == 'a' || l.kind == 'p' || l.kind == 't') {
    const char* text = daSnapText(l.kind);
    const char* args[1] = {l.label};
    char* label = uSubstArgs(text, static_cast<int32_t>(std::strlen(text)), 1, args, nullptr);
    if (label) {
      drawLabelAt(l.origin, label, static_cast<int32_t>(std::strlen(label)), false);
      uFree(&label);
    }
    ptDrawMode(l.origin, kDaMarkDiamond, -1);
  }
  ++linesDrawn;
}

// Draws the parts the flags name and the lines not marked unchanged.
void drawParts(uint32_t flags) {
  if (flags & kDaLabel) drawLabelAt(fb.point, fb.label, fb.labelLen, fb.code != 'o');
  if (flags & kDaMarker) ptDrawMode(fb.point, kDaMarkCross, -1);
  // The lines do not depend on the flags argument. daFeedbackUpdate relies on this: it passes 0 to
  // erase changed lines while the label and marker stay.
  for (int32_t i = 0; i < fb.lineCount; ++i)
    if (fb.lines[i].kind && !(fb.lines[i].flags & kUnchanged)) drawLine(fb.lines[i]);
}

void releaseLines() {
  for (int32_t i = 0; i < fb.lineCount; ++i)
    if (fb.lines[i].obj) objDeRefT(&fb.lines[i].obj);
  fb.lineCount = 0;
}

void releaseView() {
  if (fb.view) objDeRefT(&fb.view);
}

// A state other than 0 or 1 leaves the current point mark as it is.
void marker(int32_t state) {
  if (state == 0 || state == 1) curPtMarkSet(state, nullptr);
}

// ---- Settings record ----------------------------------------------------------------------

void listSet(double** list, int32_t* count, int32_t* cap, const double* values, int32_t n) {
  // The room grows but does not shrink: after 5 values, a list of 3 reuses the same block. If
  // growing fails, the old values and count stay in place.
  if (n > *cap) {
    auto* grown = static_cast<double*>(std::realloc(*list, sizeof(double) * static_cast<size_t>(n)));
    if (!grown) return;
    *list = grown;
    *cap = n;
  }
  if (n > 0) std::memcpy(*list, values, sizeof(double) * static_cast<size_t>(n));
  *count = n;
}

// The lists are copied value by value, so each document owns and frees its own. Zeroed memory
// gives empty lists with no room, the state listSet starts from.
DaSettings* settingsNew(const DaSettings* from) {
  auto* s = static_cast<DaSettings*>(std::calloc(1, sizeof(DaSettings)));
  if (!s) return nullptr;
  if (from) {
    s->disabled = from->disabled;
    listSet(&s->percents, &s->percentCount, &s->percentCap, from->percents, from->percentCount);
    for (int k = 0; k < 2; ++k) listSet(&s->align[k], &s->alignCount[k], &s->alignCap[k], from->align[k], from->alignCount[k]);
  } else {
    // Angles are in turns: tableAdd names 0 "x" and 0.25 "y". The second list therefore holds the
    // two diagonals, at 45 and -45 degrees.
    constexpr double kList1[] = {0, 0.25}, kList2[] = {0.125, -0.125};
    listSet(&s->align[0], &s->alignCount[0], &s->alignCap[0], kList1, 2);
    listSet(&s->align[1], &s->alignCount[1], &s->alignCap[1], kList2, 2);
  }
  return s;
}

void settingsFree(DaSettings* s) {
  if (!s) return;
  std::free(s->percents);
  std::free(s->align[0]);
  std::free(s->align[1]);
  std::free(s);
}

// The slice is a plain byte array, so the record is copied out and back rather than accessed
// through a cast pointer, which could be misaligned. Changes to the copy take effect with
// sliceStore.
DaSlice sliceLoad(const uint8_t* slice) {
  DaSlice d;
  std::memcpy(&d, slice, sizeof d);
  return d;
}
void sliceStore(uint8_t* slice, const DaSlice& d) { std::memcpy(slice, &d, sizeof d); }

void percentsBuild() {
  std::free(params);
  std::free(pointsPct);
  params = pointsPct = nullptr;
  paramCount = 0;
  // The arrays are already freed and the count is 0 here, so having no settings or no percentages
  // simply leaves no parameters.
  if (!current || current->percentCount <= 0) return;
  const auto room = static_cast<size_t>(current->percentCount) * kDaMaxPerPercent;
  params = static_cast<double*>(std::malloc(room * sizeof(double)));
  pointsPct = static_cast<double*>(std::malloc(room * sizeof(double)));
  if (!params || !pointsPct) return;
  for (int32_t i = 0; i < current->percentCount; ++i) {
    const double p = current->percents[i];
    // Written so that a NaN is skipped as well as a value below 1.
    if (!(p >= 1)) continue;
    // Takes the multiples of each percentage that fall short of the curve's end: 40 gives 0.4 and
    // 0.8, while 100 gives none. kDaMaxPerPercent caps the multiples, which also keeps the writes
    // within the room allocated above.
    for (int32_t k = 1; k <= kDaMaxPerPercent; ++k) {
      const double t = k * p / 100;
      if (!(t < 0.999)) break;
      params[paramCount] = t;
      pointsPct[paramCount++] = k * p;
    }
  }
}

// ---- The snap class ----------------------------------------------------------------------

enum SnapKey : int16_t { kKeyEnable = 1, kKeyPercent, kKeyAlign, kKeyCreate, kKeyFont };
constexpr AChklDef kSnapChkl[] = {{kKeyEnable, "enable", "I"}, {kKeyPercent, "percent", "O"},
                                  {kKeyAlign, "align", "O"},   {kKeyCreate, "create", "O"},
                                  {kKeyFont, "font", "S"},     {0, nullptr, nullptr}};

struct SnapRef {
  ObjHeader head;
  // The object holds the document's id rather than a pointer to its settings. An object that
  // outlives its document then finds no record, and attribute access answers errNoDoc.
  uint32_t docId;
};

DaSettings* settingsOf(const SnapRef* r) {
  DocData* dd = docDataById(r->docId);
  return dd ? sliceLoad(dd->snap).settings : nullptr;
}

int listGet(const double* values, int32_t count, FeObj* out) { return feMakeRealArray(out, values, count); }

// The numbers of an array; non-numbers are skipped.
int listPut(DaSettings* s, int32_t which, const FeObj* value) {
  if (!feIs(value, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(value);
  // Room for at least one value, so an empty array does not depend on what malloc returns for size
  // 0. An empty array then sets an empty list.
  double* values = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(std::max(n, 1))));
  if (!values) return FE_LIMITCHECK;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    double d = 0;
    if (feValNum(feArrayAt(value, i), &d) == 0) values[count++] = d;
  }
  if (which == 0)
    listSet(&s->percents, &s->percentCount, &s->percentCap, values, count);
  else
    listSet(&s->align[which - 1], &s->alignCount[which - 1], &s->alignCap[which - 1], values, count);
  std::free(values);
  // Just the current document has derived tables. Another document's lists are turned into tables
  // when it becomes current in daDocSettings.
  if (s == current) which == 0 ? percentsBuild() : daAlignBuild();
  return 0;
}

int attrGet(const SnapRef* r, const FeObj* key, FeObj* out) {
  DaSettings* s = settingsOf(r);
  if (!s) return errNoDoc;
  AChklValue rec;
  switch (uiAIdl(snapChkl, key, &rec)) {
    // The record stores the disabled bits and the script sees the complement. With nothing
    // disabled, "enable" reads as -1, all bits set; attrPut inverts the value again on the way in.
    case kKeyEnable: feMakeInt(out, static_cast<int32_t>(~s->disabled)); return 0;
    case kKeyPercent: return listGet(s->percents, s->percentCount, out);
    case kKeyAlign: return listGet(s->align[0], s->alignCount[0], out);
    case kKeyCreate: return listGet(s->align[1], s->alignCount[1], out);
    case kKeyFont: {
      char text[128];
      const int32_t n = gxFontSpecText(&labelFont, text, sizeof text);
      // Keeps the length within the buffer whatever count the call reports, a negative one
      // included.
      return feMakeString(out, text, std::clamp<int32_t>(n, 0, static_cast<int32_t>(sizeof text) - 1));
    }
    default: return FE_UNKNOWNKEY;
  }
}

int attrPut(const SnapRef* r, const FeObj* key, const FeObj* value) {
  DaSettings* s = settingsOf(r);
  if (!s) return errNoDoc;
  AChklValue rec;
  const int id = uiAIdl(snapChkl, key, &rec);
  switch (id) {
    case kKeyPercent: return listPut(s, 0, value);
    case kKeyAlign: return listPut(s, 1, value);
    case kKeyCreate: return listPut(s, 2, value);
    case kKeyEnable:
    case kKeyFont: {
      // Here 0 from uiAChkl means the value was not accepted. The record's own error is preferred,
      // with a type check as the fallback.
      if (uiAChkl(snapChkl, key, value, &rec) == 0 || rec.error) return rec.error ? rec.error : FE_TYPECHECK;
      if (id == kKeyEnable) {
        s->disabled = ~static_cast<uint32_t>(rec.number);
      } else {
        GxFont f = labelFont;
        gxParseFontSpec(static_cast<const char*>(rec.ptr), rec.number, &f);
        labelFont = f;
      }
      return 0;
    }
    default: return FE_UNKNOWNKEY;
  }
}

int32_t snapMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* r = static_cast<SnapRef*>(rec);
  switch (msg) {
    // Frees just the small reference record. The settings belong to the document's slice and stay.
    case objmFree: uFree(&r); return 0;
    case objmAttrGet: return attrGet(r, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(r, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    default: return OBJ_NOT_APPLICABLE;
  }
}

// ---- Seams --------------------------------------------------------------------------------

void seamFeedbackUpdate(SnapState* s) { daFeedbackUpdate(s); }
int32_t seamFeedbackLine(int32_t i, SnapLine* out) {
  if (i < 0 || i >= fb.lineCount) return -1;
  out->kind = fb.lines[i].kind;
  // The pointer is handed out without adding a reference; fb holds the one that releaseLines gives
  // up.
  out->obj = fb.lines[i].obj;
  out->label = fb.lines[i].label;
  return 0;
}
int32_t seamRemembered(int32_t i, int32_t* key, double out[3]) {
  if (i < 0 || i >= rememberedCount) return -1;
  *key = remembered[i].key;
  vectCopy3(remembered[i].point, out);
  return 0;
}
// Without a current document no snap kind counts as disabled.
uint32_t seamDisabled() { return current ? current->disabled : 0; }
// Gives percentages such as 40, where daPercentParams gives the fractions such as 0.4 for the same
// entries.
int32_t seamPercents(const double** out) {
  *out = pointsPct;
  return paramCount;
}
int32_t seamAlignDirs(int32_t which, SnapDir* out, int32_t max) {
  daAlignUpdate();
  // A value of 1 stops before the normal; any other value takes in the normal and list 2 as well.
  // With the default lists that is 2 entries against 5, before those seen end-on are dropped.
  const int32_t end = which == 1 ? list1Count : tableCount;
  int32_t n = 0;
  for (int32_t i = 0; i < end && n < max; ++i) {
    // Bit 1 marks a direction with no extent on the screen, set by daAlignUpdate. It cannot guide
    // an alignment in this view.
    if (table[i].flags & 1) continue;
    vectCopy3(table[i].world, out[n].dir);
    out[n++].label = table[i].label;
  }
  return n;
}
void seamHide() {
  // Hiding twice must not draw twice, since the second exclusive-or pass would bring the feedback
  // back. The hidden flag makes a repeated call do nothing.
  if (!(fb.flags & kDaShown) || hidden || !vwGetCurView()) return;
  beginXor(fb.view);
  for (int32_t i = 0; i < fb.lineCount; ++i) fb.lines[i].flags = 0;
  drawParts(fb.flags);
  endXor();
  hidden = true;
}
void seamShow() {
  if (!hidden) return;
  // Cleared before the view is tested, so the module stops treating the feedback as hidden even
  // when there is no view to draw in.
  hidden = false;
  if (!vwGetCurView()) return;
  beginXor(fb.view);
  drawParts(fb.flags);
  endXor();
}
void seamDrawLabel(const char* label, const int32_t pixel[2]) {
  gxPushState();
  gxMode(kGxXor);
  daDrawLabel(pixel, label, label ? static_cast<int32_t>(std::strlen(label)) : 0, false);
  gxPopState();
}

}  // namespace

// ---- Labels -------------------------------------------------------------------------------

const char* daSnapText(int32_t code) {
  for (int32_t i = 0; i < kLabelCount; ++i)
    if (kLabels[i].code == code) return translated[i] ? translated[i] : kLabels[i].text;
  return "";
}

void daDrawLabel(const int32_t pixel[2], const char* text, int32_t length, bool bold) {
  // A missing or empty text is accepted and draws nothing, which lets seamDrawLabel pass a null
  // label with length 0.
  if (!text || length <= 0) return;
  GxFont f = labelFont;
  if (bold) f.style |= kGxBold;
  // The text starts 5 pixels right of the point and 5 above it, as y grows downwards.
  gxDrawCachedText(POINT{pixel[0] + 5, pixel[1] - 5}, &f, text, length);
}

// ---- Feedback -----------------------------------------------------------------------------

void daDrawFeedback(int32_t redraw, int32_t state) {
  // Draws without erasing, so it suits a screen from which the feedback is already gone; with the
  // feedback still visible, the same strokes would remove it.
  if (!vwGetCurView() || !(fb.flags & kDaShown)) return;
  hidden = false;
  // With redraw 0 no drawing state is set up here, so the caller's state applies.
  if (redraw) beginXor(fb.view);
  drawParts(fb.flags);
  marker(state);
  if (redraw) endXor();
}

int32_t daClearFeedback(int32_t redraw) {
  const int32_t held = fb.lineCount;
  // Hidden feedback is already off the screen, and drawing it now would put it back.
  if ((fb.flags & kDaShown) && !hidden && vwGetCurView()) {
    for (int32_t i = 0; i < fb.lineCount; ++i) fb.lines[i].flags = 0;
    if (redraw) beginXor(fb.view);
    drawParts(fb.flags);
    if (redraw) endXor();
  }
  curPtMarkSet(0, nullptr);
  // The references have to be given up before the record is overwritten, or the pointers to them
  // would be lost.
  releaseLines();
  releaseView();
  fb = Feedback{};
  hidden = false;
  return held;
}

namespace {

// The label's code: a selected arc offers its centre among its vertices,
// and the user is told it is the centre.
int32_t labelCode(const SnapState* s) {
  if (s->code != 'v' || s->objCount != 1 || !s->obj || objInClass(s->obj, "arc") <= 0) return s->code;
  double centre[3], radius = 0;
  if (arcInfo(reinterpret_cast<const ArcObj*>(s->obj), centre, &radius, nullptr, nullptr) != 0) return s->code;
  // The squared distance is compared, so the point must lie within 1e-15 of the centre to be
  // labelled as one.
  return vectDistSq3(centre, s->point) < 1e-30 ? 'c' : s->code;
}

}  // namespace

// The order is fixed: compare new lines with old, erase what changed using the old record, release
// it, fill in the new one, then draw what is new. Erasing after the record changed would repeat
// the wrong strokes.
void daFeedbackUpdate(SnapState* s) {
  linesDrawn = 0;
  int32_t code = s->code;
  int32_t count = std::clamp(s->objCount, 0, kMaxLines);
  GObj* objs[kMaxLines] = {s->obj, s->obj2};
  // A crossing of two grid lines is reported as a plain grid point, without drawing the two lines.
  if (code == 'i' && count == 2 && s->lineKind[0] == 'g' && s->lineKind[1] == 'g') {
    code = 'g';
    count = 0;
  }
  // The new lines, compared with those on screen.
  FbLine next[kMaxLines]{};
  int32_t nextCount = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (!s->lineKind[k] || !objs[k]) continue;
    FbLine& l = next[nextCount];
    double end[3];
    // A skipped object does not advance nextCount, so the next one reuses this slot and the lines
    // stay contiguous.
    if (lineGetEnds(objs[k], l.origin, end) != 0) continue;
    vectSub3(end, l.origin, l.dir);
    l.kind = s->lineKind[k];
    l.obj = objs[k];
    // At most 31 characters are copied into a zeroed array, so the label stays terminated when it
    // is cut.
    if (s->lineLabel[k]) std::strncpy(l.label, s->lineLabel[k], sizeof l.label - 1);
    for (int32_t j = 0; j < fb.lineCount; ++j) {
      FbLine& o = fb.lines[j];
      // Ends are compared exactly, so a line counts as unchanged if repeating it would hit the
      // same pixels.
      if (o.kind == l.kind && samePoint(o.origin, l.origin) && samePoint(o.dir, l.dir)) {
        o.flags |= kUnchanged;
        l.flags |= kUnchanged;
      }
    }
    ++nextCount;
  }
  if (hidden) {
    // Nothing of the old feedback is on screen.
    for (int32_t j = 0; j < fb.lineCount; ++j) fb.lines[j].flags = 0;
    for (int32_t k = 0; k < nextCount; ++k) next[k].flags = 0;
    fb.flags = 0;
    hidden = false;
  }
  const bool stays = (fb.flags & kDaLabel) && fb.code == code && samePoint(fb.point, s->point);
  // Erase the rest of the old feedback.
  if ((fb.flags & kDaShown) && vwGetCurView()) {
    beginXor(fb.view);
    // The unchanged lines are skipped inside drawParts, so passing 0 still erases the lines that
    // are gone.
    drawParts(stays ? 0u : fb.flags & (kDaLabel | kDaMarker));
    endXor();
  }
  releaseLines();
  releaseView();
  // What is still on screen from the old feedback. When the point or code differs this is 0 and
  // everything is drawn again.
  const uint32_t kept = stays ? fb.flags & (kDaLabel | kDaMarker) : 0u;
  fb.code = code;
  vectCopy3(s->point, fb.point);
  // When the code was turned into 'g' above, labelCode is bypassed, as it would answer with the
  // original code.
  const char* text = daSnapText(code == s->code ? labelCode(s) : code);
  fb.labelLen = static_cast<int32_t>(std::min(std::strlen(text), sizeof fb.label - 1));
  std::memcpy(fb.label, text, static_cast<size_t>(fb.labelLen));
  fb.label[fb.labelLen] = 0;
  fb.view = vwGetCurView();
  // Holding the view keeps it available for erasing later, when another view may be current.
  if (fb.view) objRef(fb.view);
  for (int32_t k = 0; k < nextCount; ++k) {
    fb.lines[k] = next[k];
    objRef(fb.lines[k].obj);
  }
  fb.lineCount = nextCount;
  uint32_t flags = kDaShown | kDaLabel | kDaMarker;
  // The snap text "n" asks for no marker; the label and lines are still drawn.
  if (std::strcmp(s->snapText ? s->snapText : s->snapStr, "n") == 0) flags &= ~kDaMarker;
  fb.flags = flags;
  // Draw only what is new.
  if (vwGetCurView()) {
    beginXor(fb.view);
    // With label and marker both kept, the bits left over draw neither, and just the lines not
    // marked unchanged appear.
    drawParts(flags & ~kept);
    endXor();
  }
  daShowCoords(fb.point);
  // The marks apply to this update alone. Left set, they would keep the next erase from removing
  // these lines.
  for (int32_t k = 0; k < fb.lineCount; ++k) fb.lines[k].flags &= ~kUnchanged;
}

uint32_t daFeedbackFlags() { return fb.flags; }
int32_t daFeedbackCode() { return fb.code; }
const char* daFeedbackLabel() { return fb.label; }
int32_t daFeedbackLinesDrawn() { return linesDrawn; }

// ---- Remembered points -------------------------------------------------------------------

namespace {
void rememberedMark(const Remembered& r) {
  // Just points with the key 'c' show a mark. As it is drawn in exclusive-or mode, a second call
  // for the same point removes it.
  if (r.key != 'c' || !vwGetCurView()) return;
  gxPushState();
  gxMode(kGxXor);
  ptDrawMode(r.point, kDaMarkPlus, -1);
  gxPopState();
}
}  // namespace

void daRememberPt(const double point[3], int32_t key) {
  for (int32_t i = 0; i < rememberedCount; ++i) {
    if (remembered[i].key != key || !samePoint(remembered[i].point, point)) continue;
    // A repeated point swaps places with the last entry instead of being added: with A, B, C held,
    // remembering A gives C, B, A. Its mark is left alone, since drawing it again would erase it.
    if (i != rememberedCount - 1) std::swap(remembered[i], remembered[rememberedCount - 1]);
    return;
  }
  if (rememberedCount == kDaMaxRemembered) {
    // The mark of the entry about to be dropped is erased while its point is still known.
    rememberedMark(remembered[0]);
    std::memmove(remembered, remembered + 1, sizeof(Remembered) * (kDaMaxRemembered - 1));
    --rememberedCount;
  }
  Remembered& r = remembered[rememberedCount++];
  r.key = key;
  vectCopy3(point, r.point);
  rememberedMark(r);
}

void daRememberedDraw() {
  for (int32_t i = 0; i < rememberedCount; ++i) rememberedMark(remembered[i]);
}

void daForgetRemembered() {
  // Drawing the marks a second time erases them, so this must come before the count is reset.
  daRememberedDraw();
  rememberedCount = 0;
}

int32_t daRememberedCount() { return rememberedCount; }

// ---- Clipping -----------------------------------------------------------------------------

void daClipLine(const double point[3], const double dir[3], bool plotLimits, double* first, double* last) {
  // Without plot limits the window is taken as 0 to 32767 on both axes. The limits may come in
  // either order, hence the min and max below.
  double lo[2] = {0, 0}, hi[2] = {32767, 32767};
  if (plotLimits) {
    double b[4], scale = 0;
    if (vwGetPlotLimits(b, &scale) == 0) {
      lo[0] = std::min(b[0], b[2]);
      hi[0] = std::max(b[0], b[2]);
      lo[1] = std::min(b[1], b[3]);
      hi[1] = std::max(b[1], b[3]);
    }
  }
  const double* m = vwGetCurOut();
  double p[3] = {point[0], point[1], point[2]}, d[3] = {dir[0], dir[1], dir[2]};
  if (m) {
    // The matrix has three rows of four. The point takes the translation in the fourth column; the
    // direction does not, being a difference of points.
    for (int r = 0; r < 3; ++r) {
      p[r] = m[4 * r] * point[0] + m[4 * r + 1] * point[1] + m[4 * r + 2] * point[2] + m[4 * r + 3];
      d[r] = m[4 * r] * dir[0] + m[4 * r + 1] * dir[1] + m[4 * r + 2] * dir[2];
    }
  }
  double t0 = -1e99, t1 = 1e99;
  bool limited = false;
  for (int k = 0; k < 2; ++k) {
    // A direction with no part along this axis sets no limit there and would divide by zero. For x
    // = 100 and a direction of (10, 0), the x axis alone limits the line, from t = -10 to 3266.7.
    if (!(std::fabs(d[k]) > 1e-99)) continue;
    double a = (lo[k] - p[k]) / d[k], b = (hi[k] - p[k]) / d[k];
    if (a > b) std::swap(a, b);
    t0 = limited ? std::max(t0, a) : a;
    t1 = limited ? std::min(t1, b) : b;
    limited = true;
  }
  // A line seen end-on has no limit from x or y. Its extent is taken in depth instead, as far as
  // the point's greatest distance to an edge of the window.
  if (!limited && std::fabs(d[2]) > 1e-99) {
    const double far = std::max({p[0] - lo[0], hi[0] - p[0], p[1] - lo[1], hi[1] - p[1]});
    const double r = std::fabs(far / d[2]);
    t0 = -r;
    t1 = r;
  }
  *first = t0;
  *last = t1;
}

// ---- Alignment table ---------------------------------------------------------------------

namespace {
void tableClear() {
  // The table owns its labels, which is why tableAdd copies even the fixed names.
  for (int32_t i = 0; i < tableCount; ++i) uFree(&table[i].label);
  tableCount = list1Count = 0;
}

void tableAdd(double angle, const char* fixed) {
  // Entries beyond the table's room are dropped silently.
  if (tableCount >= kDaMaxAlign) return;
  DaAlign& e = table[tableCount++];
  e = DaAlign{};
  e.angle = angle;
  if (fixed) {
    vectSet3(e.plane, 0, 0, 1);
  } else {
    double c = 0, s = 0;
    uCosSin(angle, &c, &s);
    vectSet3(e.plane, c, s, 0);
  }
  const char* name = fixed ? fixed : angle == 0 ? "x" : angle == 0.25 ? "y" : nullptr;
  if (name) {
    const auto n = static_cast<int32_t>(std::strlen(name));
    uAllocT(&e.label, nullptr, n + 1);
    if (e.label) std::memcpy(e.label, name, static_cast<size_t>(n) + 1);
  } else {
    int32_t length = 0;
    aAngleToString(angle, &e.label, &length);
  }
}
}  // namespace

void daAlignBuild() {
  // Takes the feedback off the screen before the directions change; callers need not clear it
  // themselves.
  daClearFeedback(1);
  tableClear();
  if (current) {
    for (int32_t i = 0; i < current->alignCount[0]; ++i) tableAdd(current->align[0][i], nullptr);
    // Taken before the normal is added, so list1Count is also the normal's index.
    list1Count = tableCount;
    tableAdd(0, "z");
    for (int32_t i = 0; i < current->alignCount[1]; ++i) tableAdd(current->align[1][i], nullptr);
  }
  // The entries hold just plane coordinates at this point. The next daAlignUpdate fills in their
  // world and screen directions.
  tableStale = true;
}

void daAlignUpdate() {
  Vect3 plane[3];
  for (int k = 0; k < 3; ++k) vwWPVect(k, plane[k]);
  const uint32_t serial = ctmGetSerial();
  // Cached directions hold while the work plane's axes and the matrix serial are the same. The
  // stale mark forces the work after a rebuild, when neither of those has changed.
  bool same = !tableStale && serial == tableSerial;
  for (int k = 0; k < 3 && same; ++k) same = samePoint(plane[k], tablePlane[k]);
  if (same) return;
  tableStale = false;
  tableSerial = serial;
  std::memcpy(tablePlane, plane, sizeof plane);
  const double* m = vwGetCurOut();
  for (int32_t i = 0; i < tableCount; ++i) {
    DaAlign& e = table[i];
    for (int k = 0; k < 3; ++k) e.world[k] = e.plane[0] * plane[0][k] + e.plane[1] * plane[1][k] + e.plane[2] * plane[2][k];
    for (int r = 0; r < 3; ++r)
      e.screen[r] = m ? m[4 * r] * e.world[0] + m[4 * r + 1] * e.world[1] + m[4 * r + 2] * e.world[2] : e.world[r];
    e.len2 = e.screen[0] * e.screen[0] + e.screen[1] * e.screen[1];
    // Exactly zero means the direction points straight at the viewer, and the integer direction
    // below then stays 0, 0.
    e.flags = e.len2 == 0 ? 1u : 0u;
    const double len = std::sqrt(e.len2);
    // A unit direction scaled to 4096: a diagonal at 45 degrees gives 2896 on each axis.
    e.idir[0] = len > 0 ? static_cast<int32_t>(std::lround(e.screen[0] / len * 4096)) : 0;
    e.idir[1] = len > 0 ? static_cast<int32_t>(std::lround(e.screen[1] / len * 4096)) : 0;
  }
}

int32_t daAlignCount() { return tableCount; }
const DaAlign* daAlignEntry(int32_t i) { return i >= 0 && i < tableCount ? &table[i] : nullptr; }

int32_t daGetAlignLine(int32_t index, double plane[3], double world[3]) {
  // Index list1Count is allowed and gives the normal. With the default lists 0 is x, 1 is y and 2
  // is z, while the list 2 entries are refused.
  if (index < 0 || index > list1Count || index >= tableCount) return -1;
  daAlignUpdate();
  vectCopy3(table[index].plane, plane);
  vectCopy3(table[index].world, world);
  return 0;
}

int32_t daPercentParams(const double** out) {
  *out = params;
  return paramCount;
}

// ---- Documents ----------------------------------------------------------------------------

void daDocSettings(int32_t op, uint8_t* slice) {
  DaSlice d = sliceLoad(slice);
  switch (op) {
    case 1:
      d = DaSlice{};
      d.cls = snapCls;
      // A new document starts with a copy of the current document's settings, or with the defaults
      // when there is none.
      d.settings = settingsNew(current);
      sliceStore(slice, d);
      break;
    case 2:
      // current is dropped and the tables rebuilt before the record is freed, so nothing derived
      // from it outlives it.
      if (d.settings == current) {
        current = nullptr;
        percentsBuild();
        daAlignBuild();
      }
      settingsFree(d.settings);
      d.settings = nullptr;
      // Writes the null pointer back, so a later event on this slice finds no settings instead of
      // a freed record.
      sliceStore(slice, d);
      break;
    case 4:
    case 11:
      // A slice without settings leaves the previous document's settings in force.
      if (d.settings) {
        current = d.settings;
        percentsBuild();
        daAlignBuild();
      }
      break;
    default: break;
  }
}

DaSettings* daCurrentSettings() { return current; }
uint16_t daSnapClass() { return snapCls; }

int daGetSnapObj(DocData* record, FeObj* out) {
  if (!record) return errNoDoc;
  DaSlice d = sliceLoad(record->snap);
  d.cls = snapCls;
  sliceStore(record->snap, d);
  SnapRef* ref = nullptr;
  uAllocT(&ref, nullptr, 1);
  if (!ref) return FE_LIMITCHECK;
  ref->head.cls = snapCls;
  ref->docId = record->docId;
  feFobMake(out, ref);
  return 0;
}

int daSnapOfDocument(Doc* doc, FeObj* out) { return daGetSnapObj(doc ? docDataOf(doc) : nullptr, out); }

// Takes 0 for the percentages, 1 and 2 for the alignment lists, and rebuilds the matching tables
// at once. Without a current document the call has no effect.
void daSetList(int32_t which, const double* values, int32_t count) {
  if (!current) return;
  if (which == 0) {
    listSet(&current->percents, &current->percentCount, &current->percentCap, values, count);
    percentsBuild();
  } else {
    listSet(&current->align[which - 1], &current->alignCount[which - 1], &current->alignCap[which - 1], values, count);
    daAlignBuild();
  }
}

bool daIsOn() { return assistOn; }
void daSetOn(bool on) { assistOn = on; }

// ---- Preference variables ----------------------------------------------------------------

namespace {
// A stored count is refused when the doubles cannot be in what is left.
bool countFits(IOStream* s, int32_t count) { return count >= 0 && count <= s->size - s->pos; }
}  // namespace

// Serves reading and writing alike, with the stream deciding the direction, and returns the bytes
// handled, or 0 for an unknown name.
int32_t daPrefIO(const char* name, void*, IOStream* s) {
  const bool reading = ioReading(s);
  if (std::strcmp(name, "$HITRAD") == 0) {
    DocData* dd = docDataCur();
    int32_t radius = dd ? dd->hitRadius : 8;
    const int32_t bytes = ioFormat(s, "i", &radius);
    if (reading && dd) dd->hitRadius = snapClampRadius(radius);
    return bytes;
  }
  if (std::strcmp(name, "$DASSIST") == 0) {
    int32_t on = assistOn ? 1 : 0;
    const int32_t bytes = ioFormat(s, "l", &on);
    if (reading) assistOn = on != 0;
    return bytes;
  }
  // With no current settings this empty record is used, so writing stores counts of zero and
  // reading works but keeps nothing.
  DaSettings none{};
  DaSettings* st = current ? current : &none;
  if (std::strcmp(name, "$MIDPT") == 0) {
    int32_t count = st->percentCount;
    int32_t bytes = ioFormat(s, "i", &count);
    if (!reading) return bytes + ioFormat(s, "*d", count, st->percents);
    if (!countFits(s, count)) return bytes;
    auto* values = static_cast<double*>(std::calloc(static_cast<size_t>(std::max(count, 1)), sizeof(double)));
    if (!values) return bytes;
    bytes += ioFormat(s, "*d", count, values);
    // The values go to a temporary list first, so a read that fails part way leaves the current
    // settings unchanged.
    if (current && !s->failed) {
      listSet(&current->percents, &current->percentCount, &current->percentCap, values, count);
      percentsBuild();
    }
    std::free(values);
    return bytes;
  }
  if (std::strcmp(name, "$ALIGNV") == 0) {
    int32_t version = 1;
    int32_t counts[2] = {st->alignCount[0], st->alignCount[1]};
    int32_t bytes = ioFormat(s, "i", &version);
    if (version != 1) return version;
    bytes += ioFormat(s, "ii", &counts[0], &counts[1]);
    if (!reading) return bytes + ioFormat(s, "*d*d", counts[0], st->align[0], counts[1], st->align[1]);
    // The two lists follow each other in the stream, so their sum has to fit as well as each
    // count.
    if (!countFits(s, counts[0]) || !countFits(s, counts[1]) || !countFits(s, counts[0] + counts[1])) return bytes;
    double* lists[2] = {};
    for (int k = 0; k < 2; ++k)
      lists[k] = static_cast<double*>(std::calloc(static_cast<size_t>(std::max(counts[k], 1)), sizeof(double)));
    if (lists[0] && lists[1]) {
      bytes += ioFormat(s, "*d*d", counts[0], lists[0], counts[1], lists[1]);
      if (current && !s->failed) {
        for (int k = 0; k < 2; ++k)
          listSet(&current->align[k], &current->alignCount[k], &current->alignCap[k], lists[k], counts[k]);
        daAlignBuild();
      }
    }
    std::free(lists[0]);
    std::free(lists[1]);
    return bytes;
  }
  return 0;
}

// ---- Coordinates --------------------------------------------------------------------------

void daSetCoordRect(const int32_t rect[4]) {
  coordRect = RECT{rect[0], rect[1], rect[2], rect[3]};
  // Remembers the window the rectangle belongs to; daShowCoords draws nothing while another window
  // is selected.
  gxGetWindow(&coordWindow);
}

void daShowCoords(const double point[3]) {
  if (coordRect.right <= coordRect.left || coordRect.bottom <= coordRect.top) return;
  HWND here{};
  gxGetWindow(&here);
  if (here != coordWindow) return;
  double p[3];
  vwWPXVect(2, point, nullptr, p);
  // Integer division: a width of 100 gives columns of 33, with separators at 33 and 66 and one
  // pixel left over at the right.
  const int32_t third = (coordRect.right - coordRect.left) / 3;
  gxPushState();
  gxNormal();
  const bool inverted = ctabInverted();
  GxFont previous;
  gxSetFont(&labelFont, &previous);
  for (int k = 0; k < 3; ++k) {
    GxRect column;
    gxSetRect(&column, coordRect.left + k * third, coordRect.top, coordRect.left + (k + 1) * third, coordRect.bottom);
    gxRect(inverted ? 4 : 5, &column);
    // One byte more than the limit passed below, and zeroed, so the text is terminated at full
    // length.
    char text[65] = {};
    unitLengthToStr(p[k], text, 64, 0);
    gxDrawString(POINT{column.left + 2, column.bottom - 2}, text, 0, static_cast<int32_t>(std::strlen(text)));
  }
  for (int k = 1; k < 3; ++k) {
    gxMoveTo(POINT{coordRect.left + k * third, coordRect.top});
    gxLineTo(POINT{coordRect.left + k * third, coordRect.bottom});
  }
  gxSetFont(&previous, nullptr);
  gxPopState();
}

// ---- Start-up -----------------------------------------------------------------------------

void daInitState() {
  for (int32_t i = 0; i < kLabelCount; ++i) {
    const char* out = nullptr;
    // A null entry marks a text that is empty or has no translation, and daSnapText then falls
    // back to kLabels.
    translated[i] = kLabels[i].text[0] && translate(0, kLabels[i].text, &out) == 0 ? out : nullptr;
  }
  docVarDef(daPrefIO, {"$MIDPT", "$ALIGNV", "$HITRAD", "$DASSIST"});
  snapCls = objClassDefD("snap", 0, snapMethod);
  // Frees an earlier table first, so start-up can run again after an earlier run.
  uiAChklFree(&snapChkl);
  uiDefAChkl(&snapChkl, kSnapChkl);
  current = nullptr;
  assistOn = true;
  labelFont = GxFont{1, 9, 0};
}

void daClose() {
  releaseLines();
  releaseView();
  fb = Feedback{};
  rememberedCount = 0;
  tableClear();
  current = nullptr;
  // With current already null, this just frees the percent arrays. The documents' own settings
  // records are freed by daDocSettings on removal.
  percentsBuild();
  uiAChklFree(&snapChkl);
  for (const char*& t : translated) t = nullptr;
  coordRect = RECT{};
  coordWindow = HWND{};
}

// Makes the rest of the program call this module through function tables. Tracking, grid
// alignment, view redraws and document events reach it this way, so until this has run, they do
// not use the functions here.
void daConnect() {
  trackSnapSeams.clearFeedback = daClearFeedback;
  trackSnapSeams.drawFeedback = daDrawFeedback;
  trackSnapSeams.snapLabel = daSnapText;
  trackSnapSeams.drawLabel = seamDrawLabel;
  trackSnapSeams.feedbackUpdate = seamFeedbackUpdate;
  trackSnapSeams.feedbackLine = seamFeedbackLine;
  trackSnapSeams.remember = daRememberPt;
  trackSnapSeams.remembered = seamRemembered;
  trackSnapSeams.forgetRemembered = daForgetRemembered;
  trackSnapSeams.disabled = seamDisabled;
  trackSnapSeams.percents = seamPercents;
  trackSnapSeams.alignDirs = seamAlignDirs;
  trackSnapSeams.enabled = daIsOn;
  gridAlignSeams.getAlignLine = [](int32_t i, double plane[3], double world[3]) -> int {
    return daGetAlignLine(i, plane, world);
  };
  gridAlignSeams.refresh = daAlignUpdate;
  vwSnapFeedbackSeams.erase = seamHide;
  vwSnapFeedbackSeams.redraw = seamShow;
  uiSeams.daClearFeedback = daClearFeedback;
  docDataOwners.snapSlice = daDocSettings;
  docSliceOwners.snap = daSnapOfDocument;
}
