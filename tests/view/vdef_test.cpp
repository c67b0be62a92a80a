// View definitions: the standard set of a new document, puts and stores from
// scripts, the direction names of views, the records of document files
// (hand-made by python3 and decoded by it), damaged files, and applying a
// definition to a view.
#include "view/vdef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "fe/stack.h"
#include "model/ctm.h"
#include "tests/model/model_testing.h"
#include "tests/kit/checker.h"
#include "view/vdefop.h"
#include "view/vwops.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "view/wplane.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

// In list order, which the tests compare too: "Top" at index 5 is what the script "5 get" finds.
const std::vector<std::string> kStandardTitles = {"Isometric", "Right", "Left",   "Front",
                                                  "Back",      "Top",   "Bottom", "Trimetric"};

// Follows the document's linked list and takes each title by its stored length. A null document
// gives an empty list.
std::vector<std::string> titles(const Doc* d) {
  std::vector<std::string> out;
  for (const VDef* v = d ? d->vdefs : nullptr; v; v = v->next) out.emplace_back(v->title, v->titleLen);
  return out;
}

// Adds view definitions, script built-ins and working planes to the document world of the base
// fixture, whose SetUp has to run first.
class Vdefs : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    ctmInit();
    vdefClassInit();
    vdefConnectSeams();
    vwBuiltinsInit();
    vwViewConnectSeams();
    vwWPlaneConnectSeams();
    // Registers vwVdefSegment as the handler of segment 6, through which the file tests read and
    // write definitions.
    ioDefSegment(6, vwVdefSegment);
  }
  void TearDown() override {
    // Leftover operands can still refer to definitions or documents, so they go before the base
    // fixture tears its world down. The stack may be null if the setup failed early.
    if (feOperandStack) feStackClear(feOperandStack);
    vwViewSeamsReset();
    DocWorld::TearDown();
    ctmClose();
  }
  // A document made as "aNewDoc" makes it; current, its draft view current.
  static Doc* made() {
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a function with a
    // result; a caller that needs the document checks the pointer itself.
    EXPECT_EQ(feExecute("null aNewDoc"), 0);
    return vwGetCurDoc();
  }
  // The script's result, its operands cleared.
  static int run(const std::string& script) {
    // Clearing also after a failure keeps the operands of a refused put out of the next script.
    const int rc = feExecute(script.c_str());
    feStackClear(feOperandStack);
    return rc;
  }
  static std::vector<std::string> operands(const std::string& script) {
    EXPECT_EQ(feExecute(script.c_str()), 0) << script;
    auto out = modelOperands();
    feStackClear(feOperandStack);
    return out;
  }
  // A fresh definition under the script name /nd, held by that name only.
  static VDef* fresh() {
    // The next call binds /nd anew and so lets go of the previous definition. That one lives on
    // only if something else holds it, such as the list of the document it was stored in.
    VDef* d = vdefAlloc();
    FeObj v;
    feFobMake(&v, d);
    fePushFree(&feOperandStack, &v);
    // The definition is already on the stack, so exch brings the name beneath it, the order def
    // needs.
    EXPECT_EQ(feExecute("/nd exch def"), 0);
    return d;
  }
  static std::vector<double> vec(const double* v) { return {v[0], v[1], v[2]}; }
};

TEST_F(Vdefs, ANewDocumentHasTheStandardSetLocked) {
  Doc* d = made();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(titles(d), kStandardTitles);
  for (const VDef* v = d->vdefs; v; v = v->next) {
    EXPECT_TRUE(v->flags & kVdefLocked) << v->title;
    double dir[3];
    // The eye point lies one unit from the centre, so their difference is itself the unit
    // direction of view.
    vectSub3(v->eyePt, v->centre, dir);
    EXPECT_NEAR(vectMag3(dir), 1.0, 1e-15) << v->title;
  }
  // Found although the stored title is "Front": lookup ignores case.
  const VDef* front = vdefFind(d, "front", 5);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(vec(front->eyePt), (std::vector<double>{0, -1, 0}));
  EXPECT_EQ(operands("aCurDoc /vdefs get length"), (std::vector<std::string>{"8"}));
  EXPECT_EQ(operands("aCurDoc /vdefs get 5 get /title get"), (std::vector<std::string>{"(Top)"}));
  // A second document copies the first one's list, not the standard set.
  ASSERT_EQ(run("(Top) aViewDirFind pop /lock false put (Top) aViewDirFind pop /title (Plan) put"), 0);
  Doc* copy = vwDocCopy(d);
  vwDocLink(copy);
  // "Plan" in the sixth place shows that the edited list was copied; the standard set would have
  // "Top" there.
  EXPECT_EQ(titles(copy), (std::vector<std::string>{"Isometric", "Right", "Left", "Front", "Back", "Plan",
                                                            "Bottom", "Trimetric"}));
}

TEST_F(Vdefs, PutsAndStores) {
  Doc* d = made();
  // The rows run in order on one definition, renamed from Front to Face to face. "TOP" clashes
  // with "Top" because case is ignored, while "face" is accepted since a definition does not clash
  // with its own title. The refused vectors leave no direction or no upright: eye [0 0 0] is the
  // centre, centre [0 -1 0] is the eye, upVect [0 -2 0] runs along the view, and normal [0 0 7]
  // runs along the up vector.
  struct Case {
    const char* script;
    int rc;
  } cases[] = {
      {"(Front) aViewDirFind pop /title (Face) put", -223},
      {"(Front) aViewDirFind pop /ctr [1 2 3] put", -223},
      {"(Front) aViewDirFind pop /lock false put", 0},
      {"(Front) aViewDirFind pop /title (Face) put", 0},
      {"(Face) aViewDirFind pop /title () put", -222},
      {"(Face) aViewDirFind pop /title (TOP) put", -221},
      {"(Face) aViewDirFind pop /title (face) put", 0},
      {"(face) aViewDirFind pop /order get", -209},
      {"(face) aViewDirFind pop 0 get", -209},
      {"(face) aViewDirFind pop /nosuchkey 1 put", -209},
      // Nothing to look along: refused, old values kept.
      {"(face) aViewDirFind pop /eyePt [0 0 0] put", -218},
      {"(face) aViewDirFind pop /ctr [0 -1 0] put", -218},
      {"(face) aViewDirFind pop /upVect [0 -2 0] put", -218},
      {"(face) aViewDirFind pop /up [0 0 0] put", -218},
      {"(face) aViewDirFind pop /normal [0 0 0] put", -218},
      {"(face) aViewDirFind pop /normal [0 0 7] put", -218},
      {"(face) aViewDirFind pop /order -1 put", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.rc) << c.script;
  const VDef* face = vdefFind(d, "face", 4);
  ASSERT_NE(face, nullptr);
  // These are still Front's first values, so none of the refused puts changed anything.
  EXPECT_EQ(vec(face->centre), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(vec(face->eyePt), (std::vector<double>{0, -1, 0}));
  EXPECT_EQ(vec(face->up), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(d->vdefs->next->next->next->next->next->next->next, face) << "last after order -1";

  // Stores (message 344).
  VDef* top = fresh();
  // Accepted, because a definition without an owner has no list to be unique in; the clash with
  // the document's "Top" comes out only at the store.
  ASSERT_EQ(run("nd /title (Top) put"), 0);
  EXPECT_EQ(objSend(top, objmStore), kVwTitleNotUnique);
  EXPECT_EQ(titles(d).size(), 8u);
  VDef* a = fresh();
  EXPECT_EQ(objSend(a, objmStore), 0);
  EXPECT_EQ(objSend(a, objmStore), kVwAlreadyOwned);
  VDef* b = fresh();
  EXPECT_EQ(objSend(b, objmStore), 0);
  // Neither had a title of its own; the store gave each the next number.
  EXPECT_EQ(std::string(a->title), "View 1");
  EXPECT_EQ(std::string(b->title), "View 2");
  VDef* flat = fresh();
  // Written straight into the record, past the checks of put, so the store itself has to refuse
  // it.
  vectSet3(flat->eyePt, 0, 0, 0);
  EXPECT_EQ(objSend(flat, objmStore), kVwBadValue);
  EXPECT_EQ(objSend(flat, objmDelete), kVwNoCurDoc) << "no owner";
  // /nd names flat by now, so the document's list was the last holder of a, and the pointer must
  // not be used after this. The count below is 8 standard ones plus a and b, less a.
  EXPECT_EQ(objSend(a, objmDelete), 0);  // nobody holds it any more: freed
  EXPECT_EQ(titles(d).size(), 9u);
  vwSetCurDoc(nullptr);
  VDef* ownerless = fresh();
  EXPECT_EQ(objSend(ownerless, objmStore), kVwNoCurDoc);
  EXPECT_EQ(run("nd /title (x) put"), 0) << "unowned: nothing to be unique in";
}

// Puts a vector given in the axes of a turned working plane and reads it back in the same axes,
// expecting the same direction at length 1.
TEST_F(Vdefs, PlaneVectorsRoundTripThroughATurnedPlane) {
  Doc* d = made();
  ASSERT_NE(vwGetCurModel(), nullptr);
  const double origin[3] = {1, 2, 3}, x[3] = {0.6, 0.8, 0}, y[3] = {0, 0, 1};
  WPlane* turned = vwWPMake("Turned", 6, 0, origin, x, y);
  ASSERT_EQ(vwWPAdd(nullptr, turned), 1);
  aSetWPlane(turned);
  ASSERT_EQ(run("(Front) aViewDirFind pop /lock false put"), 0);
  const VDef* front = vdefFind(d, "Front", 5);
  for (const char* key : {"upVect", "normal"}) {
    const std::string put = std::string("(Front) aViewDirFind pop /") + key + " [0.3 -0.4 1.2] put";
    ASSERT_EQ(run(put), 0) << key;
    ASSERT_EQ(feExecute((std::string("(Front) aViewDirFind pop /") + key + " get aload pop").c_str()), 0);
    // The length is 1.3, from 0.09 + 0.16 + 1.44 = 1.69, so the expected vector is about 0.231,
    // -0.308, 0.923.
    const double len = std::sqrt(0.3 * 0.3 + 0.4 * 0.4 + 1.2 * 1.2);
    const double want[3] = {0.3 / len, -0.4 / len, 1.2 / len};
    for (int i = 0; i < 3; ++i) {
      // aload leaves the last component on top, so component i lies 2 - i below it. A component
      // may come back as an integer or a real.
      const FeObj* v = feStackPeek(feOperandStack, 2 - i);
      EXPECT_NEAR(feIs(v, FeType::Int) ? v->i : v->r, want[i], 1e-12) << key << " " << i;
    }
    feStackClear(feOperandStack);
    // The normal is put next with the same numbers. Left as it is, the up vector would run along
    // that normal and the put would be refused, so it goes back to the plane's own third axis
    // first.
    if (std::string(key) == "upVect") ASSERT_EQ(run("(Front) aViewDirFind pop /upVect [0 0 1] put"), 0);
  }
  double dir[3];
  vectSub3(front->eyePt, front->centre, dir);
  // The normal was given with length 1.3, yet the eye point stays at distance 1.
  EXPECT_NEAR(vectMag3(dir), 1.0, 1e-15);
}

TEST_F(Vdefs, ViewDirectionNames) {
  Doc* d = made();
  // The up vector has length 5 and still matches, so only its direction counts. The view direction
  // is held to a much tighter measure: falling short by 1e-12 is already too much.
  const double front[3] = {0, -1, 0}, up[3] = {0, 0, 5}, nearly[3] = {0, -(1 - 1e-12), 0};
  EXPECT_STREQ(vdefNameOfDir(d, front, up), "Front");
  EXPECT_STREQ(vdefNameOfDir(d, nearly, up), "");
  EXPECT_STREQ(vdefNameOfDir(nullptr, front, up), "");
  const double twice[3] = {0, -2, 0};
  EXPECT_STREQ(vdefNameOfDir(d, twice, up), "") << "the direction is compared as given";
}

TEST_F(Vdefs, BuiltinsFromScripts) {
  struct Case {
    const char* script;
    int rc;
    std::vector<std::string> out;
  } noView[] = {
      {"(front) aViewDirFind exch /title get exch", 0, {"(Front)", "true"}},
      {"(nowhere) aViewDirFind", 0, {"false"}},
  };
  made();
  for (const Case& c : noView) {
    EXPECT_EQ(feExecute(c.script), c.rc) << c.script;
    EXPECT_EQ(modelOperands(), c.out) << c.script;
    feStackClear(feOperandStack);
  }
  ASSERT_EQ(run("(Front) aViewDirFind pop aViewDirSet"), 0);
  EXPECT_EQ(operands("aCurView /vdirname get"), (std::vector<std::string>{"(Front)"}));
  ASSERT_EQ(run("(Top) aViewDirFind pop true aVDefToView"), 0);
  EXPECT_EQ(operands("aCurView /vdirname get"), (std::vector<std::string>{"(Top)"}));
  // A second view on the sheet: the draft view keeps its direction.
  Sheet* sheet = vwGetCurSheet();
  const double box[4] = {1, 2, 3, 1};
  ASSERT_NE(vwGetNewView2(sheet->draftView->model, sheet, box, false), nullptr);
  // Makes the draft view current whatever the new view did to that, so the refusal below is the
  // draft view's.
  vwSetCurView(sheet->draftView);
  EXPECT_EQ(run("(Front) aViewDirFind pop true aVDefToView"), -208);
  vwSetCurView(nullptr);
  EXPECT_EQ(run("(Front) aViewDirFind pop true aVDefToView"), 1);
}

// ---- Files ----------------------------------------------------------------------------

class VdefFiles : public Vdefs {
 protected:
  void SetUp() override {
    Vdefs::SetUp();
    // Without the sample files the tests mean nothing, so a failing script stops the test here.
    KX_ASSERT_CHECKER(checker::python({checker::script("view/vdef_files.py"), dir}));
  }
  // Reads a file back with the Python decoder, so a mistake shared by the program's own reader and
  // writer cannot hide.
  static std::string decoded(const std::string& file) {
    return checker::printed(checker::python({checker::script("view/vdef_files.py"), "decode", file}));
  }
};

TEST_F(VdefFiles, AHandMadeSegmentReads) {
  // newDoc, unlike made, brings no standard set, so the titles below are exactly those the file
  // brought.
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("vdefs.kx6")), 0);
  EXPECT_EQ(titles(d), (std::vector<std::string>{"Plan", "Side", "View 1"}));
  const VDef* plan = d->vdefs;
  EXPECT_EQ(vec(plan->eyePt), (std::vector<double>{0, 0, 1})) << "brought to distance 1";
  const VDef* side = plan->next;
  EXPECT_EQ(side->flags, 1u);
  EXPECT_EQ(vec(side->centre), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(vec(side->up), (std::vector<double>{0, 0, 1}));
}

TEST_F(VdefFiles, RepeatedTitlesKeepTheOnesThereAndImportsAddNone) {
  Doc* d = newDoc();
  // The direction and centre differ from the file's "Plan", so the checks below can tell which of
  // the two was kept. "PLAN" against "Plan" also shows that case is ignored here.
  const double down[3] = {0, 0, -1}, at[3] = {7, 7, 7}, up[3] = {0, 1, 0};
  VDef* mine = vdefMake(d, down, at, up, "PLAN");
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(read(d, path("vdefs.kx6")), 0);
  EXPECT_EQ(titles(d), (std::vector<std::string>{"PLAN", "Side", "View 1"}));
  EXPECT_EQ(d->vdefs, mine);
  EXPECT_EQ(vec(mine->centre), (std::vector<double>{7, 7, 7}));

  Doc* other = newDoc();
  Group* imported = nullptr;
  EXPECT_EQ(vwImportFile(path("vdefs.kx6").c_str(), static_cast<int32_t>(path("vdefs.kx6").size()), false,
                         &imported),
            0);
  // The group handed back is the caller's to free.
  grpFree(imported);
  EXPECT_TRUE(titles(other).empty());
}

TEST_F(VdefFiles, OursDecodeToTheStandardRecords) {
  Doc* d = made();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(write(d, path("ours.kx6")), 0);
  const std::string got = decoded(path("ours.kx6"));
  std::string want;
  char line[256];
  for (const VDef* v = d->vdefs; v; v = v->next) {
    // The literal 1 0 0 0 demands the same flag and centre of every standard definition; only eye
    // point and up vector vary.
    std::snprintf(line, sizeof line, "%s 1 0 0 0 %.9g %.9g %.9g %.9g %.9g %.9g\n", v->title, v->eyePt[0],
                  v->eyePt[1], v->eyePt[2], v->up[0], v->up[1], v->up[2]);
    want += line;
  }
  EXPECT_EQ(got, want);
  // One line written out in full, so the test does not rest only on values taken from the list in
  // memory.
  EXPECT_NE(got.find("Front 1 0 0 0 0 -1 0 0 0 1\n"), std::string::npos) << got;
  // And back: a fresh document reads the same eight.
  Doc* back = newDoc();
  ASSERT_EQ(read(back, path("ours.kx6")), 0);
  EXPECT_EQ(titles(back), kStandardTitles);
}

TEST_F(VdefFiles, DamagedSegments) {
  // Each line names a file and its expected outcome: "failed" for any error, otherwise the exact
  // code. Code 0 means the file reads but its damaged record is left out.
  std::ifstream list(path("vdef-corrupt.txt"));
  std::string name, expected;
  int seen = 0;
  while (list >> name >> expected) {
    SCOPED_TRACE(name);
    ++seen;
    Doc* d = newDoc();
    const int rc = read(d, path((name + ".kx6").c_str()));
    if (expected == "failed") {
      EXPECT_NE(rc, 0);
    } else {
      EXPECT_EQ(rc, std::stoi(expected));
      if (rc == 0) EXPECT_TRUE(titles(d).empty()) << "the record is dropped";
    }
    vwDocRemove(d);
  }
  // Without this count a missing list would run the loop zero times and pass.
  EXPECT_EQ(seen, 5);
}

TEST_F(VdefFiles, TruncationAtEveryByteOfTheSegment) {
  const auto whole = fileBytes(path("vdefs.kx6"));
  // The segment's offset stands at byte 32, highest byte first: 00 00 01 40 would mean 320. The
  // first byte is made unsigned before the shift by 24, so its top bit cannot land in the sign of
  // an int.
  const uint32_t start = static_cast<uint32_t>(whole[32]) << 24 | whole[33] << 16 | whole[34] << 8 | whole[35];
  const std::string cut = path("cut.kx6");
  // n is the length kept: the first round cuts the segment off entirely, the last one drops a
  // single byte. The complete file is left out, since it reads.
  for (size_t n = start; n < whole.size(); ++n) {
    writeBytes(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    Doc* d = newDoc();
    EXPECT_NE(read(d, cut), 0) << n;
    vwDocRemove(d);
  }
}

TEST_F(VdefFiles, FreedDocumentsLeaveNoDefinitions) {
  // A document freed without being closed (a failed read, a script's
  // record): its definitions go with it. The leak check sees the rest.
  Doc* d = vwDocNew();
  // Never linked or made current, the document has this one reference, so dropping it below frees
  // the document and its eight definitions.
  objRef(d);
  vdefMakeStandard(d);
  EXPECT_EQ(titles(d).size(), 8u);
  objDeRef(&d);
  Doc* bad = newDoc();
  // These definitions are there before the read fails, so removing the document has to release
  // them along with whatever the read left.
  vdefMakeStandard(bad);
  EXPECT_NE(read(bad, path("vdefs-count-huge.kx6")), 0);
  vwDocRemove(bad);
}

}  // namespace
