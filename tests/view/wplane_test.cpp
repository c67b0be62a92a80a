// Models and work planes: the standard planes, adding and refusing planes,
// their attributes, conversions between plane and world, the current plane,
// model order, and the planes' section of document files.
#include "view/wplane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/pen.h"
#include "model/vertex.h"
#include "view/vwmodel.h"
#include "view/vwops.h"
#include "view/vwview.h"
#include "tests/kit/checker.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

std::string titleOf(const WPlane* p) { return std::string(p->title, static_cast<size_t>(p->titleLen)); }

std::vector<std::string> titles(const Model* m) {
  std::vector<std::string> out;
  for (const WPlane* p = m->planes; p; p = p->next) out.push_back(titleOf(p));
  return out;
}

// The messages shown about planes (the hand-made files also hold a class
// nobody knows, which has its own message).
std::vector<std::string> boxTexts() {
  std::vector<std::string> out;
  for (const auto& box : platform::testing::transcript())
    if (box.text.find("zzunknwn") == std::string::npos) out.push_back(box.text);
  return out;
}

void expectNear3(const double* got, std::initializer_list<double> want, const char* what) {
  const double* w = want.begin();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], w[i], 1e-12) << what << " [" << i << "]";
}

class Planes : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    vwBuiltinsInit();
    vwWPlaneConnectSeams();
  }
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    vwWPlaneReset();
    feApiSeamsReset();
    penViewSeamsReset();
    vwViewSeamsReset();
    DocWorld::TearDown();
  }

  // A document with one model shown in its sheet's draft view, current.
  Model* current() {
    doc = newDoc();
    model = newModel(doc);
    Sheet* s = vwNewSheet(doc, model, HWND{});
    vwSetCurView(s->draftView);
    return model;
  }
  WPlane* plane(const char* title) { return vwWPFind(model, title, static_cast<int32_t>(std::strlen(title))); }

  // Runs a script; its result code and what it left, bottom first.
  std::pair<int, std::string> run(const std::string& script) {
    feStackClear(feOperandStack);
    const int rc = feExecute(script.c_str());
    std::string out;
    for (int32_t i = feStackDepth(feOperandStack) - 1; i >= 0; --i) {
      const FeObj* v = feStackPeek(feOperandStack, i);
      std::string item;
      if (feIs(v, FeType::String)) {
        const char* s;
        int32_t n;
        feValString(v, &s, &n);
        item = std::string(s, static_cast<size_t>(n));
      } else if (feIs(v, FeType::Int)) {
        item = std::to_string(v->i);
      } else if (feIs(v, FeType::Real)) {
        std::ostringstream o;
        o << v->r;
        item = o.str();
      } else if (feIs(v, FeType::Bool)) {
        item = v->i ? "true" : "false";
      } else {
        item = "?";
      }
      out += (out.empty() ? "" : " ") + item;
    }
    feStackClear(feOperandStack);
    return {rc, out};
  }

  Doc* doc = nullptr;
  Model* model = nullptr;
};

TEST_F(Planes, ANewModelHasTheFourStandardPlanesWorldCurrent) {
  Model* m = current();
  EXPECT_EQ(titles(m), (std::vector<std::string>{"World", "Top", "Front", "Right"}));
  ASSERT_TRUE(m->curPlane);
  EXPECT_EQ(titleOf(m->curPlane), "World");
  EXPECT_EQ(vwCurWPlane(), m->curPlane);
  struct Row {
    const char* title;
    uint16_t flags;
    double rows[9];  // world-to-plane rotation
  } rows[] = {
      {"World", kWPWorld, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"Top", kWPLocked, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"Front", kWPLocked, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"Right", kWPLocked, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
  };
  for (const Row& r : rows) {
    const WPlane* p = plane(r.title);
    ASSERT_TRUE(p) << r.title;
    EXPECT_EQ(p->flags, r.flags) << r.title;
    EXPECT_EQ(p->model, m);
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(p->toPlane[(k / 3) * 4 + k % 3], r.rows[k]) << r.title << " " << k;
      EXPECT_EQ(p->toWorld[(k % 3) * 4 + k / 3], r.rows[k]) << r.title << " " << k;  // the transpose
    }
  }
  // Each model has a number of its own, which names its store.
  Model* other = newModel(doc);
  EXPECT_GT(other->number, m->number);
  EXPECT_EQ(other->sieve->word, other->number);
}

TEST_F(Planes, ConversionsOnAMovedTurnedPlane) {
  Model* m = current();
  // Through (1, 2, 3); x along the world's y, y along the world's z, so the
  // normal is the world's x.
  const double origin[3] = {1, 2, 3}, x[3] = {0, 2, 0}, y[3] = {0, 0, 1};
  WPlane* p = vwWPMake("Side", 4, 0, origin, x, y);
  ASSERT_EQ(vwWPAdd(m, p), 1);
  aSetWPlane(p);
  struct Row {
    int32_t kind;
    double in[3];
    std::initializer_list<double> out;
  } rows[] = {
      {0, {1, 2, 3}, {4, 3, 5}},
      {1, {1, 2, 3}, {3, 1, 2}},
      {2, {4, 3, 5}, {1, 2, 3}},
      {3, {3, 1, 2}, {1, 2, 3}},
  };
  for (const Row& r : rows) {
    double out[3];
    vwWPXVect(r.kind, r.in, nullptr, out);
    expectNear3(out, r.out, ("kind " + std::to_string(r.kind)).c_str());
  }
  double v[3];
  vwWPVect(0, v);
  expectNear3(v, {0, 1, 0}, "x axis");
  vwWPVect(2, v);
  expectNear3(v, {1, 0, 0}, "normal");
  vwWPVect(3, v);
  expectNear3(v, {1, 2, 3}, "origin");
  double eq[4];
  vwGetWPEquation(eq);
  EXPECT_EQ(eq[3], -1);
  EXPECT_TRUE(p->flags & kWPAway);

  // An oblique plane: there and back again.
  const double o2[3] = {-4, 0.5, 7}, x2[3] = {1, 1, 0}, y2[3] = {-1, 1, 1};
  WPlane* q = vwWPMake("Oblique", 7, 0, o2, x2, y2);
  ASSERT_EQ(vwWPAdd(m, q), 1);
  for (int32_t kind : {0, 1}) {
    const double in[3] = {0.3, -2, 11};
    double w[3], back[3];
    vwWPXVect(kind, in, q, w);
    vwWPXVect(kind + 2, w, q, back);
    expectNear3(back, {0.3, -2, 11}, "round trip");
  }
}

TEST_F(Planes, WithoutAModelInputsComeBack) {
  struct Row {
    int32_t which;
    std::initializer_list<double> want;
  } rows[] = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {3, {0, 0, 0}}};
  for (const Row& r : rows) {
    double v[3] = {9, 9, 9};
    vwWPVect(r.which, v);
    expectNear3(v, r.want, "vwWPVect");
  }
  const double in[3] = {1, 2, 3};
  for (int32_t kind = 0; kind < 4; ++kind) {
    double out[3];
    vwWPXVect(kind, in, nullptr, out);
    expectNear3(out, {1, 2, 3}, "no model");
  }
  EXPECT_EQ(run("[1 2 3] aWorldToPlane aload pop"), std::make_pair(0, std::string("1 2 3")));
  WPlane* p = nullptr;
  EXPECT_EQ(aCurWPlane(&p), 1);
  EXPECT_EQ(run("aWPlaneNames"), std::make_pair(0, std::string("0")));
}

// A vertex's plane coordinates move it along the current plane's axes.
TEST_F(Planes, VerticesMoveAlongTheCurrentPlane) {
  current();
  aSetWPlane(plane("Front"));
  double p[3] = {1, 2, 3};
  Vertex* v = vertexIntern(p);
  const double xy[2] = {5, 6};
  vertexMoveInPlane(v, xy);  // plane x is world x, plane y world z; depth -y stays
  ASSERT_TRUE(v->forward);
  expectNear3(v->forward->p, {5, 2, 6}, "moved in Front");
  const double h = 4;
  vertexSetPlaneZ(v, &h);  // the normal is -y
  expectNear3(v->forward->p, {1, -4, 3}, "height on Front");
  vertexMoveInPlane(v, nullptr);
  double n[3];
  penViewSeams.workPlaneNormal(n);
  expectNear3(n, {0, -1, 0}, "pens see the plane's normal");
}

TEST_F(Planes, AddingRefusingAndEditingPlanes) {
  Model* m = current();
  const double zero[3] = {0, 0, 0}, up[3] = {0, 0, 1}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
  // The standard Top again: refused as the same plane.
  WPlane* same = vwWPMake("Top", 3, 0, zero, ex, ey);
  EXPECT_EQ(vwWPAdd(m, same), 2);
  vwWPFree(same);
  EXPECT_EQ(titles(m).size(), 4u);
  EXPECT_TRUE(boxTexts().empty());
  // A Top moved up: added under a new title after the warning.
  WPlane* moved = vwWPMake("Top", 3, 0, up, ex, ey);
  EXPECT_EQ(vwWPAdd(m, moved), 1);
  EXPECT_EQ(titleOf(moved), "Plane 1");
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Plane named 'Top' already exists."}));
  EXPECT_EQ(titles(m).back(), "Plane 1");

  FeObj rec;
  feFobMake(&rec, moved);
  fePushFree(&feOperandStack, &rec);
  ASSERT_EQ(feExecute("/p exch def"), 0);
  struct Case {
    const char* script;
    int rc;
    const char* left;
  } cases[] = {
      {"p /title (front) put", -221, ""},
      {"aCurWPlane /title (Other) put", -223, ""},
      {"(Front) aWPlaneFind /right [0 0 1] put", -223, ""},
      {"(World) aWPlaneFind /lock false put", -223, ""},
      {"(Front) aWPlaneFind dup /lock false put /lock get", 0, "false"},
      {"(Front) aWPlaneFind /right [0 1 0] put (Front) aWPlaneFind /right get aload pop", 0, "0 1 0"},
      {"p /right [0 0 0] put", -231, ""},
      {"p /up [3 0 0.1] put", -231, ""},  // nearly along x: no frame
      {"p /up [0 2 0] put p /up get aload pop", 0, "0 1 0"},
      {"p /normal [1 0 0] put", 1, ""},
      {"p /active true put", 1, ""},
      {"p /order get", -209, ""},
      {"p /update get", -209, ""},
      {"p /lock get p /active get", 0, "false false"},
      {"(Nowhere) aWPlaneFind", -205, ""},
      {"p /order 0 put aCurModelX pop /planes get 0 get /title get", 0, "Plane 1"},
  };
  for (const Case& c : cases) {
    const auto [rc, left] = run(c.script);
    EXPECT_EQ(rc, c.rc) << c.script;
    if (c.rc == 0) {
      EXPECT_EQ(left, c.left) << c.script;  // a failed operator leaves its operands
    }
  }
  // The current plane and a locked one cannot be deleted.
  EXPECT_EQ(wplaneDelete(m->curPlane), kVwCannotDeleteWP);
  EXPECT_EQ(wplaneDelete(plane("Top")), kVwLocked);
  EXPECT_EQ(wplaneDelete(moved), 0);
  EXPECT_EQ(vwWPFind(m, "Plane 1", 7), nullptr);
}

TEST_F(Planes, TheCurrentPlaneFollowsTheModelAndItsKey) {
  Model* m = current();
  const int32_t before = vwWPChangeCount();
  WPlane* front = plane("Front");
  const VwKeyValue key{kVwKeyWorkPlane, front, 0};
  EXPECT_EQ(vwModelSetKeys(m, {&key, 1}), 0);
  EXPECT_EQ(m->curPlane, front);
  EXPECT_EQ(vwCurWPlane(), front);
  EXPECT_EQ(vwWPChangeCount(), (before + 1) & 0x7FFF);
  EXPECT_EQ(run("aCurWPlane /active get [1 2 3] aPlaneToWorld aload pop"),
            std::make_pair(0, std::string("true 1 -3 2")));
  // Another model's plane is not this model's to take.
  Model* other = newModel(doc);
  const VwKeyValue foreign{kVwKeyWorkPlane, other->planes, 0};
  EXPECT_EQ(vwModelSetKeys(m, {&foreign, 1}), kVwBadObject);
  // A current plane gone stale is refreshed when it is set again.
  front->flags |= kWPStale;
  aSetWPlane(front);
  EXPECT_FALSE(front->flags & kWPStale);
  EXPECT_EQ(vwWPChangeCount(), (before + 2) & 0x7FFF);
  aSetWPlane(front);
  EXPECT_EQ(vwWPChangeCount(), (before + 2) & 0x7FFF);
}

// The temporary plane faces the viewer through the current plane's origin;
// made once per model, then reused.
TEST_F(Planes, TheTemporaryPlaneFollowsTheViewInAlignMode) {
  Model* m = current();
  View* v = doc->sheets->draftView;
  const VwKeyValue front{kVwKeyWorkPlane, plane("Front"), 0};
  ASSERT_EQ(vwModelSetKeys(m, {&front, 1}), 0);
  plane("Front")->flags &= ~kWPLocked;
  ASSERT_EQ(run("(Front) aWPlaneFind /origin [0 0 -4] put").first, 0);  // in Front's own coordinates
  expectNear3(plane("Front")->origin, {0, 4, 0}, "Front moved");
  doc->flags |= kDocAlignPlane;
  v->flags |= kViewStale;
  vwSetCurView(v);  // looking down the z axis
  WPlane* temp = plane("TempPlane");
  ASSERT_TRUE(temp);
  EXPECT_EQ(vwCurWPlane(), temp);
  EXPECT_TRUE(temp->flags & kWPAligned);
  expectNear3(temp->origin, {0, 4, 0}, "the current plane's origin");
  expectNear3(temp->equation, {0, 0, 1}, "facing the eye");
  // From the side: the same plane record, turned.
  vectSet3(v->zoom[0].eye, 5, 0, 0);
  vwWPAlignToView(v);
  EXPECT_EQ(plane("TempPlane"), temp);
  EXPECT_EQ(vwCurWPlane(), temp);
  expectNear3(temp->equation, {1, 0, 0}, "facing the side");
  // Choosing a plane ends align mode.
  const VwKeyValue top{kVwKeyWorkPlane, plane("Top"), 0};
  ASSERT_EQ(vwModelSetKeys(m, {&top, 1}), 0);
  EXPECT_FALSE(doc->flags & kDocAlignPlane);
  EXPECT_EQ(vwCurWPlane(), plane("Top"));
}

// A screen point lands on the current plane along the view's eye; without a
// plane it stays where the screen puts it in the world.
TEST_F(Planes, ScreenPointsLandOnTheCurrentPlane) {
  Model* m = current();
  View* v = doc->sheets->draftView;
  vwSetCurView(v);
  const int32_t pixel[2] = {30, 40};
  const double p[3] = {30, 40, 0};
  double screen[3], onPlane[3];
  vwScreenToWorld(p, screen);
  const double o[3] = {0, 0, 2}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  WPlane* high = vwWPMake("High", 4, 0, o, x, y);
  ASSERT_EQ(vwWPAdd(m, high), 1);
  aSetWPlane(high);
  vwScreenToWPlane(pixel, onPlane);
  expectNear3(onPlane, {screen[0], screen[1], 2}, "on High");
  aSetWPlane(nullptr);
  vwScreenToWPlane(pixel, onPlane);
  expectNear3(onPlane, {screen[0], screen[1], screen[2]}, "no plane");
}

TEST_F(Planes, ModelOrderTitlesAndDeletion) {
  current();
  Model* b = newModel(doc);
  Model* c = newModel(doc);
  auto order = [&] {
    std::string out;
    for (Model* x = doc->models; x; x = x->next) out += std::string(x->name, static_cast<size_t>(x->nameLen)) + ";";
    return out;
  };
  EXPECT_EQ(order(), "Model 1;Model 2;Model 3;");
  EXPECT_EQ(aChangeModelOrder(model, 99), 0);
  EXPECT_EQ(order(), "Model 2;Model 3;Model 1;");
  EXPECT_EQ(aChangeModelOrder(model, -1), 0);
  EXPECT_EQ(order(), "Model 2;Model 1;Model 3;");
  EXPECT_EQ(aChangeModelOrder(model, -5), 0);
  EXPECT_EQ(order(), "Model 1;Model 2;Model 3;");
  EXPECT_EQ(vwFindModel(doc, "model 3", 7), c);
  vwSetModelTitle(b, "Model 3");
  EXPECT_EQ(std::string(b->name, static_cast<size_t>(b->nameLen)), "Model 3_");
  const VwKeyValue clash{kVwKeyTitle, "model 1", 7};
  EXPECT_EQ(vwModelSetKeys(b, {&clash, 1}), kVwTitleNotUnique);
  EXPECT_EQ(run("(Model 3_) aModelWithName /title get (Nothing) aModelWithName"),
            std::make_pair(-1, std::string("Model 3_ Nothing")));
  // A model its sheet's draft view shows stays; another goes.
  EXPECT_EQ(vwDeleteModel(model), kVwNoCurModel);
  EXPECT_EQ(vwDeleteModel(c), 0);
  EXPECT_EQ(order(), "Model 1;Model 3_;");
}

TEST_F(Planes, ModelAttributesFromScripts) {
  Model* m = current();
  store(m, &seg(0, 0, 1, 1)->g);
  struct Case {
    const char* script;
    int rc;
    const char* left;
  } cases[] = {
      {"aCurModelX pop dup /title get exch /draft get", 0, "Model 1 true"},
      {"aCurModelX pop /nobjects get", 0, "1"},
      {"aCurModelX pop /planes get length", 0, "4"},
      {"aCurModelX pop /workplane get /title get", 0, "World"},
      {"aCurModelX pop /workplane (Right) aWPlaneFind put aCurWPlane /title get", 0, "Right"},
      {"aCurModelX pop /workplane aCurModelX pop put", -214, ""},
      {"aCurModelX pop /nobjects 3 put", -209, ""},
      {"aCurModelX pop /planes [] put", -209, ""},
      {"aCurModelX pop /order 0 put", -209, ""},
      {"aCurModelX pop /title (Assembly) put aCurModelX pop /title get", 0, "Assembly"},
  };
  for (const Case& c : cases) {
    const auto [rc, left] = run(c.script);
    EXPECT_EQ(rc, c.rc) << c.script;
    if (c.rc == 0) {
      EXPECT_EQ(left, c.left) << c.script;
    }
  }
}

// Planes made by class message: a copy of the current plane's frame,
// untitled and unlocked, then the attributes given; stored into the current
// model.
TEST_F(Planes, PlanesMadeByTheClassAndStored) {
  Model* m = current();
  const VwKeyValue front{kVwKeyWorkPlane, plane("Front"), 0};
  ASSERT_EQ(vwModelSetKeys(m, {&front, 1}), 0);
  ASSERT_EQ(feExecute("[/title (Bench) /origin [0 0 1]]"), 0);
  const FeObj* list = feStackPeek(feOperandStack, 0);
  WPlane* made = nullptr;
  ASSERT_EQ(objMeth(vwWPlaneClass(), objmCreate, nullptr, reinterpret_cast<intptr_t>(list),
                    reinterpret_cast<intptr_t>(&made)),
            0);
  ASSERT_TRUE(made);
  EXPECT_EQ(titleOf(made), "Bench");
  EXPECT_EQ(made->flags & (kWPLocked | kWPWorld), 0);
  // The origin was given in Front's coordinates: one unit towards -y.
  expectNear3(made->origin, {0, -1, 0}, "origin");
  expectNear3(made->yAxis, {0, 0, 1}, "Front's up");
  EXPECT_EQ(objMeth(vwWPlaneClass(), objmStore, made), 0);
  EXPECT_EQ(titles(m).back(), "Bench");
  WPlane* rec = nullptr;
  ASSERT_EQ(vwNewWPlaneRec(&rec), 0);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->titleLen, 0);
  EXPECT_EQ(rec->flags, 0);
  vwWPFree(rec);
}

// Freeing a model whose plane is the program's current one leaves no plane
// current (and nothing freed twice).
TEST_F(Planes, FreeingAModelWithTheCurrentPlaneLeavesNoneCurrent) {
  Doc* d = newDoc();
  Model* m = newModel(d);
  aSetWPlane(m->planes->next);
  ASSERT_EQ(vwCurWPlane(), m->planes->next);
  vwDocRemove(d);
  EXPECT_EQ(vwCurWPlane(), nullptr);
  double v[3];
  vwWPVect(3, v);
  expectNear3(v, {0, 0, 0}, "origin");
}

TEST_F(Planes, CopiesKeepThePlanesAndWhichIsCurrent) {
  Model* m = current();
  const double o[3] = {0, 0, 5}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  WPlane* high = vwWPMake("High", 4, 0, o, x, y);
  ASSERT_EQ(vwWPAdd(m, high), 1);
  const VwKeyValue key{kVwKeyWorkPlane, high, 0};
  ASSERT_EQ(vwModelSetKeys(m, {&key, 1}), 0);
  Model* copy = nullptr;
  ASSERT_EQ(aModelCopy(m, &copy), 0);
  EXPECT_EQ(titles(copy), (std::vector<std::string>{"Top", "Front", "Right", "World", "High"}));
  ASSERT_TRUE(copy->curPlane);
  EXPECT_EQ(titleOf(copy->curPlane), "High");
  EXPECT_NE(copy->curPlane, high);
  EXPECT_EQ(copy->curPlane->origin[2], 5);
  vwModelFree(copy);
  Model* none = nullptr;
  EXPECT_EQ(aModelCopy(nullptr, &none), kVwBadArg);
  EXPECT_EQ(none, nullptr);
  // A new document from this one copies its planes too.
  Doc* d2 = vwDocCopy(doc);
  EXPECT_EQ(titles(d2->models), (std::vector<std::string>{"Top", "Front", "Right", "World", "High"}));
  vwDocLink(d2);
  vwDocRemove(d2);
}

// --- Document files -------------------------------------------------------------------

class PlaneFiles : public Planes {
 protected:
  void SetUp() override {
    Planes::SetUp();
    KX_ASSERT_CHECKER(checker::python({checker::script("view/plane_files.py"), dir}));
  }
};

TEST_F(PlaneFiles, PlanesSurviveRoundTripsWithTheWorldPlaneLast) {
  Model* m = current();
  ASSERT_EQ(write(doc, path("a.kx6")), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("a.kx6")), 0);
  const std::vector<std::string> moved{"Top", "Front", "Right", "World"};
  EXPECT_EQ(titles(b->models), moved);
  EXPECT_EQ(titleOf(b->models->curPlane), "World");
  ASSERT_EQ(write(b, path("b.kx6")), 0);
  Doc* c = newDoc();
  ASSERT_EQ(read(c, path("b.kx6")), 0);
  EXPECT_EQ(titles(c->models), moved);
  EXPECT_TRUE(boxTexts().empty());
  (void)m;
}

TEST_F(PlaneFiles, TheWriterMakesTheBytesTheLayoutGives) {
  current();
  const std::string p = path("section.bin");
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, 6, nullptr), 0);
  ioClassVersion(s, objFindClass("file"), kVwDocRevision);
  vwWPlanesIO(model, s);
  ASSERT_EQ(ioClose(s), 0);
  // The section follows the 64-byte header; the file's segments come after it.
  const auto bytes = fileBytes(p);
  const auto want = fileBytes(path("planes-written.bin"));
  ASSERT_GE(bytes.size(), 64 + want.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.begin() + 64 + static_cast<ptrdiff_t>(want.size())), want);
}

TEST_F(PlaneFiles, HandMadeSectionsRead) {
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("planes.kx6")), 0);
  Model* m = d->models;
  ASSERT_TRUE(m);
  model = m;
  EXPECT_EQ(titles(m), (std::vector<std::string>{"Top", "Front", "Right", "Bench", "World"}));
  WPlane* bench = plane("Bench");
  ASSERT_TRUE(bench);
  EXPECT_EQ(m->curPlane, bench);
  const double in[3] = {1, 2, 3};
  double out[3];
  vwWPXVect(0, in, bench, out);
  expectNear3(out, {1 + 3, 2 + 1, 3 + 2}, "Bench to world");
  expectNear3(bench->xAxis, {0, 1, 0}, "x rebuilt from y and normal");
  EXPECT_TRUE(boxTexts().empty());
}

TEST_F(PlaneFiles, DamagedSectionsFailOrReset) {
  std::ifstream cases(path("planes-corrupt.txt"));
  std::string name;
  int rc;
  int seen = 0;
  while (cases >> name >> rc) {
    ++seen;
    SCOPED_TRACE(name);
    platform::testing::clearAnswers();
    Doc* d = newDoc();
    EXPECT_EQ(read(d, path((name + ".kx6").c_str())), rc);
    if (rc == errBadData) {
      const auto texts = boxTexts();
      if (name == "planes-not-a-plane") {
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Bad data in file"), texts.end());
      }
    } else {
      ASSERT_TRUE(d->models);
      EXPECT_EQ(d->models->curPlane, d->models->planes);
      EXPECT_EQ(titleOf(d->models->curPlane), "Top");
      std::vector<std::string> want{"Work Plane reset to World!"};
      // A plane without a frame is left out, and it was the current one.
      if (name == "planes-no-frame") want.insert(want.begin(), "One (or more) Work Planes Removed!");
      EXPECT_EQ(boxTexts(), want);
      EXPECT_EQ(titles(d->models), (std::vector<std::string>{"Top", "Front", "Right", "World"}));
    }
    vwDocRemove(d);
  }
  EXPECT_EQ(seen, 7);
}

// Every prefix of a sound file is read without harm.
TEST_F(PlaneFiles, EveryTruncationIsRefusedCleanly) {
  const auto whole = fileBytes(path("planes.kx6"));
  for (size_t n = 0; n < whole.size(); ++n) {
    writeBytes(path("cut.kx6"), std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n)));
    Doc* d = newDoc();
    read(d, path("cut.kx6"));
    vwDocRemove(d);
  }
}

}  // namespace
