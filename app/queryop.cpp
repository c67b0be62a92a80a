/*
 * Implements script operators that track the mouse, show system dialogs, format values and run
 * script procedures when the program raises events. Point queries and strokes draw their feedback
 * in xor, so drawing the same shape a second time removes it, and each shape has to be drawn an
 * even number of times before the graphics state is popped. Query results go straight onto the
 * operand stack, while the other operators fill the slots they are given. Event subscriptions are
 * first marked as pending and then run in passes once a command ends, so a procedure does not run
 * in the middle of the command that triggered it.
 */
#include "app/queryop.h"

// The query origin, the 16 custom colours and the event subscriptions are
// process-wide: the scripts and the colour dialog share them.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "base/strutil.h"
#include "classes/arcgeom.h"
#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/event.h"
#include "model/vect.h"
#include "platform/win/commdlg.h"
#include "platform/win/user.h"
#include "tools/ietrack.h"
#include "ui/wind.h"
#include "view/wplane.h"

namespace {

// Zero until a script sets it through aQueryOrigin or an "origin" or "originv" query stores its
// first point here. It is read by "delta0" when a single point was tracked.
double queryOrigin[3];
COLORREF customColors[16];

// Compares without regard to case, ASCII or as the C locale settings decide. Event names go
// through findEvent instead, which is case-sensitive.
bool sameText(FeText a, std::string_view b) {
  if (static_cast<size_t>(a.length) != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a.text[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// --- Point queries -------------------------------------------------------------

struct QueryKind {
  const char* name;
  // Passed to ieTrack as the number of points to collect; pushQueryValue still checks how many
  // really arrived.
  int32_t points;
};
constexpr QueryKind kQueryKinds[] = {{"point", 1}, {"origin", 1},  {"delta0", 1},  {"angle", 2},  {"length", 2},
                                     {"delta", 2}, {"ptdir", 2},   {"originv", 2}, {"offset", 2}};

// The feedback line from the first to the second point, drawn in xor.
struct QueryLine {
  // True while the line is on the screen. from and to must stay unchanged during that time,
  // because erasing means drawing the same line again.
  bool shown = false;
  double from[3], to[3];
};
QueryLine queryLine;

// The end points are converted from world to pixel coordinates at each call, so the erasing call
// hits the same pixels only while the view is unchanged.
void drawQueryLine() {
  int32_t a[2], b[2];
  vwWorldToPixel(queryLine.from, a);
  vwWorldToPixel(queryLine.to, b);
  gxLineStyle(2);
  gxPenWidth(1);
  gxMoveTo(POINT{a[0], a[1]});
  gxLineTo(POINT{b[0], b[1]});
}

void toggleQueryLine() {
  if (queryLine.shown) drawQueryLine();
  queryLine.shown = false;
}

// Tracking callback. The old line is erased before from and to are overwritten; in the other order
// its end points would be lost and it would stay on the screen. With fewer than two points nothing
// is redrawn.
int queryStep(IePoint* buffer, int32_t count, const IePoint*, int32_t, void*) {
  toggleQueryLine();
  if (count >= 2) {
    vectCopy3(buffer[0].point, queryLine.from);
    vectCopy3(buffer[1].point, queryLine.to);
    drawQueryLine();
    queryLine.shown = true;
  }
  return 0;
}

// Gives the script one array object holding n reals, rather than n separate operands.
void pushPlaneReals(const double* values, int32_t n) {
  FeObj array;
  feMakeArray(&array, nullptr, n);
  for (int32_t i = 0; i < n; ++i) feMakeReal(feGetPtr(&array, i), values[i]);
  fePushOpStack(&array);
  feFree(&array);
}

// Pushes the kind's value from the tracked world points; false for none.
bool pushQueryValue(std::string_view kind, const IePoint* pts, int32_t count) {
  // Nothing was tracked, so nothing is pushed and aQuery reports 0 to the script.
  if (count < 1) return false;
  const double* p = pts[0].point;
  const double* q = count >= 2 ? pts[1].point : nullptr;
  double v[3];
  // In this function the first argument of feVect3Push is 1 for positions and 0 for differences
  // between positions.
  if (kind == "point") return feVect3Push(1, p) == 0;
  if (kind == "origin") {
    vectCopy3(p, queryOrigin);
    return feVect3Push(1, p) == 0;
  }
  // With two points this is their difference; with one it is the difference from the stored query
  // origin. For an origin of (1,0,0) and a point at (5,0,0) the result is (4,0,0).
  if (kind == "delta0") return feVect3Push(0, q ? vectSub3(q, p, v) : vectSub3(p, queryOrigin, v)) == 0;
  // The kinds below need a second point; stopping here keeps q from being dereferenced as null.
  if (!q) return false;
  if (kind == "angle") {
    double a[3], b[3];
    vwWPXVect(2, p, nullptr, a);
    vwWPXVect(2, q, nullptr, b);
    return feRealPush(vectAngle2(a, b, 0)) == 0;
  }
  if (kind == "length") return feRealPush(PtDistance3(p, q)) == 0;
  if (kind == "delta") return feVect3Push(0, vectSub3(q, p, v)) == 0;
  // Leaves two operands: the first point, and above it the difference to the second.
  if (kind == "ptdir") {
    feVect3Push(1, p);
    return feVect3Push(0, vectSub3(q, p, v)) == 0;
  }
  // Also moves the query origin, as "origin" does. The array holds the converted first point in
  // elements 0 to 2 and the converted difference in 3 to 5.
  if (kind == "originv") {
    vectCopy3(p, queryOrigin);
    double plane[6];
    vwWPXVect(2, p, nullptr, plane);
    vwWPXVect(3, vectSub3(q, p, v), nullptr, plane + 3);
    pushPlaneReals(plane, 6);
    return true;
  }
  // Pushes the midpoint and then the distance on top. Points (0,0,0) and (4,0,0) give (2,0,0) and
  // 4.
  if (kind == "offset") {
    double mid[3];
    vectAdd3(p, q, mid);
    vectScale3(0.5, mid, mid);
    feVect3Push(1, mid);
    return feRealPush(PtDistance3(p, q)) == 0;
  }
  return false;
}

// --- Strokes -----------------------------------------------------------------------

constexpr int32_t kStrokeMax = 256;

// One hex digit per side: left 0x1, top 0x10, right 0x100, bottom 0x1000. A point on the limit
// itself counts as inside. The spacing lets queryStrokeCode add crossings up per side.
int32_t sideBits(POINT p, POINT lo, POINT hi) {
  return (p.x < lo.x ? 0x1 : 0) | (p.y < lo.y ? 0x10 : 0) | (p.x > hi.x ? 0x100 : 0) | (p.y > hi.y ? 0x1000 : 0);
}

void invertMark(POINT p) {
  const GxRect r{p.x - 1, p.y - 1, p.x + 2, p.y + 2};
  gxRect(kGxRectInvert, &r);
}

// box holds the outermost points themselves; the added 1 gives a box around a single point a width
// and height of 1 instead of 0.
void invertFrame(const GxRect& box) {
  const GxRect r{box.left, box.top, box.right + 1, box.bottom + 1};
  gxRect(kGxRectFrame, &r);
}

// --- Formatting ---------------------------------------------------------------------

constexpr size_t kFormatMax = 255;
constexpr int32_t kArrayText = 64;
// Room that must remain before another element is started. The test runs between elements, so one
// long string can still carry the text past kArrayText.
constexpr int32_t kArrayReserve = 16;

void formatValue(const FeObj* v, int32_t budget, std::string& out);

// The budget shrinks by at least the opening bracket at each level. An array that contains itself
// therefore goes 64, 63, 62 and so on down to 16, where 15 characters remain and "..." is written.
void formatArray(const FeObj* v, int32_t budget, std::string& out) {
  const int32_t limit = std::min(kArrayText, budget);
  const size_t start = out.size();
  auto used = [&] { return static_cast<int32_t>(out.size() - start); };
  out += '[';
  for (int32_t i = 0; i < feArrayLength(v); ++i) {
    if (limit - used() < kArrayReserve) {
      out += "...";
      break;
    }
    if (i > 0) out += ' ';
    // A nested array gets what is left, so a self-containing one ends.
    formatValue(feArrayAt(v, i), limit - used(), out);
  }
  out += ']';
}

// Strings and names are written without delimiters, so an array of the strings "a b" and "c" reads
// [a b c]. The budget matters for arrays alone.
void formatValue(const FeObj* v, int32_t budget, std::string& out) {
  char number[32];
  switch (feTypeOf(v)) {
    case FeType::String:
    case FeType::Name: {
      const char* text = nullptr;
      int32_t length = 0;
      feValText(v, &text, &length);
      out.append(text, static_cast<size_t>(length));
      return;
    }
    case FeType::Int:
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(feValInt(v)));
      out += number;
      return;
    case FeType::Real:
      std::snprintf(number, sizeof number, "%g", feValReal(v));
      out += number;
      return;
    case FeType::Bool: out += feValBool(v) ? "true" : "false"; return;
    case FeType::Array: formatArray(v, budget, out); return;
    default: out += "???"; return;
  }
}

// --- Events --------------------------------------------------------------------------

struct EventName {
  const char* name;
  uint32_t mask, value;
};
// A mask of 0 for "all" and "any" leaves the match to the kind half of the subscription.
constexpr EventName kEventWhat[] = {{"all", 0, 0},           {"any", 0, 0},           {"new", 0xFFFF, 1},
                                    {"delete", 0xFFFF, 2},   {"activate", 0xFFFF, 4}, {"deactivate", 0xFFFF, 3},
                                    {"draw", 0xFFFF, 6},     {"change", 0xFFFF, 7},   {"allgone", 0xFFFF, 9}};
constexpr EventName kEventKind[] = {
    {"document", kEvKindMask, kEvKindDocument}, {"sheet", kEvKindMask, kEvKindSheet},
    {"view", kEvKindMask, kEvKindView},         {"viewdir", kEvKindMask, kEvKindViewDir},
    {"vdir", kEvKindMask, kEvKindViewDir},      {"workplane", kEvKindMask, kEvKindWorkPlane},
    {"model", kEvKindMask, kEvKindModel},       {"layer", kEvKindMask, kEvKindLayer},
    {"ctable", kEvKindMask, kEvKindColorTable}, {"selection", kEvKindMask, kEvKindSelection}};

constexpr int32_t kEndOfCommand = 0x101;
// Limit on the passes after one end of command. Procedures that keep raising each other's events
// would otherwise loop forever.
constexpr int32_t kMaxPasses = 11;

// An event code matches when (code & mask) == value. Several matches before the end of a command
// collapse into one pending run.
struct Subscription {
  uint32_t mask, value;
  bool pending;
  FeObj proc;
};
std::vector<Subscription> subscriptions;
bool catcherInstalled = false;
bool catcherRunning = false;

const EventName* findEvent(FeText name, const EventName* table, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::string_view(table[i].name) == std::string_view(name.text, static_cast<size_t>(name.length)))
      return &table[i];
  return nullptr;
}

bool anyPending() {
  return std::any_of(subscriptions.begin(), subscriptions.end(), [](const Subscription& s) { return s.pending; });
}

// Runs one pass over the list. It goes by index because a procedure may add a subscription, and
// the vector may then move its elements.
void runPending() {
  for (size_t i = 0; i < subscriptions.size(); ++i) {
    if (!subscriptions[i].pending) continue;
    // Cleared before the procedure runs, so an event raised by the procedure itself marks it again
    // for the next pass.
    subscriptions[i].pending = false;
    FeObj proc;
    feDup(&subscriptions[i].proc, &proc);  // the list may grow while it runs
    // The mark lets cleartomark drop whatever the procedure leaves on the operand stack, also
    // after an error.
    feMarkPush();
    fePushOpStack(&proc);
    feFree(&proc);
    if (int rc = feExecute("exec")) {
      print("[evCatcher] ERR=%d [%lx/%lx]\n", rc, static_cast<unsigned long>(subscriptions[i].mask),
            static_cast<unsigned long>(subscriptions[i].value));
      feExecute("aBug");
    }
    feExecute("cleartomark");
  }
}

void evCatcher(int32_t code, void*) {
  for (Subscription& s : subscriptions)
    if ((static_cast<uint32_t>(code) & s.mask) == s.value) s.pending = true;
  // An end of command raised by a procedure is taken by the running passes.
  if (code != kEndOfCommand || catcherRunning) return;
  catcherRunning = true;
  for (int32_t pass = 0; anyPending(); ++pass) {
    // Passes 0 to 10 have run by now; what is still pending is reported and dropped.
    if (pass == kMaxPasses) {
      uError(0, "TonEvent's keep looping.", nullptr);
      for (Subscription& s : subscriptions) s.pending = false;
      break;
    }
    runPending();
  }
  catcherRunning = false;
}

// Widens each 8-bit channel to the scripts' 16-bit range: 255 becomes 65280, not 65535.
void fromColor(COLORREF c, FeArgSlot* out) {
  out[0].i = GetRValue(c) * 256;
  out[1].i = GetGValue(c) * 256;
  out[2].i = GetBValue(c) * 256;
}

// Keeps bits 8 to 15 of each channel, so 65535 gives 255 and 65536 wraps to 0.
COLORREF toColor(const FeArgSlot* in) {
  auto byte = [](int32_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); };
  return RGB(byte(in[0].i), byte(in[1].i), byte(in[2].i));
}

}  // namespace

int aQueryOrigin(const FeArgSlot* point) {
  for (int i = 0; i < 3; ++i) queryOrigin[i] = point[i].r;
  return 0;
}

// An unknown kind is not an error: pushed stays 0 and no tracking starts.
int aQuery(const FeArgSlot* screen, FeText kindText, int32_t* pushed) {
  *pushed = 0;
  const QueryKind* kind = nullptr;
  for (const QueryKind& k : kQueryKinds)
    if (sameText(kindText, k.name)) kind = &k;
  if (!kind) return 0;
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  ieTrackMode(0x100);
  const int32_t at[2] = {screen[0].i, screen[1].i};
  // Tracking must start with shown false, or the first step would draw a leftover line instead of
  // erasing one.
  queryLine = {};
  ieTrack(at, queryStep, nullptr, kind->points, nullptr);
  IePoint* buffer = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&buffer, &count);
  *pushed = pushQueryValue(kind->name, buffer, count) ? 1 : 0;
  // The last line is erased while xor mode is still in force, and the point buffer has been read
  // before ieClear.
  toggleQueryLine();
  ieClear();
  gxPopState();
  return 0;
}

// The upper half is the cell, 1 to 9, of a 3 by 3 grid where the stroke starts; the lower half
// counts side crossings per hex digit. A stroke from (0,0) to (30,0) has x limits 10 and 20,
// starts in cell 4, leaves the left zone and enters the right one: 0x40101. A single point gives
// 0x50000.
int32_t queryStrokeCode(const POINT* pts, int32_t count) {
  if (count < 1) return 0;
  POINT lo = pts[0], hi = pts[0];
  for (int32_t i = 1; i < count; ++i) {
    lo = {std::min(lo.x, pts[i].x), std::min(lo.y, pts[i].y)};
    hi = {std::max(hi.x, pts[i].x), std::max(hi.y, pts[i].y)};
  }
  const POINT d{hi.x - lo.x, hi.y - lo.y};
  // An axis is cut into thirds only when its extent exceeds 12 pixels and more than a third of the
  // other extent. Otherwise its limits stay at the extremes and all points fall in the middle
  // band, so a slightly shaky horizontal line yields no vertical crossings.
  if (d.x < 3 * d.y && d.y > 12) {
    lo.y += d.y / 3;
    hi.y -= d.y / 3;
  }
  if (d.y < 3 * d.x && d.x > 12) {
    lo.x += d.x / 3;
    hi.x -= d.x / 3;
  }
  const POINT f = pts[0];
  const int32_t column = f.x < lo.x ? 1 : f.x > hi.x ? 3 : 2;
  const int32_t row = f.y < lo.y ? 0 : f.y > hi.y ? 6 : 3;
  int32_t code = (column + row) << 16;
  int32_t previous = sideBits(f, lo, hi);
  for (int32_t i = 1; i < count; ++i) {
    const int32_t bits = sideBits(pts[i], lo, hi);
    // The xor leaves the sides whose state changed. Entering and leaving both add one, and a digit
    // carries into its neighbour after 15 crossings.
    code += bits ^ previous;
    previous = bits;
  }
  return code;
}

int aTrackStroke(const FeArgSlot* screen, FeArgSlot* start, FeArgSlot* end, int32_t* code) {
  std::vector<POINT> pts{POINT{screen[0].i, screen[1].i}};
  gxPushState();
  gxMode(kGxXor);
  gxPattern(2);
  GxRect box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  invertMark(pts[0]);
  invertFrame(box);
  POINT m{};
  while (dpFollowMouse(&m, false)) {
    // A resting mouse adds no points; a repeated mark would also cancel the one already shown.
    if (m.x == pts.back().x && m.y == pts.back().y) continue;
    // At the limit the loop keeps following the mouse but records nothing, so the end point is the
    // last recorded one.
    if (static_cast<int32_t>(pts.size()) >= kStrokeMax) continue;
    pts.push_back(m);
    invertMark(m);
    // The frame is erased at its old size before box grows, then drawn at the new size, so exactly
    // one frame is visible between moves.
    invertFrame(box);
    box = {std::min(box.left, m.x), std::min(box.top, m.y), std::max(box.right, m.x), std::max(box.bottom, m.y)};
    invertFrame(box);
  }
  invertFrame(box);
  // Inverting every recorded mark again restores the screen even where marks overlap, since the
  // order of inversions does not matter.
  for (POINT p : pts) invertMark(p);
  gxPopState();
  start[0].i = pts.front().x;
  start[1].i = pts.front().y;
  end[0].i = pts.back().x;
  end[1].i = pts.back().y;
  *code = queryStrokeCode(pts.data(), static_cast<int32_t>(pts.size()));
  return 0;
}

int aQuestion(FeText text, int32_t* no) {
  // FeText carries a length, while the message routine takes a C string, hence the copy.
  const std::string message(text.text, static_cast<size_t>(text.length));
  *no = uErrorYesNo(0, message.c_str(), nullptr) ? 1 : 0;
  return 0;
}

int aPickColor(const FeArgSlot*, FeText, const FeArgSlot* start, FeArgSlot* color, int32_t* confirmed) {
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = windFrameSeams.mainWnd();
  cc.rgbResult = toColor(start);
  cc.lpCustColors = customColors;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  *confirmed = ChooseColorA(&cc) ? 1 : 0;
  // On cancel the script gets its start colour back, but cut to 8 bits per channel: 65535 returns
  // as 65280.
  fromColor(*confirmed ? cc.rgbResult : toColor(start), color);
  return 0;
}

int aCustomColorGet(int32_t, int32_t index, FeArgSlot* color) {
  if (index < 0 || index > 15) return FE_RANGECHECK;
  fromColor(customColors[index], color);
  return 0;
}

int aCustomColorSet(int32_t, int32_t index, const FeArgSlot* color) {
  if (index < 0 || index > 15) return FE_RANGECHECK;
  customColors[index] = toColor(color);
  return 0;
}

// Looks in the program's own resources first, so an icon there named "stop" wins over the system
// one. When nothing is found icon is -1 and the operator still succeeds.
int aSystemIcon(FeText nameText, int32_t* icon) {
  const std::string name(nameText.text, static_cast<size_t>(nameText.length));
  const HINSTANCE program = windFrameSeams.resInstance();
  HICON h = LoadIconA(program, name.c_str());
  if (!h && sameText(nameText, "icon")) h = LoadIconA(program, MAKEINTRESOURCEA(200));
  if (!h) {
    LPCSTR system = nullptr;
    if (sameText(nameText, "stop")) system = IDI_HAND;
    else if (sameText(nameText, "note")) system = IDI_ASTERISK;
    else if (sameText(nameText, "warn") || sameText(nameText, "caution")) system = IDI_EXCLAMATION;
    h = LoadIconA(HINSTANCE{}, system ? system : name.c_str());
  }
  *icon = h ? static_cast<int32_t>(h.v) : -1;
  return 0;
}

int aFormat(const FeObj* value, FeText text, FeTextOut* out) {
  std::string result;
  const bool isArray = feIs(value, FeType::Array);
  for (int32_t i = 0; i < text.length; ++i) {
    const char c = text.text[i];
    if (c != '^') {
      result += c;
      continue;
    }
    if (++i >= text.length) break;
    const char next = text.text[i];
    if (next < '0' || next > '9') {
      result += next;
      continue;
    }
    const int32_t k = next - '0';
    const FeObj* v = nullptr;
    if (isArray && k < feArrayLength(value)) v = feArrayAt(value, k);
    else if (!isArray && k == 0) v = value;
    if (v) formatValue(v, kArrayText, result);
    else result += "???";
    if (result.size() > kFormatMax) return -1;
  }
  // Catches literal text after the last inserted value, which the test in the loop does not see.
  if (result.size() > kFormatMax) return -1;
  out->length = static_cast<int32_t>(result.size());
  out->text = nullptr;
  uAlloc(&out->text, nullptr, out->length + 1, 1);
  std::memcpy(out->text, result.data(), result.size());
  return 0;
}

// Unknown names are ignored without an error. Equal subscriptions are not merged, so subscribing
// twice runs the procedure twice.
int aOnEvent(const FeObj* proc, FeText what, FeText kind) {
  const EventName* w = findEvent(what, kEventWhat, std::size(kEventWhat));
  const EventName* k = findEvent(kind, kEventKind, std::size(kEventKind));
  if (!w || !k) return 0;
  Subscription s{w->mask | k->mask, w->value | k->value, false, {}};
  feDup(proc, &s.proc);
  subscriptions.push_back(s);
  // One installed catcher serves the whole list.
  if (!catcherInstalled) {
    eventInstall(0, 0, evCatcher);
    catcherInstalled = true;
  }
  return 0;
}

void queryOpsClose() {
  // Clearing the vector does not go through feFree, so the duplicates made in aOnEvent are
  // released first.
  for (Subscription& s : subscriptions) feFree(&s.proc);
  subscriptions.clear();
  catcherInstalled = false;
  catcherRunning = false;
}
