/*
 * Solves a constraint system by walking outward from a start node: a neighbour outside the current
 * group is positioned by a rule from its constraints to nodes inside, then joins the group and the
 * walk goes on from it. Constraints within the group are checked instead, and violated ones are
 * listed as conflicts. A point that already belongs to another group ties the two together: one
 * group is shifted onto the other, they merge, and the members are walked again. Groups, frames,
 * conflicts and the collected constraints live in the shared S, so one solve runs at a time.
 * parPresolve stores the apply callback, solves, and hands the positions out only when no conflict
 * is listed.
 */
#include "dimension/parsolve.h"

#include <initializer_list>

#include "base/alloc.h"
#include "base/log.h"
#include "dimension/pardebug.h"

// The walk is iterative: a node's traversal parent and cursor live in the
// node, and the work still to do lives on an explicit stack of frames. A
// merge does not recurse: it pushes a frame holding the merged group's
// members, from each of which a walk is then pushed in turn; when they are
// done the interrupted walk takes its cursor on. The order is the one a
// recursive walk would have, without growing the native stack.

ParSolveState parSolveState;

namespace {

ParSolveState& S = parSolveState;

// Grows to twice the capacity plus extra, or to needed if that is larger: a capacity of 10 with
// extra 10 becomes 30 when an 11th element is wanted. The array may move, so pointers into it do
// not outlive a call.
template <class T>
void reserve(T** slot, uint32_t* cap, int32_t needed, uint32_t extra) {
  if (static_cast<uint32_t>(needed) > *cap)
    uAllocT(slot, cap, static_cast<int32_t>(2 * *cap + extra > static_cast<uint32_t>(needed) ? 2 * *cap + extra
                                                                                             : needed));
}

// A group's slot holds the handle of its first member. Slots are not reused within a solve, so a
// group number stays unambiguous after its group is merged away.
int32_t newGroup(ParHandle first) {
  reserve(&S.groups, &S.groupsCap, S.groupEnd + 1, 10);
  S.groups[S.groupEnd] = first;
  return S.groupEnd++;
}

// A slot of -1 marks a group that was merged away or lost its last member.
bool inGroup(int32_t g) { return g >= 0 && g < S.groupEnd && S.groups[g] != -1; }

// Puts node at the head of the group's member chain.
void joinGroup(ParHandle h, int32_t g) {
  ParNode* n = parNode(h);
  n->group = g;
  // A slot of -1 must not enter the chain, which ends with 0.
  n->nextMember = S.groups[g] > 0 ? S.groups[g] : 0;
  S.groups[g] = h;
}

// The returned pointer holds only until the next push, which may move the stack.
ParWalkFrame* pushFrame() {
  reserve(&S.frames, &S.framesCap, S.frameCount + 1, 16);
  ParWalkFrame* f = &S.frames[S.frameCount++];
  *f = ParWalkFrame{};
  return f;
}

// Starts a walk at a, which must name a node. Parent 0 makes the walk end when it comes back here,
// and count -1 tells a walk frame from a merge frame, whose count is 0 or more.
void pushWalk(ParHandle a) {
  ParNode* n = parNode(a);
  if (parDebugging()) {
    parPrintf("[traverseCons] traverseCons(%ld) ->group:%d\n", static_cast<long>(a), n->group);
    parPrintNode(a);
  }
  n->parent = 0;
  n->cursor = n->firstCons;
  ParWalkFrame* f = pushFrame();
  f->q = a;
  f->count = -1;
}

void popFrame() {
  ParWalkFrame* f = &S.frames[--S.frameCount];
  if (f->count >= 0) --S.mergeFrames;
  uFree(&f->members);
}

// Frames below base belong to callers further out and are left alone.
void dropFrames(int32_t base) {
  while (S.frameCount > base) popFrame();
}

// Lets the walk take up the node's constraints again, since walkStep passes over consumed ones. A
// constraint sits in the chains of both its nodes, so the next link has to be read as seen from h.
void clearConsumed(ParHandle h) {
  for (ParHandle ch = parNode(h)->firstCons; ParCons* c = parCons(ch);) {
    c->flags &= static_cast<uint16_t>(~kParConsumed);
    ch = parSeenFrom(c, h).next;
  }
}

// The check of an active constraint as seen from node n, whose other node
// (null for none) the walk has already looked up.
int checkSeen(ParNode* n, const ParCons* c, const ParSeen& seen, ParNode* other) {
  // A type without a check counts as satisfied, and so does one with rev set whose other node is
  // not there.
  const ParCheckFn fn = parCheckFor(seen.type);
  if (!fn || (kParTypes[seen.type].rev && !other)) return 0;
  return fn(n, other, c->values);
}

// One step of the walk in frame f (by index: the stack may move).
ParResult walkStep(int32_t fi) {
  ParHandle q = S.frames[fi].q;
  ParNode* Q = parNode(q);
  // The re-walks after a merge may have started from this very node and run its cursor to the end,
  // so the saved place is put back.
  if (S.frames[fi].pending) {
    S.frames[fi].pending = false;
    Q->cursor = S.frames[fi].resume;
  }
  // The chain is done: step back to the parent, whose cursor was moved past the connecting
  // constraint before the descent, or end the walk at its first node.
  if (Q->cursor == 0) {
    if (Q->parent == 0) {
      popFrame();
    } else {
      S.frames[fi].q = Q->parent;
    }
    return ParResult::Ok;
  }
  const ParHandle ch = Q->cursor;
  ParCons* c = parCons(ch);
  if (!c) {  // a chain never names anything else; end this node's walk
    Q->cursor = 0;
    return ParResult::Ok;
  }
  const ParSeen seen = parSeenFrom(c, q);
  if ((c->flags & kParActive) && !(c->flags & kParConsumed)) {
    // Placing, grouping and merging make no records: R stays valid.
    ParNode* R = parNode(seen.other);
    // A node in another group, or in none, is a candidate for placing; a unary constraint or one
    // inside the group can only be checked.
    if (R && R->group != S.current) {
      const int32_t was = R->group;
      double remembered[2] = {};
      ParPoint* rp = R->type == kParPoint ? reinterpret_cast<ParPoint*>(R) : nullptr;
      // Placing overwrites the position the point has in its old group, which is needed below to
      // work out the offset.
      if (rp && was != -1) remembered[0] = rp->solved[0], remembered[1] = rp->solved[1];
      const ParResult r = parPlaceNode(seen.other);
      if (r == ParResult::Ok) {
        // Only a point carries a merge. A line or circle simply leaves its old group and joins the
        // current one below.
        if (was != -1 && R->type != kParPoint) unGroup(seen.other);
        // Members of a placed rigid that stand in other groups are taken out of them, so that the
        // walk can place them afresh.
        if (ParRigid* g = parRigid(seen.other))
          for (int32_t i = 0; i < g->memberCount; ++i) {
            ParNode* m = parNode(g->members[i]);
            if (m && m->group != -1 && m->group != S.current) unGroup(g->members[i]);
          }
        if (R->group == -1) {
          joinGroup(seen.other, S.current);
          R->parent = q;
          // Moved on before the descent, so that coming back to Q does not meet the same
          // constraint again. The descent stays in the same frame; the way back is R's parent.
          Q->cursor = seen.next;
          R->cursor = R->firstCons;
          S.frames[fi].q = seen.other;
          return ParResult::Ok;
        }
        // The point now has a position in both groups. If it was at (3, 0) and has been placed at
        // (10, 2), its old group is off by (7, 2). The old position is restored first because the
        // merge shifts whole groups, this point included; otherwise it would be moved twice.
        if (rp) {
          const double offset[2] = {rp->solved[0] - remembered[0], rp->solved[1] - remembered[1]};
          rp->solved[0] = remembered[0], rp->solved[1] = remembered[1];
          S.frames[fi].resume = seen.next;
          S.frames[fi].pending = true;
          return parMergeGroups(R->group, S.current, offset);
        }
      } else if (r != ParResult::NoRule) {
        // NoRule only means that too little around the node is placed yet, and the walk goes on.
        // Any other failure ends the solve.
        return r;
      }
    } else if (checkSeen(Q, c, seen, R)) {
      // The walks from both ends may come by this constraint; parNoteConflict lists it once.
      parNoteConflict(ch);
    }
  }
  Q->cursor = seen.next;
  return ParResult::Ok;
}

// Runs the stack down to base.
ParResult runWalks(int32_t base) {
  while (S.frameCount > base) {
    const int32_t fi = S.frameCount - 1;
    ParWalkFrame& f = S.frames[fi];
    if (f.count >= 0) {
      if (f.index >= f.count) {
        popFrame();
        continue;
      }
      // The member is copied out and the index advanced before the push, since f may dangle
      // afterwards. The walk pushed on top runs to its end before the next member is taken.
      const ParHandle m = f.members[f.index++];
      if (parNode(m)) pushWalk(m);
      continue;
    }
    ++S.steps;
    if (S.mergeFrames > 0) ++S.rewalkSteps;
    const ParResult r = walkStep(fi);
    if (r != ParResult::Ok) {
      // Frees the member lists of abandoned merge frames, so that the next solve starts on a clean
      // stack.
      dropFrames(base);
      return r;
    }
  }
  return ParResult::Ok;
}

template <class Fn>
void forEachNode(Fn fn) {
  for (ParHandle list : {parStore.points, parStore.lines, parStore.circles, parStore.rigids})
    for (ParHandle h = list; ParNode* n = parNode(h); h = n->nextKind) fn(h, n);
}

}  // namespace

// ---- Results ----

const char* parSolveErrorText() { return S.error == ParResult::Ok ? "" : parResultKey(S.error); }

// Forgets the results and the start but keeps the arrays and their capacities for reuse. The
// conflict list is emptied here, not by solveFrom.
void parSolveReset() {
  S.groupEnd = 0;
  S.groupCount = 0;
  S.current = S.root = 0;
  S.conflictCount = 0;
  S.error = ParResult::Ok;
  S.shownGroup = S.shownConflict = -1;
  S.start = -1;
  S.axisRef = 0;
  S.startInRigid = false;
}

void parSolveClose() {
  // Frames go first, as each merge frame owns a member list that freeing the stack alone would
  // lose.
  dropFrames(0);
  uFree(&S.groups);
  uFree(&S.conflicts);
  uFree(&S.conflictAt);
  uFree(&S.items);
  uFree(&S.frames);
  S.groupsCap = S.conflictsCap = S.conflictAtCap = S.itemsCap = S.framesCap = 0;
  S.itemCount = 0;
  parSolveReset();
  S.apply = nullptr;
  S.extra = nullptr;
}

// Where each constraint stands in the list is kept by handle. An entry left
// from an earlier solve, or from the handle's earlier constraint, names a
// place that no longer holds it, so it is only believed when it does.
int32_t parNoteConflict(ParHandle cons) {
  // Handles of 0 or less cannot index conflictAt, so they are searched for.
  if (cons <= 0) {
    for (int32_t i = 0; i < S.conflictCount; ++i)
      if (S.conflicts[i] == cons) return i;
  } else {
    if (static_cast<uint32_t>(cons) >= S.conflictAtCap)
      uAllocT(&S.conflictAt, &S.conflictAtCap, static_cast<int32_t>(2 * static_cast<uint32_t>(cons) + 32));
    // Places are stored plus one, so that 0 means none: with handle 7 as the first conflict,
    // conflictAt[7] is 1 and leads back to conflicts[0].
    const int32_t i = S.conflictAt[cons] - 1;
    if (i >= 0 && i < S.conflictCount && S.conflicts[i] == cons) return i;
    S.conflictAt[cons] = S.conflictCount + 1;
  }
  reserve(&S.conflicts, &S.conflictsCap, S.conflictCount + 1, 2);
  S.conflicts[S.conflictCount] = cons;
  return S.conflictCount++;
}

// Unlike the walk, this also checks constraints that a rule has consumed. Zero means satisfied,
// inactive or not found.
int parCheckCons(ParHandle node, ParHandle cons) {
  const ParCons* c = parCons(cons);
  if (!c || !(c->flags & kParActive)) return 0;
  const ParSeen seen = parSeenFrom(c, node);
  return checkSeen(parNode(node), c, seen, parNode(seen.other));
}

// ---- Placing ----

ParResult parRunRule(ParRuleFn fn, ParHandle node, const ParHandle* cons, int32_t count, ParHandle first) {
  // The mark is set whatever the rule's outcome, and stays until the node is ungrouped or the next
  // solve begins. It keeps the walk from checking these constraints, but parPlaceNode still
  // collects them.
  for (int32_t i = 0; i < count; ++i)
    if (ParCons* c = parCons(cons[i])) c->flags |= kParConsumed;
  ParResult r;
  if (count > 4) {
    r = ParResult::TooMany;
  } else {
    ParNode* others[4] = {};
    const ParValueRef* values[4] = {};
    for (int32_t i = 0; i < count; ++i) {
      const ParCons* c = parCons(cons[i]);
      others[i] = parNode(parSeenFrom(c, node).other);
      values[i] = c->values;
    }
    r = fn(parNode(node), others, values);
  }
  // A hard failure is pinned on the first constraint collected for the node, giving the user
  // something to look at. Ambiguous is left out because another rule may still succeed.
  if (r != ParResult::Ok && r != ParResult::Ambiguous && parCons(first)) parNoteConflict(first);
  if (parDebugging()) {
    parPrintNode(node);
    parPrintf("  err = %s\n", parResultKey(r));
    for (int32_t i = 0; i < count; ++i) parPrintCons(cons[i], node);
  }
  return r;
}

// Collects the active constraints that are unary or lead into the current group, then tries the
// rules in table order. On Ok the rule has set the position and the node is flagged as placed;
// joining a group is left to the caller.
ParResult parPlaceNode(ParHandle node) {
  ParNode* n = parNode(node);
  const ParRule* rules = n ? parRuleTable(n->type) : nullptr;
  if (!rules) return ParResult::NoRule;
  S.itemCount = 0;
  // The types collected, so that a rule needing one that is absent is passed
  // over without matching (most tries of a node find too little to place it).
  uint32_t present = 0;
  for (ParHandle ch = n->firstCons; ParCons* c = parCons(ch);) {
    const ParSeen seen = parSeenFrom(c, node);
    const ParNode* o = parNode(seen.other);
    if ((c->flags & kParActive) && (!seen.other || (o && o->group == S.current))) {
      reserve(&S.items, &S.itemsCap, S.itemCount + 1, 8);
      S.items[S.itemCount++] = {true, seen.type, ch};
      present |= parTypeBit(seen.type);
    }
    ch = seen.next;
  }
  if (!present) return ParResult::NoRule;
  const ParHandle first = S.itemCount ? S.items[0].cons : 0;
  for (const ParRule* rule = rules; rule->fn; ++rule) {
    // With types 2 and 5 needed, need is 0x24; if only type 2 is present, 0x20 remains and the
    // rule is skipped. The mask does not count, so a rule wanting the same type twice may pass
    // here and fail in the matching below.
    if (rule->need & ~present) continue;
    // Within one rule a constraint fills one slot at most, but each rule may draw on all of them
    // again.
    for (int32_t i = 0; i < S.itemCount; ++i) S.items[i].available = true;
    ParHandle matched[3];
    int32_t count = 0;
    bool all = true;
    for (int16_t type : rule->types) {
      if (!type) break;
      int32_t i = 0;
      while (i < S.itemCount && !(S.items[i].available && S.items[i].type == type)) ++i;
      if (i == S.itemCount) {
        all = false;
        break;
      }
      S.items[i].available = false;
      // Matched in the order of the rule's types, so the function finds its arguments by position.
      matched[count++] = S.items[i].cons;
    }
    if (!all) continue;
    const ParResult r = parRunRule(rule->fn, node, matched, count, first);
    if (r == ParResult::Ok) {
      n->flags |= kParPlaced;
      return r;
    }
    // Ambiguous gives the later rules a chance. If none of them succeeds, the caller sees NoRule.
    if (r != ParResult::Ambiguous) return r;
  }
  return ParResult::NoRule;
}

// ---- Groups ----

void offsetNode(ParHandle node, const double* d) {
  ParNode* n = parNode(node);
  switch (n ? n->type : 0) {
    case kParPoint: {
      ParPoint* p = parPoint(node);
      p->solved[0] += d[0], p->solved[1] += d[1];
      break;
    }
    case kParLine: {
      ParLine* l = parLine(node);
      // For a line a*x + b*y + c = 0 only c changes under a shift: (1, 0, -5), which is x = 5,
      // moved by 3 in x becomes (1, 0, -8), which is x = 8.
      l->solved[2] -= l->solved[0] * d[0] + l->solved[1] * d[1];
      break;
    }
    case kParCircle: {
      ParCircle* k = parCircle(node);
      k->solvedCentre[0] += d[0], k->solvedCentre[1] += d[1];
      break;
    }
    case kParRigid: {
      ParRigid* g = parRigid(node);
      for (int32_t i = 0; i < g->memberCount; ++i) g->memberSolved[2 * i] += d[0], g->memberSolved[2 * i + 1] += d[1];
      break;
    }
    default: print("Parametrics: offsetNode() attempt to offset non-geometry\n"); return;
  }
  if (parDebugging()) {
    parPrintf("Offset: ");
    parPrintNode(node);
  }
}

// Takes the node out of its group's singly linked chain. A node that names a group but is missing
// from its chain means the bookkeeping is broken, hence the panic.
void unGroup(ParHandle node) {
  ParNode* n = parNode(node);
  if (!n || n->group == -1) return;
  const int32_t g = n->group;
  bool found = false;
  if (inGroup(g)) {
    if (S.groups[g] == node) {
      // An empty chain is written as -1, not 0, so that inGroup sees the group as gone.
      S.groups[g] = n->nextMember ? n->nextMember : -1;
      found = true;
    } else {
      for (ParNode* m = parNode(S.groups[g]); m; m = parNode(m->nextMember))
        if (m->nextMember == node) {
          m->nextMember = n->nextMember;
          found = true;
          break;
        }
    }
  }
  if (!found) panic("Parametrics - unGroup() error\n");
  n->group = -1;
  n->nextMember = 0;
  // The constraints that placed the node no longer vouch for it, so the walk must meet them again.
  clearConsumed(node);
}

// offset is the shift that brings other onto current. Does nothing when either group is gone or
// both are the same.
ParResult parMergeGroups(int32_t other, int32_t current, const double* offset) {
  if (!inGroup(other) || !inGroup(current) || other == current) return ParResult::Ok;
  int32_t from = other, into = current;
  if (other == S.root) {
    // With an offset of (7, 2), the current group moves by (-7, -2) instead.
    const double back[2] = {-offset[0], -offset[1]};
    for (ParHandle h = S.groups[current]; ParNode* m = parNode(h); h = m->nextMember) offsetNode(h, back);
    // The root never moves: the current group's members join it instead.
    from = current, into = other;
  } else {
    for (ParHandle h = S.groups[other]; ParNode* m = parNode(h); h = m->nextMember) offsetNode(h, offset);
  }
  if (parDebugging()) {
    parPrintf("  Resetting following members of group %d to be in group %d\n   ", from, into);
    for (ParHandle h = S.groups[from]; ParNode* m = parNode(h); h = m->nextMember) parPrintf(" %ld", static_cast<long>(h));
    parPrintf("\n");
  }
  ParHandle last = 0;
  for (ParHandle h = S.groups[from]; ParNode* m = parNode(h); h = m->nextMember) {
    m->group = into;
    last = h;
  }
  if (last) {
    // Puts the whole moved chain in front of the remaining one: its last member links to the old
    // head, and its first becomes the new head.
    parNode(last)->nextMember = S.groups[into];
    S.groups[into] = S.groups[from];
  }
  S.groups[from] = -1;
  // The interrupted walk goes on in the merged group, whichever number survived.
  S.current = into;
  int32_t count = 0;
  for (ParHandle h = S.groups[into]; ParNode* m = parNode(h); h = m->nextMember) ++count;
  ++S.merges;
  // The members are copied because the re-walks can change the chain by joining, ungrouping or
  // merging again.
  ParWalkFrame* f = pushFrame();
  uAllocT(&f->members, nullptr, count ? count : 1);
  f->count = 0;
  ++S.mergeFrames;
  for (ParHandle h = S.groups[into]; ParNode* m = parNode(h); h = m->nextMember) f->members[f->count++] = h;
  // Inside a walk the stack carries on with the re-walks; called alone, run them.
  if (S.frameCount == 1) return runWalks(0);
  return ParResult::Ok;
}

// ---- The solve ----

ParResult traverseCons(ParHandle node) {
  if (!parNode(node)) return ParResult::Ok;
  const int32_t base = S.frameCount;
  pushWalk(node);
  return runWalks(base);
}

namespace {

ParResult solveFrom(ParHandle start);

}  // namespace

// The dimensions' values are held for the length of the solve (also when it
// is abandoned).
ParResult parSolve(ParHandle start) {
  if (!parNode(start)) return ParResult::NothingToSolve;
  struct Held {
    Held() { parHoldValues(true); }
    ~Held() { parHoldValues(false); }
  } held;
  return solveFrom(start);
}

namespace {

// Clears the marks of the previous solve, walks from start, then seeds a group from each user
// point still unplaced. Those groups may yet merge with earlier ones when their walks reach them.
ParResult solveFrom(ParHandle start) {
  S.merges = 0;
  S.steps = S.rewalkSteps = 0;
  forEachNode([](ParHandle, ParNode* n) {
    n->flags &= static_cast<uint16_t>(~kParPlaced);
    n->group = -1;
    n->nextMember = 0;
  });
  for (ParHandle ch = parStore.cons; ParCons* c = parCons(ch); ch = c->next)
    c->flags &= static_cast<uint16_t>(~kParConsumed);
  S.groupEnd = 0;
  parNode(start)->flags |= kParPlaced;
  // groupEnd was just reset, so this is group 0, which the next line makes both current and root.
  parNode(start)->group = newGroup(start);
  S.current = S.root = 0;
  if (ParResult r = traverseCons(start); r != ParResult::Ok) return r;
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind) {
    if (!(p->n.flags & kParUserPoint) || (p->n.flags & (kParPlaced | kParRigidPoint))) continue;
    p->n.flags |= kParPlaced;
    p->n.nextMember = 0;
    S.current = p->n.group = newGroup(h);
    if (ParResult r = traverseCons(h); r != ParResult::Ok) return r;
  }
  // Along an axis, separate groups are no failure: they are lined up by their drawn distances.
  // Otherwise more than one remaining group ends the solve.
  if (S.normalAxis) {
    parChainGroups();
    S.groupCount = 0;
  } else {
    S.groupCount = 0;
    for (int32_t g = 0; g < S.groupEnd; ++g) S.groupCount += S.groups[g] > 0;
    if (S.groupCount > 1) return ParResult::MultipleGroups;
  }
  // Shifts all points so that the start lands on startRef: solved at x 1 with a reference of 4,
  // every point moves by 3.
  if (S.startInRigid) {
    if (ParPoint* s = parPoint(start)) {
      const double d[2] = {S.startRef[0] - s->solved[0], S.startRef[1] - s->solved[1]};
      for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
        p->solved[0] += d[0], p->solved[1] += d[1];
    }
  }
  return ParResult::Ok;
}

}  // namespace

// With useSolved false the drawn positions are handed out, which undoes an applied solution.
// Unplaced points and rigid points are skipped; -1 means no callback has been stored.
int32_t parApplySolution(bool useSolved) {
  if (!S.apply) return -1;
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind) {
    if (!(p->n.flags & kParPlaced) || (p->n.flags & kParRigidPoint)) continue;
    const double* at = useSolved ? p->solved : p->drawn;
    for (int32_t i = 0; i < p->vertexCount; ++i) S.apply(parPointVertices(p)[i], at, S.extra);
  }
  return 0;
}

// Returns 1 when interrupted or without a start node, -1 when the solve fails and 0 otherwise.
// With conflicts it also returns 0, but nothing is applied.
int32_t parPresolve(ParApplyFn apply, void* extra) {
  if (parInterrupted()) return 1;
  if (parSeams.tracing()) parSeams.trace("presolve\n");
  S.apply = apply;
  S.extra = extra;
  S.shownGroup = S.shownConflict = -1;
  if (!parNode(S.start)) {
    parCleanup();
    return 1;
  }
  S.error = parSolve(S.start);
  if (S.error != ParResult::Ok) {
    if (S.error == ParResult::MultipleGroups) {
      print("%d groups in solution\n", S.groupCount);
      // Several groups are reported by the message alone; the error is cleared, so
      // parSolveErrorText stays empty, yet the call still returns -1.
      S.error = ParResult::Ok;
    }
    return -1;
  }
  if (S.conflictCount == 0) parApplySolution(true);
  return 0;
}

// Lines up the groups along x in the order of their lowest drawn x, keeping the drawn gap between
// neighbours, then shifts the whole so that the reference point is back at its drawn x.
void parChainGroups() {
  const int32_t n = S.groupEnd;
  if (n == 0) return;
  double* low = nullptr;
  uAllocT(&low, nullptr, n);
  // A group without points, such as one merged away, keeps 1e60 and so sorts last.
  for (int32_t g = 0; g < n; ++g) low[g] = 1e60;
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
    if (p->n.group >= 0 && p->n.group < n && p->drawn[0] < low[p->n.group]) low[p->n.group] = p->drawn[0];
  int32_t prev = 0;
  for (int32_t g = 1; g < n; ++g)
    if (low[g] < low[prev]) prev = g;
  for (int32_t step = 1; step < n; ++step) {
    int32_t next = -1;
    // The strict comparison moves the chain to the right each time, so it cannot come back to a
    // group already done.
    for (int32_t g = 0; g < n; ++g)
      if (low[g] > low[prev] && (next < 0 || low[g] < low[next])) next = g;
    if (next < 0) break;
    const ParPoint* best = nullptr;
    // The gap is measured from the rightmost point of prev drawn left of next's start; points
    // beyond it, where the groups overlap, do not count.
    for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
      if (p->n.group == prev && p->drawn[0] < low[next] && (!best || p->drawn[0] > best->drawn[0])) best = p;
    if (best) {
      // If best is drawn at 10 and solved at 12, and next is drawn from 15, the target is 12 + 5 =
      // 17; a group solved from 15 then moves by 2.
      const double target = best->solved[0] + (low[next] - best->drawn[0]);
      double solvedLow = 1e60;
      for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
        if (p->n.group == next && p->solved[0] < solvedLow) solvedLow = p->solved[0];
      if (solvedLow < 1e60)
        for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
          if (p->n.group == next) p->solved[0] += target - solvedLow;
    }
    prev = next;
  }
  uFree(&low);
  if (const ParPoint* ref = parPoint(S.axisRef)) {
    // Taken before the loop, which also moves the reference point itself.
    const double d = ref->solved[0] - ref->drawn[0];
    if (d > 1e-10 || d < -1e-10)
      for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind) p->solved[0] -= d;
  }
}
