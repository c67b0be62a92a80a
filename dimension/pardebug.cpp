/*
 * Shows what the solver holds: it writes trace records, prints nodes, constraints and rules, and
 * draws groups and conflicts over the model views. Built-in operators enter through the op
 * functions, which call the print and draw functions; text leaves through parPrintf and drawing
 * through parDrawSeams. Highlights are drawn in XOR mode, so drawing the same thing twice removes
 * it, and parSolveState remembers which group and conflict are on show. parDebugInit has to run
 * before the solver's trace records and the printout after a check arrive here.
 */
#include "dimension/pardebug.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <string>

#include "base/alloc.h"
#include "base/log.h"
#include "base/translate.h"
#include "dimension/parbuild.h"
#include "dimension/parrigid.h"
#include "dimension/parrule.h"
#include "dimension/parsolve.h"
#include "fe/console.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "model/pen.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwsheet.h"
#include "view/wplane.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int32_t kPathMax = 1023;

bool debugging = false;
bool tracing = false;
std::FILE* traceFile = nullptr;

// ---- Trace ----

// Records only while tracing: paraminit writes its line unasked, and every
// resolve would log it.
void traceRecord(const char* text) {
  if (!tracing) return;
  if (traceFile) {
    std::fputs(text, traceFile);
    // Flushed after each record, so that the file is complete up to the last step if the program
    // dies.
    std::fflush(traceFile);
  } else {
    print("%s", text);
  }
}
bool isTracing() { return tracing; }

// Clearing the pointer matters as much as closing: traceRecord takes a null file as the order to
// use print instead.
void closeTrace() {
  if (traceFile) std::fclose(traceFile);
  traceFile = nullptr;
  tracing = false;
}

// ---- Descriptions ----

std::string describe(const ParCons* c, int16_t type, const char* zero) {
  const char* tpl = type >= 1 && type <= kParTypeCount ? kParTypes[type].describe : nullptr;
  // The second value is the flag the builder stores with a radius, 1 when the dimension gave a
  // diameter.
  if (type == kParRadius) tpl = parValue(c->values[1]) == 1 ? "^0 diameter ^1" : "^0 radius ^1";
  if (!tpl) {
    parPrintf("!unknown constraint type: %d", type);
    return zero;
  }
  const char* shown = nullptr;
  translate(0, tpl, &shown);
  if (!shown) shown = tpl;
  std::string out;
  for (const char* s = shown; *s; ++s) {
    // Only ^0 to ^3 are replaced. A ^ at the very end is copied as it is, because the terminating
    // zero compares below '0'.
    if (s[0] != '^' || s[1] < '0' || s[1] > '3') {
      out += *s;
      continue;
    }
    // ^0 stands for the caller's text and ^1 to ^3 for values[0] to values[2]. With an empty text
    // and a value of 2.5, "^0 radius ^1" becomes " radius 2.5".
    const int k = *++s - '0';
    if (k == 0) {
      out += zero;
      continue;
    }
    char number[32];
    const double v = parValue(c->values[k - 1]);
    // A rev flag reads as the integer it is.
    if (out.size() >= 4 && out.compare(out.size() - 4, 4, "rev=") == 0)
      std::snprintf(number, sizeof number, "%d", static_cast<int>(v));
    else
      std::snprintf(number, sizeof number, "%g", v);
    out += number;
  }
  return out;
}

char kindLetter(const ParNode* n) {
  switch (n ? n->type : 0) {
    case kParPoint: return 'P';
    case kParLine: return 'L';
    case kParCircle: return 'C';
    default: return 0;
  }
}

// ---- Drawing ----

void toWorld(const double* plane, double* world) {
  const double p[3] = {plane[0], plane[1], 0};
  vwWPXVect(0, p, nullptr, world);
}

void markAt(const double* plane) {
  double w[3];
  toWorld(plane, w);
  parDrawSeams.pen(3, -1, -1);
  parDrawSeams.mark(w, 6);
}

void segment(const double* a, const double* b) {
  double wa[3], wb[3];
  toWorld(a, wa), toWorld(b, wb);
  parDrawSeams.pen(0, 224, 0);
  parDrawSeams.moveTo(wa);
  parDrawSeams.lineTo(wb);
}

// Draws chords 0.2 radians apart and a last one to the exact end, so a full turn takes 31 steps up
// to 6.2 and a closing chord.
void arc(const double* centre, double r, double start, double end) {
  parDrawSeams.pen(3, -1, -1);
  double p[2] = {centre[0] + r * std::cos(start), centre[1] + r * std::sin(start)}, w[3];
  toWorld(p, w);
  parDrawSeams.moveTo(w);
  for (double a = start + 0.2; a < end; a += 0.2) {
    p[0] = centre[0] + r * std::cos(a), p[1] = centre[1] + r * std::sin(a);
    toWorld(p, w);
    parDrawSeams.lineTo(w);
  }
  p[0] = centre[0] + r * std::cos(end), p[1] = centre[1] + r * std::sin(end);
  toWorld(p, w);
  parDrawSeams.lineTo(w);
}

// The small allowance absorbs rounding in the angles; circles that parCheckGeometry has set to 0
// and 2 pi pass as well.
bool fullCircle(const ParCircle* k) { return k->end - k->start >= kTwoPi - 1e-12; }

void drawNode(ParHandle h) {
  if (const ParPoint* p = parPoint(h)) {
    markAt(p->drawn);
  } else if (const ParLine* l = parLine(h)) {
    segment(l->p1, l->p2);
  } else if (const ParCircle* k = parCircle(h)) {
    if (fullCircle(k)) arc(k->centre, k->radius, 0, kTwoPi);
    else arc(k->centre, k->radius, k->start, k->end);
  }
}

// The group's number for the n-th non-empty group, -1 for none.
int32_t groupNumber(int32_t n) {
  const ParSolveState& S = parSolveState;
  if (n < 0) return -1;
  // The count n drops only at a filled slot, because && skips n-- at an empty one. With groups {5,
  // 0, 9}, n = 1 passes slot 0, ignores slot 1 and returns 2.
  for (int32_t g = 0; g < S.groupEnd; ++g)
    if (S.groups[g] > 0 && n-- == 0) return g;
  return -1;
}

// Each point of group g that the node's constraints of the type reach.
template <class Fn>
void eachPointOf(ParHandle h, int16_t type, int32_t g, Fn fn) {
  // A constraint hangs on the lists of both its nodes, and parSeenFrom gives its type, other end
  // and next link for the side asked about. The type passed in must therefore be the one seen from
  // h, such as kParLineThroughPoint for a line.
  for (ParHandle ch = parNode(h)->firstCons; const ParCons* c = parCons(ch);) {
    const ParSeen seen = parSeenFrom(c, h);
    ch = seen.next;
    const ParPoint* p = parPoint(seen.other);
    if (seen.type == type && p && p->n.group == g) fn(p);
  }
}

void drawLineOfGroup(ParHandle h, int32_t g) {
  const ParLine* l = parLine(h);
  if (l->n.flags & kParConstruction) return;
  const ParPoint *lo = nullptr, *hi = nullptr;
  double loKey = 0, hiKey = 0;
  eachPointOf(h, kParLineThroughPoint, g, [&](const ParPoint* p) {
    // The position along the line, found by projecting on (-b, a). With normal (0, 1), points at x
    // = 1, 4 and 9 get -1, -4 and -9, so the segment joins the outer two.
    const double key = l->eq[0] * p->drawn[1] - l->eq[1] * p->drawn[0];
    if (!lo || key < loKey) lo = p, loKey = key;
    if (!hi || key > hiKey) hi = p, hiKey = key;
  });
  if (lo && hi && lo != hi) segment(lo->drawn, hi->drawn);
}

void drawCircleOfGroup(ParHandle h, int32_t g) {
  const ParCircle* k = parCircle(h);
  if (fullCircle(k)) {
    arc(k->centre, k->radius, 0, kTwoPi);
    return;
  }
  if (!(k->radius > 0)) return;
  // Starts a hair before the arc, 0.001 along the rim, so that a point at the start which rounds
  // to just below it is not sent a full turn ahead.
  const double from = k->start - 0.001 / k->radius;
  bool any = false;
  double lo = 0, hi = 0;
  eachPointOf(h, kParCircleThroughPoint, g, [&](const ParPoint* p) {
    double a = std::atan2(p->drawn[1] - k->centre[1], p->drawn[0] - k->centre[0]);
    // fmod keeps the sign of its first argument, hence the added turn and the second fmod. With
    // from = 2.999 and a = -3 the difference -5.999 becomes 0.284, and a ends up at 3.283.
    a = from + std::fmod(std::fmod(a - from, kTwoPi) + kTwoPi, kTwoPi);
    if (!any || a < lo) lo = a;
    if (!any || a > hi) hi = a;
    any = true;
  });
  if (any && hi > lo) arc(k->centre, k->radius, lo, hi);
}

void drawGroupNow(int32_t n) {
  const int32_t g = groupNumber(n);
  if (g < 0) return;
  for (ParHandle h = parSolveState.groups[g]; const ParNode* m = parNode(h); h = m->nextMember) {
    if (m->type == kParPoint) markAt(parPoint(h)->drawn);
    else if (m->type == kParLine) drawLineOfGroup(h, g);
    else if (m->type == kParCircle) drawCircleOfGroup(h, g);
  }
}

// B, the node seen from which conflict n is described, and C its other end.
bool conflictEnds(int32_t n, ParHandle* b, ParHandle* c) {
  const ParSolveState& S = parSolveState;
  if (n < 0 || n >= S.conflictCount) return false;
  const ParCons* k = parCons(S.conflicts[n]);
  // Past this test the second node is preferred as B. A constraint on one node, such as a
  // horizontal line, has no second, so B is the first and C is no node; callers have to test C.
  if (!k) return false;
  *b = parNode(k->second) ? k->second : k->first;
  *c = *b == k->second ? k->first : k->second;
  return true;
}

void drawConflictNow(int32_t n) {
  ParHandle b = 0, c = 0;
  if (!conflictEnds(n, &b, &c)) return;
  drawNode(b);
  if (parNode(c)) drawNode(c);
}

template <void (*Fn)(int32_t)>
void inViews(int32_t n) {
  // The number itself travels in the pointer argument, so nothing has to outlive the call. Fn is a
  // template argument because a plain function pointer cannot carry a capture.
  parDrawSeams.inViews([](void* arg) { Fn(static_cast<int32_t>(reinterpret_cast<intptr_t>(arg))); },
                       reinterpret_cast<void*>(static_cast<intptr_t>(n)));
}

// After a window is redrawn: what is shown is drawn again in it.
void redrawShown(void*) {
  const ParSolveState& S = parSolveState;
  if (S.shownGroup < 0 && S.shownConflict < 0) return;
  // Draws straight into the window being redrawn, not through inViews, which would also flip the
  // picture in the other views and erase it there.
  gxPushState();
  gxMode(kGxXor);
  if (S.shownGroup >= 0) drawGroupNow(S.shownGroup);
  if (S.shownConflict >= 0) drawConflictNow(S.shownConflict);
  gxPopState();
}

// ---- Default drawing ----

void viewsXor(void (*fn)(void*), void* arg) {
  // Packs both pointers behind the single argument the view loop passes on. It lives on this stack
  // frame, so it is good only while vwDrawInModelViews runs.
  struct Call {
    void (*fn)(void*);
    void* arg;
  } call{fn, arg};
  vwDrawInModelViews(
      nullptr, kGxXor,
      [](void* a) {
        const auto* c = static_cast<const Call*>(a);
        gxPushState();
        c->fn(c->arg);
        gxPopState();
      },
      &call);
}

// A negative style or colour, or a width of zero or less, leaves that setting alone: pen(3, -1,
// -1) changes just the width.
void devicePen(int32_t width, int32_t style, int32_t color) {
  if (style >= 0) {
    penSelect(static_cast<uint8_t>(style));
    gxLineStyle(0);
  }
  if (width > 0) gxPenWidth(width);
  if (color >= 0) gxColor(color);
}

void drawObjectFlags(GObj* obj) {
  const uint32_t was = vwDrawFlags(3);
  devicePen(0, 224, 0);
  objDraw(obj);
  vwDrawFlags(was);
}


constexpr ParDrawSeams kLeastDrawSeams = {
    .inViews = viewsXor,
    .pen = devicePen,
    .moveTo = fMoveTo,
    .lineTo = fLineTo,
    .mark = vwMarkPoint,
    .object = drawObjectFlags,
};

}  // namespace

ParDrawSeams parDrawSeams = kLeastDrawSeams;
void parDrawSeamsReset() { parDrawSeams = kLeastDrawSeams; }

// ---- Output ----

void parPrintf(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // vsnprintf returns the length the whole text would have had. For 300 characters only the 255 in
  // the buffer are written, so longer output has to be sent in pieces.
  if (n > 0) feConsoleWrite(text, n < 255 ? n : 255);
}

bool parDebugging() { return debugging; }

// Describes the constraint as seen from node, cut to fit size. A dead constraint gives just the
// text in zero. The result is out itself, so the call can stand as a printf argument.
char* parDescribeCons(ParHandle cons, ParHandle node, const char* zero, char* out, int32_t size) {
  const ParCons* c = parCons(cons);
  const std::string text = c ? describe(c, parSeenFrom(c, node).type, zero) : std::string(zero);
  std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
  return out;
}

// Returns the first active constraint in the node's list that fails its check. The result 0 means
// none failed, but also that there is no such node.
ParHandle parFirstViolated(ParHandle node) {
  const ParNode* n = parNode(node);
  if (!n) return 0;
  for (ParHandle ch = n->firstCons; const ParCons* c = parCons(ch);) {
    if ((c->flags & kParActive) && parCheckCons(node, ch)) return ch;
    ch = parSeenFrom(c, node).next;
  }
  return 0;
}

// ---- Printouts ----

void parPrintNode(ParHandle h) {
  const ParNode* n = parNode(h);
  if (!n) return;
  // The star marks a placed node. A placed point 12 drawn at (1, 2) and solved to (1, 2.5) prints
  // as *P12(1,2)->(1,2.5), with its group on the next line.
  parPrintf("%s", (n->flags & kParPlaced) ? "*" : " ");
  if (const ParPoint* p = parPoint(h)) {
    parPrintf("P%ld", static_cast<long>(h));
    parPrintf("(%g,%g)", p->drawn[0], p->drawn[1]);
    parPrintf("->(%g,%g)\n", p->solved[0], p->solved[1]);
  } else if (const ParLine* l = parLine(h)) {
    parPrintf("L%ld", static_cast<long>(h));
    parPrintf("(%g,%g)", l->p1[0], l->p1[1]);
    parPrintf("(%g,%g)", l->p2[0], l->p2[1]);
    parPrintf("->(%g,%g", l->solved[0], l->solved[1]);
    parPrintf(",%g)\n", l->solved[2]);
  } else if (const ParCircle* k = parCircle(h)) {
    parPrintf("C%ld", static_cast<long>(h));
    parPrintf("(%g,%g)", k->centre[0], k->centre[1]);
    parPrintf("(%g)", k->radius);
    parPrintf("(%g,%g)", k->start, k->end);
    parPrintf("->(%g,%g)", k->solvedCentre[0], k->solvedCentre[1]);
    parPrintf("(%g)\n", k->solvedRadius);
  }
  parPrintf("  group:%d\n", n->group);
}

void parPrintCons(ParHandle cons, ParHandle node) {
  const ParCons* c = parCons(cons);
  if (!c) return;
  char text[256];
  parPrintf(" %s", parDescribeCons(cons, node, "", text, sizeof text));
  const ParHandle other = parSeenFrom(c, node).other;
  // A constraint on one node has no other end to name and prints "unknown" here.
  if (const char letter = kindLetter(parNode(other))) parPrintf(" %c%ld", letter, static_cast<long>(other));
  else parPrintf(" unknown");
  parPrintf("\n");
}

void parPrintNodes() {
  const struct {
    const char* title;
    ParHandle head;
  } kinds[] = {{"Points\n", parStore.points}, {"Lines\n", parStore.lines}, {"Circles\n", parStore.circles}};
  for (const auto& kind : kinds) {
    parPrintf("%s", kind.title);
    for (ParHandle h = kind.head; const ParNode* n = parNode(h); h = n->nextKind) {
      parPrintNode(h);
      // Each constraint is followed from the node being printed, so one that joins two nodes
      // appears under both.
      for (ParHandle ch = n->firstCons; const ParCons* c = parCons(ch); ch = parSeenFrom(c, h).next)
        parPrintCons(ch, h);
    }
  }
}

void parPrintRules() {
  const struct {
    const char* title;
    int16_t type;
  } tables[] = {{"Point rules", kParPoint}, {"Line rules", kParLine}, {"Circle rules", kParCircle}};
  for (const auto& t : tables) {
    parPrintf("%s\n", t.title);
    // The table ends at the first entry without a function; zeros among an entry's types are empty
    // places and are left out.
    for (const ParRule* r = parRuleTable(t.type); r && r->fn; ++r) {
      for (int16_t type : r->types)
        if (type) parPrintf(" %d", type);
      parPrintf("\n");
    }
  }
}

void parCheckNodes() {
  // Reports at most one constraint for a node, its first violated one. A constraint between two
  // nodes can come up twice, once from each end.
  for (ParHandle head : {parStore.points, parStore.lines, parStore.circles})
    for (ParHandle h = head; const ParNode* n = parNode(h); h = n->nextKind)
      if (const ParHandle bad = parFirstViolated(h)) {
        parPrintf("Constraint cannot be satisfied:\n");
        parPrintNode(h);
        parPrintCons(bad, h);
      }
}

// ---- Highlights ----

void parHighlightMark(const double* plane) {
  // The const is cast away only to pass through void*; the callback puts it back before reading.
  parDrawSeams.inViews([](void* p) { markAt(static_cast<const double*>(p)); }, const_cast<double*>(plane));
}

void parHighlightBadObject() {
  if (GObj* obj = parBadObject())
    parDrawSeams.inViews([](void* o) { parDrawSeams.object(static_cast<GObj*>(o)); }, obj);
}

void parDrawGroup(int32_t n) { inViews<drawGroupNow>(n); }
void parDrawConflictNodes(int32_t n) { inViews<drawConflictNow>(n); }

// ---- Built-ins ----

int opParDebug(int32_t flag) {
  debugging = flag != 0;
  return 0;
}

// Any open trace is closed first, so a failed call leaves tracing off. An empty path stops there,
// "-" sends records to print, and anything else names a file that is overwritten.
int opParTrace(FeText path) {
  closeTrace();
  if (path.length <= 0) {
    parPrintf("Trace turned off\n");
    return 0;
  }
  if (path.length == 1 && path.text[0] == '-') {
    parPrintf("Trace to stdout\n");
    tracing = true;
    return 0;
  }
  char name[kPathMax + 1];
  const int32_t n = path.length;
  // The path comes with a length, so that length limits the copy and a terminator is not relied
  // on.
  std::snprintf(name, sizeof name, "%.*s", n > kPathMax ? kPathMax : n, path.text);
  parPrintf("Trace to file '%s'\n", name);
  // A longer name would open a different file than the one asked for.
  if (n > kPathMax || std::memchr(path.text, 0, static_cast<size_t>(n)) ||
      !(traceFile = std::fopen(name, "w"))) {
    parPrintf("Cannot open %s\n", name);
    return 1;
  }
  tracing = true;
  return 0;
}

int opPrintNodes() {
  parPrintNodes();
  return 0;
}
int opPrintRules() {
  parPrintRules();
  return 0;
}
int opCheckNode(int32_t node, int32_t* out) {
  *out = parFirstViolated(node);
  return 0;
}
int opCheckNodes() {
  parCheckNodes();
  return 0;
}

// Hands back solved coordinates and prints nothing. A handle that is not a point gives 1 and
// leaves the outputs unwritten; the line and circle versions below work the same way.
int opPrintPt(int32_t node, double* x, double* y) {
  const ParPoint* p = parPoint(node);
  if (!p) return 1;
  *x = p->solved[0], *y = p->solved[1];
  return 0;
}
int opPrintLn(int32_t node, double* a, double* b, double* c) {
  const ParLine* l = parLine(node);
  if (!l) return 1;
  *a = l->solved[0], *b = l->solved[1], *c = l->solved[2];
  return 0;
}
int opPrintCr(int32_t node, double* x, double* y, double* r) {
  const ParCircle* k = parCircle(node);
  if (!k) return 1;
  *x = k->solvedCentre[0], *y = k->solvedCentre[1], *r = k->solvedRadius;
  return 0;
}

int opNGroups(int32_t* out) {
  *out = parSolveState.groupCount;
  return 0;
}
int opNConflicts(int32_t* out) {
  *out = parSolveState.conflictCount;
  return 0;
}

int opDrawGroup(int32_t n) {
  ParSolveState& S = parSolveState;
  const int32_t was = S.shownGroup;
  // Drawing the old group once more takes it off the screen. With group 2 shown, asking for 2
  // leaves none, while asking for 1 removes 2 and then draws 1.
  if (was >= 0) parDrawGroup(was);
  // The same group asked again is taken away: a second drawing erases.
  S.shownGroup = n >= 0 && n != was ? n : -1;
  if (S.shownGroup >= 0) parDrawGroup(n);
  return 0;
}

int opDrawConflict(int32_t n, FeTextOut* out) {
  ParSolveState& S = parSolveState;
  if (S.shownConflict >= 0) parDrawConflictNodes(S.shownConflict);
  S.shownConflict = -1;
  // Set before the first return, so a conflict number out of range leaves an empty result along
  // with the 1. By then the old conflict is already erased and forgotten.
  out->text = nullptr;
  out->length = 0;
  std::string text;
  if (n >= 0) {
    ParHandle b = 0, c = 0;
    if (!conflictEnds(n, &b, &c)) return 1;
    S.shownConflict = n;
    parDrawConflictNodes(n);
    const char* kinds[] = {"", "Cannot put the point", "Cannot draw the line", "Cannot draw the Circle"};
    const int16_t type = parNode(b)->type;
    // The type is the index into kinds, so the order there has to follow the node types; any other
    // type gets the empty text.
    const char* zero = kinds[type >= kParPoint && type <= kParCircle ? type : 0];
    if (*zero) translate(0, zero, &zero);
    char description[256];
    parDescribeCons(S.conflicts[n], b, zero, description, sizeof description);
    const char* solveText = parSolveErrorText();
    if (*solveText) text = parResultText(S.error);
    text += description;
  }
  out->length = static_cast<int32_t>(text.size());
  // Allocated even for an empty text, with one byte more than the length for the terminator. The
  // buffer passes to the caller.
  uAllocT(&out->text, nullptr, out->length + 1);
  std::memcpy(out->text, text.c_str(), text.size() + 1);
  return 0;
}

int opParBadClump(int32_t* out) {
  *out = parBadObject() ? 1 : 0;
  return 0;
}
int opParDrawRg() {
  parHighlightBadObject();
  return 0;
}

void parDebugInstall() {
  feInstallOpDS<opParDebug>("pardebug", "I");
  feInstallOpDS<opParTrace>("partrace", "S");
  feInstallOpDS<opPrintNodes>("printnodes", "");
  feInstallOpDS<opPrintRules>("printrules", "!");
  feInstallOpDS<opCheckNode>("checknode", "I#I");
  feInstallOpDS<opCheckNodes>("checknodes", "!");
  feInstallOpDS<opPrintPt>("printpt", "I#RR");
  feInstallOpDS<opPrintLn>("println", "I#RRR");
  feInstallOpDS<opPrintCr>("printcr", "I#RRR");
  feInstallOpDS<opNGroups>("aNGroups", "#I");
  feInstallOpDS<opDrawGroup>("aDrawGroup", "I");
  feInstallOpDS<opNConflicts>("aNConflicts", "#I");
  feInstallOpDS<opDrawConflict>("aDrawConflict", "I#S");
  feInstallOpDS<opParBadClump>("aParBadClump", "#I");
  feInstallOpDS<opParDrawRg>("aParDrawRg", "");
}

void parDebugInit() {
  parSeams.trace = traceRecord;
  parSeams.tracing = isTracing;
  // The flag is read at each call, so pardebug takes effect without a new hook. parBuildSeamsReset
  // puts the silent default back, and this has to run again after it.
  parBuildSeams.checked = [] {
    if (debugging) parPrintNodes();
  };
  vwAddRedraw(redrawShown, nullptr);
}

void parDebugClose() {
  // The hooks stay in place, but with both flags down they write nothing.
  closeTrace();
  debugging = false;
}
