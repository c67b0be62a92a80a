// Volumes and the surface base class: the colour summary, the ".temp" rule
// and a failed make leaving nothing, the subdivision counts stored 2 above,
// drawing under the colour lock with hidden members left out, flattening
// with and without the retain flag, deep copies, selection, transforms
// replacing members, the built-ins; a surface passing style keys on to its
// boundary curves.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/clump.h"
#include "classes/ellipse.h"
#include "classes/surface.h"
#include "classes/volume.h"
#include "classes_testing.h"
#include "curves_testing.h"
#include "fe/stack.h"
#include "model/ctm.h"
#include "model/group.h"

namespace {

using namespace classes_testing;

// The colour-name stub in SetUp answers these two for "red" and "blue" and -1 for other names, so
// a script string and a colour set by hand can be compared.
constexpr uint8_t kRed = 3, kBlue = 5;
// The layer stub in SetUp gives this for ".temp" and -1 for other names; a test makes an object
// temporary by writing this number into its layer.
constexpr int32_t kTempLayer = 7;

// A surface of the tests: its members and boundary curves are the two edges.
struct TSurf {
  // Has to stay first: the record is cast between GObj* and TSurf* in both directions.
  GObj g;
  // Each edge is held by one count, taken in the fixture's surface() and given back on objmFree.
  GObj* edges[2];
};
uint16_t tsurfCls = 0;
// Messages that break out of the switch go on to the surface class, so objmNew and objmFree do
// their own part first and the parent finishes. The two enumerations return at once and never
// reach the parent.
int32_t tsurfMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* s = static_cast<TSurf*>(rec);
  switch (msg) {
    case objmNew: {
      auto** slot = reinterpret_cast<TSurf**>(a);
      // A slot that is already filled is left alone, so a record allocated beforehand is not
      // replaced.
      if (!*slot) uAllocT(slot, nullptr, 1);
      break;
    }
    case objmFree:
      for (GObj*& e : s->edges) objDeRef(&e);
      break;
    case objmEnumEdges:
    case objmEnumMembers: {
      int rc = 0;
      // Results are or-ed, not returned early: a refusal by the first edge does not keep the
      // second from being visited, and the sum is zero only if no callback objected.
      for (GObj* e : s->edges)
        if (e) rc |= reinterpret_cast<ObjEnumFn>(a)(e, reinterpret_cast<void*>(b));
      return rc;
    }
    default: break;
  }
  return objMeth(surfaceClass(), msg, rec, a, b, c);
}

class Volumes : public Classes {
 protected:
  // The order matters: surfaceInit sets up the class that tsurf names as its parent, so the
  // registration of tsurf has to come after it.
  void SetUp() override {
    curves_testing::wire();
    Classes::SetUp();
    objSeams.layerLookup = [](const char* name, int32_t) { return std::strcmp(name, ".temp") == 0 ? kTempLayer : -1; };
    // The name comes with a length, so the string is built from n characters and does not rely on
    // a terminating zero.
    objSeams.colorNameToIndex = [](const char* name, int32_t n) {
      const std::string s(name, static_cast<size_t>(n));
      return s == "red" ? int32_t{kRed} : s == "blue" ? int32_t{kBlue} : -1;
    };
    ASSERT_EQ(feExecute("/aEllipseUpdateNameArray { } def /aVolumeUpdateNameArray { } def"), 0);
    surfaceInit(gobjectClass());
    volumeInit();
    tsurfCls = objClassDefD("tsurf", surfaceClass(), tsurfMethod);
  }
  // The objects the fixture still holds need their classes to be freed, so the base TearDown runs
  // before volumeExit and surfaceExit.
  void TearDown() override {
    // The flag outlives a test, and two tests turn it on; left set, it would change what
    // flattening gives in the next one.
    volumeSetRetainSurfaces(false);
    arcGeomSeamsReset();
    Classes::TearDown();
    volumeExit();
    surfaceExit();
    curves_testing::close();
  }

  // A volume by volumeMake, kept by the fixture; null and the error when it
  // fails.
  VolumeObj* make(std::vector<GObj*> hidden, std::vector<GObj*> visible, int* rc = nullptr,
                  const FeObj* attrs = nullptr) {
    // The groups are only wrappers for the call. They are freed afterwards without their objects,
    // which still belong to the fixture; the volume has copies.
    Group* h = group(hidden);
    Group* v = group(visible);
    Group* out = nullptr;
    const int r = volumeMake(h, v, attrs, &out);
    freeGroupKeeping(h, hidden);
    freeGroupKeeping(v, visible);
    // Written before the null check, so a caller gets the error of a failed make as well.
    if (rc) *rc = r;
    if (!out) return nullptr;
    GObj* made = getObj(out, 0);
    // Freeing the group drops its count on the volume. This extra count carries the volume past
    // grpFree and is taken off again by hand below.
    objRef(made);
    grpFree(out);
    keep(made);
    made->head.ref--;  // the fixture's free takes the last count
    return volumeOf(made);
  }
  LineObj* coloured(double x0, double y0, double x1, double y1, uint8_t color) {
    LineObj* l = line(x0, y0, x1, y1);
    l->g.color = color;
    return l;
  }
  // The surface takes the edges over from the fixture.
  TSurf* surface(LineObj* e0, LineObj* e1) {
    auto* s = reinterpret_cast<TSurf*>(keep(objNew(tsurfCls)));
    s->edges[0] = &e0->g;
    s->edges[1] = &e1->g;
    // An edge gets the surface's count and leaves the fixture's list together. On the list as well
    // as in the surface, it would be freed twice.
    for (GObj* e : s->edges) {
      objRef(e);
      made.erase(std::find(made.begin(), made.end(), e));
    }
    return s;
  }
  // A clump of copies of the objects.
  GObj* clump(const std::vector<GObj*>& objs) {
    Group* g = group(objs);
    GObj* k = keep(clumpMake2(g));
    freeGroupKeeping(g, objs);
    return k;
  }
  // In chain order, which puts the hidden group's members before the visible ones; the tests index
  // the result on that basis.
  static std::vector<GObj*> members(VolumeObj* v) {
    std::vector<GObj*> out;
    for (GObj* m = v->first; m; m = m->next) out.push_back(m);
    return out;
  }
};

// Equal members give their own colour, differing ones the mixed value: 3, 3, 3 gives 3, while 3,
// 3, 5 gives kVolumeMixedColor, whichever colour comes first.
TEST_F(Volumes, TheColourIsTheMembersSummary) {
  struct Case {
    const char* what;
    std::vector<uint8_t> colors;
    uint8_t expected;
  } cases[] = {
      {"two red and one blue", {kRed, kRed, kBlue}, kVolumeMixedColor},
      {"three red", {kRed, kRed, kRed}, kRed},
      {"blue first", {kBlue, kRed}, kVolumeMixedColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GObj*> objs;
    for (size_t i = 0; i < c.colors.size(); ++i)
      objs.push_back(&coloured(0, double(i), 5, double(i), c.colors[i])->g);
    // The first object goes in hidden: both groups feed the summary.
    VolumeObj* v = make({objs[0]}, {objs.begin() + 1, objs.end()});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->g.color, c.expected);
    // Checked with an assert because the lines below index the list.
    ASSERT_EQ(members(v).size(), c.colors.size());
    EXPECT_TRUE(members(v)[0]->flags & kGobjHidden);
    for (size_t i = 0; i < c.colors.size(); ++i) {
      EXPECT_NE(members(v)[i], objs[i]);  // copies, counted once by the volume
      EXPECT_EQ(members(v)[i]->head.ref, 1);
      EXPECT_EQ(members(v)[i]->color, c.colors[i]);
      EXPECT_EQ((members(v)[i]->flags & kGobjHidden) != 0, i == 0);
    }
  }
  VolumeObj* v = make({}, {&line(0, 0, 1, 1)->g});
  ASSERT_NE(v, nullptr);
  const char* name = nullptr;
  objTypeName(&v->g, &name);
  EXPECT_STREQ(name, "Structured Surface");
  EXPECT_EQ(objIsCompound(&v->g), 1);
}

TEST_F(Volumes, MembersComeWithoutPointsShownOrSelection) {
  LineObj* shown = line(0, 0, 1, 1);
  // The line carries the hidden flag yet goes in through the visible group: the group decides
  // whether the copy is hidden, not the flag of the source.
  shown->g.flags |= kGobjCtlPtsShown | kGobjSelected | kGobjHidden;
  VolumeObj* v = make({}, {&shown->g});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(members(v)[0]->flags & (kGobjCtlPtsShown | kGobjSelected | kGobjHidden), 0);
  // The members' colour replaces the one the attribute list gave.
  FeObj attrs;
  ASSERT_EQ(feExecute("[/colorno 5]"), 0);
  // The popped array now belongs to the test, which frees it after the make.
  fePopOpStack(&attrs);
  VolumeObj* red = make({}, {&shown->g}, nullptr, &attrs);
  feFree(&attrs);
  ASSERT_NE(red, nullptr);
  // 0 is the line's own colour; a 5 here would mean that the attribute list had the last word.
  EXPECT_EQ(red->g.color, 0);
}

TEST_F(Volumes, TemporaryObjectsNeverJoinAndAloneLeaveNothing) {
  LineObj* kept = line(0, 0, 1, 1);
  LineObj* temp = line(2, 2, 3, 3);
  temp->g.layer = kTempLayer;
  int rc = 0;
  // The hidden group holds nothing but the temporary line, so the one member left is the visible
  // line's copy at index 0.
  VolumeObj* v = make({&temp->g}, {&kept->g}, &rc);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(members(v).size(), 1u);
  EXPECT_EQ(lineOf(members(v)[0])->v0, kept->v0);
  EXPECT_FALSE(members(v)[0]->flags & kGobjHidden);

  struct Case {
    const char* what;
    std::vector<GObj*> hidden, visible;
  } cases[] = {{"only .temp", {&temp->g}, {&temp->g}}, {"empty groups", {}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(make(c.hidden, c.visible, &rc), nullptr);
    EXPECT_EQ(rc, errGroupIsEmpty);
  }
  // The built-in pushes false and nothing else.
  Group* h = group({&temp->g});
  const int32_t depth = feOpStackHeight();
  // The built-in itself returns 0 here although no volume comes of it; the script learns of that
  // from the false on the stack.
  ASSERT_EQ(aVolumeClump(h, nullptr, nullptr), 0);
  ASSERT_EQ(feOpStackHeight(), depth + 1);
  FeObj top;
  fePopOpStack(&top);
  EXPECT_TRUE(feIs(&top, FeType::Bool));
  EXPECT_EQ(top.u16, 0);
  freeGroupKeeping(h, {&temp->g});
  // An attribute array of odd length is refused before anything is copied.
  FeObj odd;
  const double one = 1;
  // One element is a key without its value, so the list cannot be read in pairs.
  feMakeRealArray(&odd, &one, 1);
  EXPECT_EQ(make({}, {&kept->g}, &rc, &odd), nullptr);
  EXPECT_EQ(rc, FE_LENGTHCHECK);
  feFree(&odd);
}

TEST_F(Volumes, AnInterruptWhileMakingLeavesNothing) {
  // A lambda without captures can count only in a static, which is therefore set back by hand on
  // each run.
  static int spins;
  spins = 0;
  // The groups hold three objects in all and the third poll interrupts, so work has begun by then.
  // The count of exactly 3 shows that nothing polls again afterwards.
  classToolSeams.spin = [](int32_t) { return ++spins == 3; };
  int rc = 0;
  EXPECT_EQ(make({&line(0, 0, 1, 0)->g}, {&line(0, 1, 1, 1)->g, &line(0, 2, 1, 2)->g}, &rc), nullptr);
  EXPECT_EQ(rc, FE_INTERRUPT);
  EXPECT_EQ(spins, 3);
}

TEST_F(Volumes, TheBuiltInPushesTheVolumeInAGroupAndTrue) {
  GObj* only = &line(0, 0, 1, 0)->g;
  Group* v = group({only});
  const int32_t depth = feOpStackHeight();
  ASSERT_EQ(aVolumeClump(nullptr, v, nullptr), 0);
  ASSERT_EQ(feOpStackHeight(), depth + 2);
  FeObj ok, made;
  // Popped in reverse of pushing: the boolean lies on top, the group below it.
  fePopOpStack(&ok);
  fePopOpStack(&made);
  EXPECT_TRUE(feIs(&ok, FeType::Bool));
  EXPECT_NE(ok.u16, 0);
  auto* g = static_cast<Group*>(made.inst);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(CountGroup(g), 1);
  EXPECT_NE(volumeOf(getObj(g, 0)), nullptr);
  feFree(&made);
  freeGroupKeeping(v, {only});
  // The retain flag by script.
  ASSERT_EQ(feExecute("true aRetainSurfSet"), 0);
}

TEST_F(Volumes, DivideCountsAreStoredTwoAboveAndShownAtTheirChoice) {
  VolumeObj* v = make({}, {&line(0, 0, 1, 1)->g});
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(putInt(&v->g, "U-divide-num", 3), 0);
  ASSERT_EQ(putInt(&v->g, "V-divide-num", 0), 0);
  // The stored value is the choice plus 2: 3 becomes 5 and 0 becomes 2. Reading the key returns
  // the stored number, while the info message below takes the 2 off again and reports 3 and 0.
  EXPECT_EQ(v->uDivide, 5);
  EXPECT_EQ(v->vDivide, 2);
  EXPECT_EQ(getReal(&v->g, "U-divide-num"), 5);
  EXPECT_EQ(getReal(&v->g, "V-divide-num"), 2);
  static std::vector<std::pair<std::string, int32_t>> choices;
  choices.clear();
  objSeams.infoAddChoice = [](const char* n, int32_t index, char, int32_t, const char* list) {
    // Choices under other names are passed over, so the comparison below holds just the two divide
    // keys.
    if (std::strstr(n, "divide")) {
      choices.emplace_back(n, index);
      EXPECT_STREQ(list, "1;2;3;4;5;6;7;8;9;10");
    }
  };
  objSend(&v->g, objmInfo);
  EXPECT_EQ(choices, (std::vector<std::pair<std::string, int32_t>>{{"U-divide-num", 3}, {"V-divide-num", 0}}));
  // A wrong type for a key of the list is a type error; a key outside goes
  // to the parent (a named attribute).
  FeObj text;
  ASSERT_EQ(feExecute("(x)"), 0);
  fePopOpStack(&text);
  EXPECT_EQ(put(&v->g, "U-divide-num", text), FE_TYPECHECK);
  feFree(&text);
  // The refused put has left the earlier value in place.
  EXPECT_EQ(v->uDivide, 5);
  FeObj any;
  ASSERT_EQ(feExecute("(any)"), 0);
  fePopOpStack(&any);
  EXPECT_EQ(put(&v->g, "no-such-key", any), 0);
  feFree(&any);
}

TEST_F(Volumes, StyleKeysReachEveryMemberAndTheVolume) {
  VolumeObj* v = make({&coloured(0, 0, 1, 0, kRed)->g}, {&coloured(0, 1, 1, 1, kBlue)->g});
  ASSERT_NE(v, nullptr);
  FeObj red;
  ASSERT_EQ(feExecute("(red)"), 0);
  fePopOpStack(&red);
  EXPECT_EQ(put(&v->g, "color", red), 0);
  feFree(&red);
  EXPECT_EQ(v->g.color, kRed);
  // The members began as 3 and 5, one of them hidden, so both a change of colour and the reach to
  // hidden members are covered.
  for (GObj* m : members(v)) EXPECT_EQ(m->color, kRed);
}

TEST_F(Volumes, MembersDrawInTheVolumesColourAndHiddenOnesNot) {
  LineObj* a = coloured(0, 0, 10, 8, kRed);
  LineObj* b = coloured(0, 8, 10, 0, kRed);
  LineObj* c = coloured(2, 1, 12, 1, kRed);
  LineObj* hidden = coloured(1, 9, 13, 9, kRed);
  VolumeObj* v = make({&hidden->g}, {&a->g, &b->g, &c->g});
  ASSERT_NE(v, nullptr);
  // The three lines drawn by themselves are the reference picture; the hidden line at height 9
  // would show up as a difference.
  const std::vector<uint32_t> three = drawn({&a->g, &b->g, &c->g});
  EXPECT_EQ(inks(three).size(), 1u);
  EXPECT_EQ(drawn({&v->g}), three);
  // A member set apart still draws in the volume's colour.
  members(v)[1]->color = kBlue;
  EXPECT_EQ(drawn({&v->g}), three);
  EXPECT_EQ(objColorLock(0), 0);  // released after drawing

  // Erasing raises no lock: each member sets its own colour.
  vwdraw_testing::TSeg* seen = vwdraw_testing::segment(0, 0, 1, 1);
  objRef(seen);
  // Linked in by hand instead of through a make, so the callback fires for this very segment and
  // not for a copy. The count taken above stands for the volume's hold on it.
  seen->g.next = v->first;
  v->first = &seen->g;
  static std::vector<int32_t> locks;
  locks.clear();
  // The return value tells how the lock stood while the segment was being drawn.
  vwdraw_testing::counts.onDraw = [](vwdraw_testing::TSeg*) { locks.push_back(objColorLock(0)); };
  drawn({&v->g}, kGxErase);
  drawn({&v->g});
  vwdraw_testing::counts.onDraw = nullptr;
  // The erasing draw comes first and finds 0, the normal one finds 1.
  EXPECT_EQ(locks, (std::vector<int32_t>{0, 1}));
}

TEST_F(Volumes, FlatteningKeepsCurvesOrEveryMemberWithTheRetainFlag) {
  LineObj* shown = line(0, 0, 1, 0);
  LineObj* hidden = line(0, 1, 1, 1);
  GObj* k = clump({&line(5, 5, 6, 6)->g});
  VolumeObj* v = make({&hidden->g}, {&shown->g, k});
  ASSERT_NE(v, nullptr);
  struct Case {
    bool retain;
    // The members are the hidden line, the shown line and the clump. Without the flag the clump is
    // left out, giving two copies; with it there are three. The copy of the hidden line is not
    // selected.
    std::vector<bool> selected;  // of the copies in order
  } cases[] = {{false, {false, true}}, {true, {false, true, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retain);
    volumeSetRetainSurfaces(c.retain);
    GObj* flat = gobjFlatten(&v->g);
    ASSERT_NE(flat, nullptr);
    // The flattened result comes back as a GObj* but is a group, hence the cast and grpFree.
    auto* g = reinterpret_cast<Group*>(flat);
    ASSERT_EQ(CountGroup(g), static_cast<int32_t>(c.selected.size()));
    for (size_t i = 0; i < c.selected.size(); ++i) {
      EXPECT_NE(getObj(g, static_cast<int32_t>(i)), members(v)[i]);
      EXPECT_EQ((getObj(g, static_cast<int32_t>(i))->flags & kGobjSelected) != 0, c.selected[i]);
    }
    if (c.retain) {
      EXPECT_NE(clumpOf(getObj(g, 2)), nullptr);
    }
    grpFree(g);
  }
  static int spins;
  spins = 0;
  // The second poll interrupts, after the first has let the work start; the slot must still be
  // null, with no half-filled group handed out.
  classToolSeams.spin = [](int32_t) { return ++spins == 2; };
  Group* slot = nullptr;
  EXPECT_EQ(objSend(&v->g, objmFlatten, reinterpret_cast<intptr_t>(&slot)), FE_INTERRUPT);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(Volumes, CopiesAreDeep) {
  LineObj* a = coloured(0, 0, 10, 8, kRed);
  LineObj* h = coloured(0, 8, 10, 0, kRed);
  VolumeObj* v = make({&h->g}, {&a->g});
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(putInt(&v->g, "U-divide-num", 4), 0);
  GObj* copy = nullptr;
  ASSERT_EQ(objCopy(&v->g, &copy), 0);
  ASSERT_NE(volumeOf(copy), nullptr);
  keep(copy);
  const std::vector<uint32_t> before = drawn({&v->g});
  EXPECT_EQ(drawn({copy}), before);
  VolumeObj* c = volumeOf(copy);
  // The choice 4 was stored as 6, and the copy takes over the stored number without adding 2
  // again.
  EXPECT_EQ(c->uDivide, 6);
  ASSERT_EQ(members(c).size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(members(c)[i], members(v)[i]);
    EXPECT_EQ(members(c)[i]->head.ref, 1);
    EXPECT_EQ(members(c)[i]->flags & kGobjHidden, members(v)[i]->flags & kGobjHidden);
  }
  // The original goes with its members; the copy still draws the same.
  made.erase(std::find(made.begin(), made.end(), &v->g));
  // The volume was taken off the fixture's list just before, or TearDown would free it a second
  // time.
  objFree(&v->g);
  EXPECT_EQ(drawn({copy}), before);
}

TEST_F(Volumes, SelectingReachesTheMembersAndQueuesOneDraw) {
  VolumeObj* v = make({&line(0, 2, 1, 2)->g}, {&line(0, 0, 1, 1)->g, &line(1, 1, 2, 2)->g});
  ASSERT_NE(v, nullptr);
  static int queued;
  queued = 0;
  viewSeams.objDrawDeferred = [](GObj*) { return ++queued, 0; };
  v->g.flags |= kGobjInSieve;  // as if stored
  // The rows run in order on one volume. Mode 1 selects, 2 toggles, 0 deselects and 7 changes
  // nothing. The queue count rises when the state changes, so the repeated 1 stays at 1 and the
  // repeated 0 at 4, and it rises by one however many members follow.
  struct Case {
    int32_t mode;
    bool selected;
    int queued;
  } cases[] = {{1, true, 1}, {1, true, 1}, {2, false, 2}, {2, true, 3}, {0, false, 4}, {0, false, 4}, {7, false, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    objSend(&v->g, objmSelect, c.mode);
    EXPECT_EQ((v->g.flags & kGobjSelected) != 0, c.selected);
    std::vector<GObj*> ms = members(v);
    EXPECT_FALSE(ms[0]->flags & kGobjSelected);  // hidden members cannot be selected
    for (size_t i = 1; i < ms.size(); ++i) EXPECT_EQ((ms[i]->flags & kGobjSelected) != 0, c.selected);
    EXPECT_EQ(queued, c.queued);
  }
  // The volume was never really stored, so the borrowed flag is taken off before the fixture frees
  // it.
  v->g.flags &= static_cast<uint16_t>(~kGobjInSieve);
}

TEST_F(Volumes, ANonUniformScaleReplacesAnArcByAnEllipticArc) {
  // Makers the arc code uses for its replacements; arcGeomSeamsReset in TearDown takes them out
  // again.
  arcGeomSeams.ellipseArc = elMakeEllipseArc1;
  arcGeomSeams.lineMake = lineMake;
  LineObj* first = line(0, 0, 1, 0);
  ArcObj* arc = quarter();
  VolumeObj* v = make({&arc->g}, {&first->g});
  ASSERT_NE(v, nullptr);
  std::vector<GObj*> before = members(v);
  // Doubles x and leaves y and z, so a circular arc can no longer be a circle and needs another
  // class of object.
  const double stretch[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* out = nullptr;
  ASSERT_EQ(objXform(&v->g, stretch, &out, 0), 0);
  // The volume is changed in place: the object handed back is the same one, even though a member
  // was exchanged.
  EXPECT_EQ(out, &v->g);
  std::vector<GObj*> after = members(v);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NE(after[0], before[0]);
  ASSERT_NE(ellipseOf(after[0]), nullptr);
  // The volume alone holds the new member.
  EXPECT_EQ(after[0]->head.ref, 1);
  EXPECT_TRUE(after[0]->flags & kGobjHidden);  // the replacement stays hidden
  // A line stays a line under this matrix, so the same object is kept; its end moves from x = 1 to
  // 2.
  EXPECT_EQ(after[1], before[1]);
  double p[3];
  lineEnd(lineOf(after[1]), p);
  EXPECT_EQ(p[0], 2);
}

TEST_F(Volumes, EnvelopeAndMembersCountOnlyCurves) {
  // Placed far off at 50 to 60, so that counting it would push the box past x = 50.
  GObj* k = clump({&line(50, 50, 60, 60)->g});
  VolumeObj* v = make({&line(-1, 0, 0, 0.5)->g}, {&line(0, 0, 1, 2)->g, k});
  ASSERT_NE(v, nullptr);
  double box[6] = {};
  ASSERT_EQ(objEnvelope(&v->g, box), 0);
  // The -1 comes from the hidden line: hidden curves count in the envelope.
  EXPECT_LE(box[0], -1);
  EXPECT_GE(box[kCboxMax + 1], 2);
  EXPECT_LT(box[kCboxMax], 50);  // the clump is no curve
  int seen = 0;
  // The callback returns 0 so that the walk goes on; it counts the hidden and the visible line but
  // not the clump.
  objEnumMembers(&v->g, [](void*, void* n) { return ++*static_cast<int*>(n), 0; }, &seen, 0);
  EXPECT_EQ(seen, 2);
  // Only surfaces: the zero box.
  VolumeObj* none = make({}, {k});
  ASSERT_NE(none, nullptr);
  // Filled with 5 first, so the zeros below must have been written by the call.
  std::fill_n(box, 6, 5.0);
  objEnvelope(&none->g, box);
  for (double d : box) EXPECT_EQ(d, 0);
}

TEST_F(Volumes, MembersOfAClassAreCopiedAndAnInterruptFreesTheGroup) {
  GObj* k = clump({&line(5, 5, 6, 6)->g});
  VolumeObj* v = make({&line(0, 1, 1, 1)->g}, {&line(0, 0, 1, 0)->g, k});
  ASSERT_NE(v, nullptr);
  Group* out = nullptr;
  ASSERT_EQ(volumeMembersOfClass(v->first, "line", &out), 0);
  // Both lines are copied, the hidden one too.
  ASSERT_EQ(CountGroup(out), 2);
  EXPECT_NE(getObj(out, 0), members(v)[0]);
  grpFree(out);
  ASSERT_EQ(volumeMembersOfClass(v->first, "clump", &out), 0);
  EXPECT_EQ(CountGroup(out), 1);
  grpFree(out);
  static int spins;
  spins = 0;
  classToolSeams.spin = [](int32_t) { return ++spins == 2; };
  // Any non-null value would do: it proves that the interrupted call clears the slot itself.
  out = reinterpret_cast<Group*>(&spins);
  EXPECT_EQ(volumeMembersOfClass(v->first, "line", &out), FE_INTERRUPT);
  EXPECT_EQ(out, nullptr);
}

TEST_F(Volumes, NearestIsTheNearestMembersAnswer) {
  VolumeObj* v = make({&line(0, 10, 100, 10)->g}, {&line(0, 0, 100, 0)->g});
  ASSERT_NE(v, nullptr);
  const double probe[3] = {50, 7, 0};
  double d = -1, t = -1;
  ASSERT_EQ(objNearest2d(&v->g, probe, nullptr, nullptr, &d, &t, nullptr), 0);
  // The probe at y = 7 is 3 from the hidden line at 10 and 7 from the line at 0, so the answer is
  // 3 squared, and t is 50 of 100 along. Hidden members answer here as well.
  EXPECT_NEAR(d, 9, 1e-9);  // squared, as the members answer
  EXPECT_NEAR(t, 0.5, 1e-9);
  const double far[3] = {50, 500, 0};
  // 490 away from the nearer line the call gives -1 instead of a distance.
  EXPECT_EQ(objNearest2d(&v->g, far, nullptr, nullptr, &d, &t, nullptr), -1);
}

// --- The surface base class -----------------------------------------------------------

TEST_F(Volumes, SurfaceStyleKeysReachItsEdgesUnlessOneRefuses) {
  LineObj* e0 = line(0, 0, 1, 0);
  LineObj* e1 = line(1, 0, 1, 1);
  TSurf* s = surface(e0, e1);
  FeObj red;
  ASSERT_EQ(feExecute("(red)"), 0);
  fePopOpStack(&red);
  EXPECT_EQ(put(&s->g, "color", red), 0);
  EXPECT_EQ(s->g.color, kRed);
  EXPECT_EQ(e0->g.color, kRed);
  EXPECT_EQ(e1->g.color, kRed);
  // "control-pts" stays the surface's own.
  FeObj on;
  feMakeBool(&on, 1);
  ASSERT_EQ(put(&s->g, "control-pts", on), 0);
  EXPECT_TRUE(s->g.flags & kGobjCtlPtsShown);
  // The edges are left untouched by this key, unlike by "color" above.
  EXPECT_FALSE(e0->g.flags & kGobjCtlPtsShown);

  // A locked edge refuses: undefined, and the surface keeps its colour.
  LineObj* l0 = line(0, 0, 1, 0);
  LineObj* l1 = line(1, 0, 1, 1);
  // Just the second edge is locked, so the refusal comes from the later of the two; the or-ed
  // result in tsurfMethod still carries it back.
  l1->g.flags |= kGobjLocked;
  TSurf* t = surface(l0, l1);
  // A colour other than the requested red, so that a change in spite of the refusal would be seen.
  t->g.color = kBlue;
  EXPECT_EQ(put(&t->g, "color", red), FE_UNDEFINED);
  EXPECT_EQ(t->g.color, kBlue);
  EXPECT_EQ(l1->g.color, 0);
  feFree(&red);
}

TEST_F(Volumes, SurfaceAnswersFromItsMembers) {
  LineObj* e0 = line(0, 0, 4, 0);
  LineObj* e1 = line(4, 0, 4, 3);
  TSurf* s = surface(e0, e1);
  double box[6] = {};
  ASSERT_EQ(objEnvelope(&s->g, box), 0);
  // The three minima come first, then the three maxima: the edges span x 0 to 4 and y 0 to 3.
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{0, 0, 0, 4, 3, 0}));
  EXPECT_FALSE(cboxIsEmpty(e1->g.box));  // rebuilt on the way
  EXPECT_EQ(objIsCompound(&s->g), 1);
  // Sent straight to the surface class, past tsurfMethod, which would have enumerated the two
  // edges.
  EXPECT_EQ(objMeth(surfaceClass(), objmEnumEdges, s), 0);
  EXPECT_EQ(objMeth(surfaceClass(), objmCompare, s, reinterpret_cast<intptr_t>(s)), -1);
  const double probe[3] = {2, 1, 0};
  double d = -1, t = -1;
  ASSERT_EQ(objNearest2d(&s->g, probe, nullptr, nullptr, &d, &t, nullptr), 0);
  // The probe is 1 from the lower edge and 2 from the right one; squared that is 1 against 4, and
  // the smaller wins.
  EXPECT_NEAR(d, 1, 1e-9);
  // Still the value set before the call, where a volume hands on its member's parameter.
  EXPECT_EQ(t, -1);
  GObj* flat = gobjFlatten(&s->g);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(CountGroup(reinterpret_cast<Group*>(flat)), 2);
  grpFree(reinterpret_cast<Group*>(flat));
}

}  // namespace
