// The loop graph. Every record is allocated on its own, numbered from 1 by
// the graph's serial, and lives until the next rebuild: edges hold a count
// on their curves and faces on their pcurves, both dropped by loopGraphFree.
// A vertex's edge array lists each edge end at it, so a closed edge is there
// twice; a path walk leaves a pass-through vertex by the other of its first
// two entries.
#include "freeform/loop.h"

#include <algorithm>
#include <cmath>

#include "base/message.h"
#include "classes/pcurve.h"
#include "fe/class.h"
#include "gx/gx.h"
#include "model/cbox.h"
#include "model/group.h"
#include "model/isect.h"
#include "model/layerc.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/penc.h"
#include "model/vect.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"

// Turns loose curves into closed loops and draws a grid across four-sided ones. Curves are
// collected, split at their crossings if asked, and added as edges; junctions, paths and faces are
// then built strictly in that order, since each stage reads the lists the one before filled. Faces
// come either from a search for cycles of three and four junctions or from following one
// unbranched cycle, and both feed the same feedback drawing and pcurve making. The side splitting,
// sampling and grid code takes a finished loop object and does not touch the graph.
LoopGraph loopGraph;
int32_t loopLayerNo = 0;

namespace {

// These four limits are in curve parameter, not in length: on an evenly parameterised curve 100
// long, 0.01 is a length of 1.
constexpr double kCrossInside = 0.01;   // a crossing this far inside the curve cuts it
constexpr double kCrossReach = 0.01;    // and may lie this far outside the other
constexpr double kCutApart = 0.01;      // cuts closer than this count once
constexpr double kLastCutApart = 0.001; // nor a cut this near the end
constexpr uint8_t kFeedbackPen = 224;
constexpr double kFeedbackWidth = 0.03;

bool isCurve(GObj* o) { return objInClass(o, "curve") > 0; }
bool isClump(GObj* o) { return objInClass(o, "clump") > 0; }

template <class T>
T* made(LoopGraph* g) {
  // The braces zero the record, so counts start at 0 and pointers at null; the later stages rely
  // on both.
  T* r = new T{};
  r->serial = ++g->serial;
  return r;
}

// Searched newest first. A vertex keeps the point it was made with, so later ends are compared
// with that point and it does not drift. Since a new one is made only when none matches, two
// vertices always differ by at least the tolerance in some coordinate.
LoopVertex* vertexAt(LoopGraph* g, const double* p) {
  for (auto it = g->vertices.rbegin(); it != g->vertices.rend(); ++it)
    if (loopSameSpot((*it)->pt, p)) return *it;
  LoopVertex* v = made<LoopVertex>(g);
  std::copy(p, p + 3, v->pt);
  v->index = static_cast<int32_t>(g->vertices.size()) + 1;
  g->vertices.push_back(v);
  return v;
}

LoopJunction* otherEnd(const LoopPath* p, const LoopJunction* j) { return p->from == j ? p->to : p->from; }

// Compares the edges alone, not their directions.
bool sameEdges(const std::vector<LoopEdgeEntry>& a, const std::vector<LoopEdgeEntry>& b, bool reversed) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].edge != b[reversed ? b.size() - 1 - k : k].edge) return false;
  return true;
}

// A path is normally met twice, once from each end, the second time with its edges in reverse
// order. Both readings are tested so that only the first is kept; this also catches a closed path
// walked both ways from its one junction.
bool repeated(const LoopGraph* g, const LoopJunction* from, const LoopJunction* to,
              const std::vector<LoopEdgeEntry>& edges) {
  for (const LoopPath* p : g->paths) {
    if (p->from == from && p->to == to && sameEdges(p->edges, edges, false)) return true;
    if (p->from == to && p->to == from && sameEdges(p->edges, edges, true)) return true;
  }
  return false;
}

// Runs on across graphs. New vertices have visited 0 and the first stamp is 1, so a fresh vertex
// never looks visited.
int32_t walkStamp = 0;

// The walk from junction j along its vertex's k-th edge entry.
void walkPath(LoopGraph* g, LoopJunction* j, size_t k) {
  LoopVertex* start = j->vertex;
  LoopVertex* at = start;
  LoopEdge* e = start->edges[k];
  int32_t dir = e->start == at ? 0 : 1;
  if (e->start == e->end) {
    // A closed edge is listed twice here: walked forwards from its first
    // entry, backwards from its second.
    const auto first = std::find(start->edges.begin(), start->edges.end(), e) - start->edges.begin();
    dir = first == static_cast<std::ptrdiff_t>(k) ? 0 : 1;
  }
  const int32_t stamp = ++walkStamp;
  start->visited = stamp;
  std::vector<LoopEdgeEntry> edges;
  for (;;) {
    edges.push_back({dir, e});
    LoopVertex* next = dir == 0 ? e->end : e->start;
    next->pred = at;
    // A dead end is made a junction here, so to is never null below. The walk back to its own
    // start also ends here and gives a path from a junction to itself.
    if (next->junction || next->degree == 1 || next == start) {
      if (next->degree == 1) loopMakeJunction(g, next);
      LoopJunction* to = next->junction;
      if (repeated(g, j, to, edges)) return;
      LoopPath* p = made<LoopPath>(g);
      p->from = j;
      p->to = to;
      p->edges = std::move(edges);
      g->paths.push_back(p);
      // A path from a junction to itself is entered twice in that junction's list, once for each
      // end.
      j->paths.push_back({1, p});
      to->paths.push_back({0, p});
      return;
    }
    // Joint-marked vertices of three or more edges can send a walk round a
    // ring that meets no junction: such a walk is no path.
    if (next->visited == stamp) return;
    next->visited = stamp;
    const auto used = std::find(next->edges.begin(), next->edges.end(), e) - next->edges.begin();
    // Entry 0 leads to 1 and entry 1 to 0; an arrival by a third entry, index 2, also leaves by 1.
    // Entry 1 exists because vertices of degree 1 have already ended the walk.
    e = next->edges[static_cast<size_t>((used + 1) % 2)];
    dir = e->start == next ? 0 : 1;
    at = next;
  }
}

// Compares the cycles from every starting point and in both directions: A B C equals C B A, found
// at shift 2 reading backwards. Adding n before subtracting k keeps the unsigned index from
// wrapping.
bool sameCycle(const std::vector<LoopJunction*>& a, const std::vector<LoopJunction*>& b) {
  const size_t n = a.size();
  if (b.size() != n) return false;
  for (size_t shift = 0; shift < n; ++shift) {
    bool forward = true, backward = true;
    for (size_t k = 0; k < n && (forward || backward); ++k) {
      if (a[k] != b[(shift + k) % n]) forward = false;
      if (a[k] != b[(shift + n - k) % n]) backward = false;
    }
    if (forward || backward) return true;
  }
  return false;
}

bool accepted(const LoopGraph* g, const std::vector<LoopJunction*>& cycle) {
  // A cycle through a junction twice bounds no face.
  for (size_t k = 0; k < cycle.size(); ++k)
    if (std::find(cycle.begin() + static_cast<std::ptrdiff_t>(k) + 1, cycle.end(), cycle[k]) != cycle.end())
      return false;
  for (const LoopFace* f : g->faces) {
    if (sameCycle(f->junctions, cycle)) return false;
    // A larger cycle that contains all the junctions of a smaller face is refused: when A B C is a
    // face, the four-sided A B C D is not made. This works only because loopMakeFaces looks for
    // the three-sided ones first.
    if (f->junctions.size() < cycle.size() &&
        std::all_of(f->junctions.begin(), f->junctions.end(),
                    [&](LoopJunction* j) { return std::find(cycle.begin(), cycle.end(), j) != cycle.end(); }))
      return false;
  }
  return true;
}

// The state shared by one depth-limited search for cycles through a given path; r is the end of
// that path where the cycle must close.
struct Search {
  LoopGraph* g;
  LoopJunction* r;
  int32_t last;  // the depth at which r closes a cycle
  std::vector<LoopJunction*> chain;  // p up to the current junction
};

// Depth-first from the path's from end towards r. Cycles closing at this junction are tried before
// any deeper step, and the rest of the junctions are visited newest path last entered first. A
// step straight back to the junction just left is skipped.
void search(Search* s, LoopJunction* at, LoopJunction* from, int32_t depth) {
  std::vector<LoopJunction*> children;
  for (const LoopPathEntry& e : at->paths) {
    LoopJunction* n = otherEnd(e.path, at);
    if (n == from) continue;
    if (n != s->r) {
      children.push_back(n);
      continue;
    }
    // The starting path itself also leads to r, at depth 0; as last is 1 or 2 it is never taken as
    // a closed cycle.
    if (depth != s->last) continue;
    // The chain is read backwards so that r follows the path's from end: chain P, C gives the
    // cycle C, P, R, and R joins C again at the wrap.
    std::vector<LoopJunction*> cycle(s->chain.rbegin(), s->chain.rend());
    cycle.push_back(s->r);
    if (accepted(s->g, cycle)) loopAddFace(s->g, cycle);
  }
  if (depth >= s->last) return;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    s->chain.push_back(*it);
    search(s, *it, at, depth + 1);
    s->chain.pop_back();
  }
}

// Appends a copy that runs in the loop's direction, with one count that the caller must drop. The
// source curve is left unchanged, since other faces may use the same edge.
void appendCopy(GObj* src, bool against, int32_t layer, std::vector<GObj*>* members) {
  GObj* copy = objDup(src);
  if (!copy) return;
  objRef(copy);
  copy->undoMark = static_cast<uint8_t>(src->undoMark & ~kCurveUndoMark);
  if (against) {
    GObj* piece = nullptr;
    objReParam(copy, 1, 0, &piece);
    // objReParam may hand back a new object or the copy itself; the counts are moved so that
    // exactly one is held on whichever goes on.
    if (piece != copy) {
      if (piece) objRef(piece);
      objDeRef(&copy);
      // A curve that cannot be reversed would break the chain's order.
      if (!piece) return;
      copy = piece;
    }
    const uint8_t m = static_cast<uint8_t>(src->undoMark & ~kCurveUndoMark);
    // Reversing swaps the curve's ends, so the two joint bits change places; otherwise a corner
    // would move to the wrong end of the curve and loopSplitSides would cut there.
    copy->undoMark = static_cast<uint8_t>((m & ~(kCurveJointStart | kCurveJointEnd)) |
                                          ((m & kCurveJointStart) ? kCurveJointEnd : 0) |
                                          ((m & kCurveJointEnd) ? kCurveJointStart : 0) | kCurveReversed);
  }
  if (layer >= 0) copy->layer = static_cast<uint8_t>(layer);
  members->push_back(copy);
}

}  // namespace

Group* loopGroupInOrder(const std::vector<GObj*>& objs) {
  // A group is walked newest chunk first and each chunk in the order it was
  // filled: the last objects go in first, a full chunk at a time.
  grpBegin();
  const size_t n = objs.size();
  for (size_t end = n; end > 0;) {
    // With a chunk of 4 and 10 objects, 6 to 9 go in first, then 2 to 5, then 0 and 1. The short
    // chunk has to go in last, or the later objects would not line up with the chunk limits. The
    // test also keeps the unsigned start from wrapping below zero.
    const size_t start = end > static_cast<size_t>(kGrpChunk) ? end - kGrpChunk : 0;
    for (size_t k = start; k < end; ++k) grpAdd(objs[k]);
    end = start;
  }
  return grpEnd();
}

// The test is a box, not a sphere: points 0.0009 apart on every axis match although they are about
// 0.0016 apart. Written as a negated less-than, it also refuses NaN coordinates.
bool loopSameSpot(const double* a, const double* b) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a[i] - b[i]) < kLoopVertexTol)) return false;
  return true;
}

// Safe to repeat: a vertex has at most one junction, and the two point at each other.
LoopJunction* loopMakeJunction(LoopGraph* g, LoopVertex* v) {
  if (v->junction) return v->junction;
  LoopJunction* j = made<LoopJunction>(g);
  j->vertex = v;
  v->junction = j;
  g->junctions.push_back(j);
  return j;
}

// The graph's lists own the records; the pointers between records own nothing, so each record is
// deleted once, from its list. Any pointer into the graph is dangling afterwards.
void loopGraphFree(LoopGraph* g) {
  for (LoopFace* f : g->faces) {
    if (f->pcurve) objDeRef(&f->pcurve);
    delete f;
  }
  for (LoopPath* p : g->paths) delete p;
  for (LoopJunction* j : g->junctions) delete j;
  for (LoopEdge* e : g->edges) {
    objDeRef(&e->curve);
    delete e;
  }
  for (LoopVertex* v : g->vertices) delete v;
  *g = LoopGraph{};
}

namespace {

// The curve taken, or the clump flattened and what it holds taken at once.
void collect(GObj* o, bool inClump, std::vector<GObj*>* out) {
  if (isCurve(o)) {
    if (inClump && (o->flags & kGobjChanged)) objChanged(o, 0);
    // The count belongs to the caller and lets the curve outlive the flattened group freed below.
    objRef(o);
    out->push_back(o);
  } else if (isClump(o)) {
    // Flattened under a kept transform of its own: outside one the copies
    // would be placed by whatever the stack holds.
    auto* inner = reinterpret_cast<Group*>(gobjFlatten(o));
    grpForEach(inner, [out](GObj* m) { return collect(m, true, out), 0; });
    grpFree(inner);
  }
}

}  // namespace

std::vector<GObj*> loopCollectCurves(const Group* group) {
  std::vector<GObj*> out;
  grpForEach(group, [&out](GObj* o) { return collect(o, false, &out), 0; });
  return out;
}

std::vector<GObj*> loopSplitAtCrossings(GObj* curve, const std::vector<GObj*>& others) {
  std::vector<double> ts;
  for (GObj* o : others) {
    if (o == curve) continue;
    // Boxes rule a pair out only when both are filled in; an empty box says nothing about where
    // its curve lies, so such a pair is still intersected.
    if (!cboxIsEmpty(curve->box) && !cboxIsEmpty(o->box) && !cboxOverlap(curve->box, o->box)) continue;
    IsectReq req{};
    req.curveA = curve;
    req.curveB = o;
    req.tol = kLoopCrossTol;
    const int n = intersect(&req);
    for (int i = 0; i < n && req.getParams; ++i) {
      // The starting value of -1 lies outside both ranges, so a parameter that is not filled in
      // makes no cut.
      double ta = -1, tb = -1;
      req.getParams(&req, i, &ta, &tb);
      // Only cuts between 0.01 and 0.99 of this curve count, so curves that merely meet at an end
      // of this one do not split it there. The other curve's parameter may lie between -0.01 and
      // 1.01, which lets a curve ending on this one cut it.
      if (ta > kCrossInside && ta < 1 - kCrossInside && tb > -kCrossReach && tb < 1 + kCrossReach) ts.push_back(ta);
    }
    if (req.release) req.release(&req);
  }
  std::sort(ts.begin(), ts.end());
  std::vector<double> cuts;
  double last = 0;
  // The distance is taken from the last cut kept, not the last one seen: of 0.200, 0.205 and 0.212
  // the first and third stay, the third being 0.012 from the first.
  for (double t : ts)
    if (t - last >= kCutApart) cuts.push_back(last = t);
  if (!cuts.empty() && 1 - cuts.back() < kLastCutApart) cuts.pop_back();
  if (cuts.empty()) {
    // The uncut curve gets a count too, so the caller drops one count on each result whether or
    // not it was split.
    objRef(curve);
    return {curve};
  }
  std::vector<GObj*> pieces;
  // With 0 and 1 added, each neighbouring pair bounds one piece: cuts at 0.3 and 0.6 give 0 to
  // 0.3, 0.3 to 0.6 and 0.6 to 1.
  cuts.insert(cuts.begin(), 0.0);
  cuts.push_back(1.0);
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    GObj* copy = objDup(curve);
    if (!copy) continue;
    objRef(copy);
    GObj* piece = nullptr;
    objReParam(copy, cuts[k], cuts[k + 1], &piece);
    if (piece && piece != copy) {
      objRef(piece);
      objDeRef(&copy);
    } else {
      piece = copy;
    }
    piece->undoMark = static_cast<uint8_t>(curve->undoMark & ~kCurveUndoMark);
    pieces.push_back(piece);
  }
  return pieces;
}

bool loopAddCurve(LoopGraph* g, GObj* curve) {
  double p0[3] = {0, 0, 0}, p1[3] = {0, 0, 0};
  // Both ends are evaluated before any vertex is made, so a curve that fails here leaves the graph
  // as it was.
  if (objEvalPt(curve, 0, p0) != 0 || objEvalPt(curve, 1, p1) != 0) return false;
  LoopVertex* a = vertexAt(g, p0);
  LoopVertex* b = vertexAt(g, p1);
  // Separate vertices are at least the tolerance apart, so this holds only when both ends fell on
  // one vertex. The length then tells a real closed curve from a mere speck; a length left at 0
  // also counts as a speck.
  if (PtDistance3(a->pt, b->pt) < kLoopVertexTol) {
    double length = 0;
    objLength(curve, 0, 1, kLoopVertexTol, &length);
    if (!(length >= kLoopVertexTol)) return false;
  }
  LoopEdge* e = made<LoopEdge>(g);
  e->index = static_cast<int32_t>(g->edges.size()) + 1;
  e->start = a;
  e->end = b;
  objRef(curve);
  e->curve = curve;
  g->edges.push_back(e);
  return true;
}

// Run once per graph, after the last edge: the degrees are added up, not recomputed. Edges are
// taken newest first, and that order decides which way later walks leave a vertex.
void loopMakeJunctions(LoopGraph* g) {
  for (auto it = g->edges.rbegin(); it != g->edges.rend(); ++it) {
    LoopEdge* e = *it;
    const uint8_t marks = e->curve->undoMark;
    e->start->degree++;
    e->start->edges.push_back(e);
    if (!(marks & kCurveJointStart)) e->start->unmarked++;
    e->end->degree++;
    e->end->edges.push_back(e);
    if (!(marks & kCurveJointEnd)) e->end->unmarked++;
  }
  // One unmarked end is enough for a corner: two curves meeting with only one of them marked give
  // degree 2 and unmarked 1, hence a junction. Vertices of degree 1 are left for walkPath.
  for (auto it = g->vertices.rbegin(); it != g->vertices.rend(); ++it)
    if ((*it)->degree >= 2 && (*it)->unmarked > 0) loopMakeJunction(g, *it);
}

void loopMakePaths(LoopGraph* g) {
  // Dead ends made junctions on the way are walked from in turn.
  for (size_t k = 0; k < g->junctions.size(); ++k) {
    LoopJunction* j = g->junctions[k];
    for (size_t e = 0; e < j->vertex->edges.size(); ++e) walkPath(g, j, e);
  }
}

// The modulus makes the last junction join the first. For each pair the first path in b's list
// that links the two in either direction is taken, so the first of several parallel paths wins.
LoopFace* loopAddFace(LoopGraph* g, const std::vector<LoopJunction*>& cycle) {
  LoopFace* f = made<LoopFace>(g);
  f->junctions = cycle;
  const size_t n = cycle.size();
  for (size_t k = 0; k < n; ++k) {
    LoopJunction* a = cycle[k];
    LoopJunction* b = cycle[(k + 1) % n];
    const LoopPathEntry* found = nullptr;
    for (const LoopPathEntry& e : b->paths)
      if ((e.path->from == a && e.path->to == b) || (e.path->from == b && e.path->to == a)) {
        found = &e;
        break;
      }
    if (!found) {
      uError(0, "wUnexpected error", nullptr);
      continue;
    }
    f->paths.push_back({found->path->from == a ? 0 : 1, found->path});
  }
  g->faces.push_back(f);
  for (LoopJunction* j : cycle) j->faces.push_back(f);
  return f;
}

void loopMakeFaces(LoopGraph* g) {
  for (int32_t n : {3, 4}) {
    // Faces found on the way join the list: walk the paths as they were.
    const std::vector<LoopPath*> paths = g->paths;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
      // The depth limit is the face size less two, for the path's own two ends: 1 for three
      // junctions, 2 for four. The same cycle turns up from each of its paths, and accepted lets
      // only the first through.
      Search s{g, (*it)->to, n - 2, {(*it)->from}};
      search(&s, (*it)->from, nullptr, 0);
    }
  }
}

// Expects an unbranched graph, which aPolyLine checks beforehand; the path by which to leave a
// junction is then simply the one not arrived by. Only the cycle holding the newest path is
// followed. A path from a junction to itself gives a face of one junction and one path.
LoopFace* loopFollowCycle(LoopGraph* g) {
  if (g->paths.empty()) return nullptr;
  LoopPath* first = g->paths.back();
  std::vector<LoopJunction*> cycle;
  std::vector<LoopPathEntry> entries;
  LoopJunction* at = first->from;
  LoopPath* by = first;
  // Each path is walked at most once.
  for (size_t steps = 0; steps <= g->paths.size(); ++steps) {
    cycle.push_back(at);
    entries.push_back({by->from == at ? 0 : 1, by});
    LoopJunction* next = otherEnd(by, at);
    if (next == first->from) break;
    LoopPath* leave = nullptr;
    for (const LoopPathEntry& e : next->paths)
      if (e.path != by) {
        leave = e.path;
        break;
      }
    if (!leave) break;
    at = next;
    by = leave;
  }
  LoopFace* f = made<LoopFace>(g);
  f->junctions = std::move(cycle);
  f->paths = std::move(entries);
  g->faces.push_back(f);
  for (LoopJunction* j : f->junctions) j->faces.push_back(f);
  return f;
}

void loopDrawFeedback(const LoopGraph* g) {
  gxPushState();
  gxNormal();
  penSelect(kFeedbackPen);
  objColorLock(1);
  const uint32_t flags = vwDrawFlags(3);
  std::vector<GObj*> drawn;
  for (auto it = g->faces.rbegin(); it != g->faces.rend(); ++it)
    for (const LoopPathEntry& pe : (*it)->paths)
      for (const LoopEdgeEntry& ee : pe.path->edges) {
        GObj* c = ee.edge->curve;
        // An edge shared by two faces is drawn only once.
        if (std::find(drawn.begin(), drawn.end(), c) != drawn.end()) continue;
        drawn.push_back(c);
        double width = 0;
        penSizeGet(c, &width);
        const uint8_t style = c->style;
        penSizeSet(c, kFeedbackWidth);
        objDraw(c);
        // The style byte itself goes back: the nearest pen to a width may
        // be another of equal width.
        c->style = style;
      }
  vwDrawFlags(flags);
  objColorLock(-1);
  gxPopState();
}

void loopMakePcurves(LoopGraph* g, int32_t layer, std::vector<GObj*>* out) {
  for (auto it = g->faces.rbegin(); it != g->faces.rend(); ++it) {
    LoopFace* f = *it;
    std::vector<GObj*> members;
    for (const LoopPathEntry& pe : f->paths) {
      const std::vector<LoopEdgeEntry>& edges = pe.path->edges;
      for (size_t k = 0; k < edges.size(); ++k) {
        // A path walked backwards gives its edges in reverse order as well.
        const LoopEdgeEntry& ee = pe.dir ? edges[edges.size() - 1 - k] : edges[k];
        // A copy is reversed when exactly one of the edge and its path is walked backwards; when
        // both are, the two reversals cancel and the curve keeps its own direction.
        appendCopy(ee.edge->curve, (ee.dir != 0) != (pe.dir != 0), layer, &members);
      }
    }
    Group* group = loopGroupInOrder(members);
    for (GObj* m : members) objDeRef(&m);
    Group* result = nullptr;
    pcurveMake(group, nullptr, &result);
    grpFree(group);
    // Without a result the face's pcurve stays null and nothing goes into out.
    GObj* p = result ? getObj(result, 0) : nullptr;
    if (p) {
      objStore(p);
      if (layer >= 0) layerNoSet(p, layer, 0);
      // This count is the face's, dropped by loopGraphFree; the pointer put in out carries none of
      // its own.
      objRef(p);
      f->pcurve = p;
      out->push_back(p);
    }
    grpFree(result);
  }
}

int32_t loopLayer() {
  const int32_t layer = layerLookup("Loops", 1);
  // A failed lookup leaves loopLayerNo at its last good value, while the caller still gets the
  // negative number.
  if (layer >= 0) loopLayerNo = layer;
  return layer;
}

int loopSplitSides(GObj* loop, LoopSideFn fn, void* data) {
  Group* flat = nullptr;
  if (int rc = pcurveFlattenCurves(loop, &flat)) return rc;
  std::vector<std::vector<GObj*>> runs(1);  // the first: before the first corner
  grpForEach(flat, [&runs](GObj* c) {
    // An unmarked start opens a new run. For a, b, c, d with b and d unmarked the runs are a, then
    // b c, then d; the joining below turns them into b c and d a.
    if (!(c->undoMark & kCurveJointStart)) runs.emplace_back();
    runs.back().push_back(c);
    return 0;
  });
  // The loop is closed, so what comes before the first corner continues the last side. With no
  // corner at all there is one run, the whole loop.
  if (runs.size() > 1) {
    runs.back().insert(runs.back().end(), runs.front().begin(), runs.front().end());
    runs.erase(runs.begin());
  }
  // A loop of no curves has no side.
  if (runs.front().empty()) runs.clear();
  for (size_t k = 0; k < runs.size(); ++k) {
    Group* side = loopGroupInOrder(runs[k]);
    fn(side, k + 1 < runs.size() ? 1 : 0, data);
    grpFree(side);
  }
  // Freed only after the last call of fn, as the runs hold bare pointers without counts.
  grpFree(flat);
  return 0;
}

std::vector<std::vector<GObj*>> loopSideCurves(GObj* loop) {
  std::vector<std::vector<GObj*>> sides;
  loopSplitSides(
      loop,
      [](Group* side, int32_t, void* data) {
        auto* out = static_cast<std::vector<std::vector<GObj*>>*>(data);
        out->emplace_back();
        grpForEach(side, [out](GObj* c) {
          // The side group is freed as soon as this callback returns, so each curve needs a count
          // to outlive it; aLoopDiv4 drops them.
          objRef(c);
          out->back().push_back(c);
          return 0;
        });
      },
      &sides);
  return sides;
}

namespace {

constexpr double kSideLengthTol = 0.01;
constexpr int32_t kGridLineStyle = 1;
constexpr int32_t kGridLineFont = 1;

// The point stays at the origin if the evaluation writes nothing.
LoopPt at(GObj* c, double t) {
  LoopPt p{0, 0, 0};
  objEvalPt(c, t, p.data());
  return p;
}

constexpr LoopPen kWorldPen = {.moveTo = fMoveTo, .lineTo = fLineTo};

void polyline(const std::vector<LoopPt>& pts) {
  for (size_t k = 0; k < pts.size(); ++k) (k ? loopPen.lineTo : loopPen.moveTo)(pts[k].data());
}

// The segments from one row's interior points to the next's.
void joins(const std::vector<LoopPt>& from, const std::vector<LoopPt>& to) {
  // The first and last points are left out because they lie on the loop's own bottom and top
  // sides: with five points in a row, only 1 to 3 are joined.
  for (size_t j = 1; j + 1 < to.size() && j < from.size(); ++j) {
    loopPen.moveTo(from[j].data());
    loopPen.lineTo(to[j].data());
  }
}

}  // namespace

LoopPen loopPen = kWorldPen;
void loopPenReset() { loopPen = kWorldPen; }

std::vector<LoopPt> loopSampleSide(const std::vector<GObj*>& curves, int32_t n) {
  std::vector<LoopPt> out;
  if (curves.empty() || n < 1) return out;
  std::vector<double> lengths;
  double total = 0;
  for (GObj* c : curves) {
    double l = 0;
    objLength(c, 0, 1, kSideLengthTol, &l);
    // A negative or NaN length becomes 0, so the running sums never fall.
    lengths.push_back(l > 0 ? l : 0);
    total += lengths.back();
  }
  const double step = total / n;
  out.push_back(at(curves.front(), 0));
  for (int32_t j = 1; j < n; ++j) {
    const double s = step * j;
    double before = 0;
    size_t k = 0;
    // The curve the length falls in; past the others, the last.
    while (k + 1 < curves.size() && s > before + lengths[k]) before += lengths[k++];
    // With lengths 3 and 1 and n = 8 the step is 0.5; for j = 7 the length 3.5 falls 0.5 into the
    // second curve, so t is 0.5. The length is turned into a parameter in proportion, so spacing
    // is even only where the curve's parameter runs evenly. A zero-length curve gives its start
    // instead of a division by zero.
    const double t = lengths[k] > 0 ? std::clamp((s - before) / lengths[k], 0.0, 1.0) : 0.0;
    out.push_back(at(curves[k], t));
  }
  out.push_back(at(curves.back(), 1));
  return out;
}

// Bottom and top must run the same way in u, left and right the same way in v, which is why
// aLoopDiv4 reverses two of the sides first. No side may be empty, and opposite sides need equal
// numbers of points. At the corners the bottom and top points are used.
std::vector<std::vector<LoopPt>> loopCoonsGrid(const std::vector<LoopPt>& bottom, const std::vector<LoopPt>& right,
                                               const std::vector<LoopPt>& top, const std::vector<LoopPt>& left) {
  const size_t N = bottom.size() - 1, M = left.size() - 1;
  const LoopPt& p00 = bottom.front();
  const LoopPt& p10 = bottom.back();
  const LoopPt& p01 = top.front();
  const LoopPt& p11 = top.back();
  std::vector<std::vector<LoopPt>> grid(N + 1, std::vector<LoopPt>(M + 1));
  for (size_t i = 0; i <= N; ++i)
    for (size_t j = 0; j <= M; ++j) {
      LoopPt& p = grid[i][j];
      if (j == 0) p = bottom[i];
      else if (j == M) p = top[i];
      else if (i == 0) p = left[j];
      else if (i == N) p = right[j];
      else {
        const double u = static_cast<double>(i) / static_cast<double>(N);
        const double v = static_cast<double>(j) / static_cast<double>(M);
        // Blending bottom with top and left with right counts the corners twice, so their bilinear
        // blend is taken off once. At the centre of a unit square the side midpoints give 1, 1 and
        // the corners 0.5, 0.5, leaving 0.5, 0.5.
        for (int c = 0; c < 3; ++c)
          p[c] = (1 - v) * bottom[i][c] + v * top[i][c] + (1 - u) * left[j][c] + u * right[j][c] -
                 ((1 - u) * (1 - v) * p00[c] + u * (1 - v) * p10[c] + (1 - u) * v * p01[c] + u * v * p11[c]);
      }
    }
  return grid;
}

void loopDrawGrid(const std::vector<std::vector<LoopPt>>& grid) {
  if (grid.size() < 2) return;
  gxPushState();
  gxLineStyle(kGridLineStyle);
  linefontSelect(kGridLineFont);
  // Row 0, the left side, is only the start of the first joins and is not drawn itself.
  const std::vector<LoopPt>* prev = &grid.front();
  for (size_t i = 1; i + 1 < grid.size(); ++i) {
    polyline(grid[i]);
    joins(*prev, grid[i]);
    prev = &grid[i];
  }
  polyline(grid.back());
  joins(*prev, grid.back());
  // The dashes are no part of the drawing state: later lines are solid.
  linefontSelect(0);
  gxPopState();
}

// Also drops the counts on curves and pcurves that the last call left held.
void loopClose() { loopGraphFree(&loopGraph); }
