// The model working record: current and fallback records, and the skipped
// model-variable section of document files with its two stops.
#include "view/modelvars.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "base/log.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/cbox.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/vwobj.h"

namespace fs = std::filesystem;

namespace {

// Text the code under test writes to the console. The seam lambdas capture nothing, so they append
// here, and the SetUp of either fixture empties it before a test.
std::string logged;
// Codes in the order they were raised, so that a test can compare the whole sequence and notice an
// extra or missing event.
std::vector<int32_t> events;

// Gives each test a temporary folder, empty logs and the event and vertex tables that the record
// code runs on; TearDown closes the record module before the event and vertex tables.
class ModelVarsTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char pattern[] = "/tmp/kxmodelvarsXXXXXX";
    dir = mkdtemp(pattern);
    logged.clear();
    events.clear();
    platform::testing::clearAnswers();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
    vertexTableInit();
    eventInstall(kEvKindMask, 0x00010000, [](int32_t code, void*) { events.push_back(code); });
  }
  void TearDown() override {
    modelVarsClose();
    eventClose();
    ioTablesReset();
    vertexTableClose();
    logSeamsReset();
    fs::remove_all(dir);
  }

  // Writes `body` as the object data, cuts the file right after them, and
  // reads a model record back: modelVarsIO's result or the abort's code;
  // then the number that follows (when asked and still readable).
  int32_t roundTrip(const std::function<void(IOStream*)>& body, int32_t* after = nullptr) {
    const std::string target = dir + "/m.kx6";
    IOStream* s = nullptr;
    EXPECT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoWrite, 6, nullptr), 0);
    body(s);
    // Taken before closing, so the later cut also drops whatever closing the stream appends after
    // the body.
    const int64_t end = s->pos;
    EXPECT_EQ(ioClose(s), 0);
    // Marks the aborts that belong to this read: the handler below compares the address and passes
    // on an abort raised for some other exit.
    IoExit exit;
    ModelVars* rec = nullptr;
    int32_t rc;
    try {
      EXPECT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, &exit), 0);
      // Cut once open: the reader meets the end of the file after the data.
      if (!after) {
        fs::resize_file(target, static_cast<uintmax_t>(end));
        std::fflush(s->file);  // drops what stdio read ahead
      }
      // On bad data this does not return but throws IoAbort, and rc is then set from the abort's
      // code in the handler.
      rc = modelVarsIO(s, &rec);
      if (after) ioFormat(s, "i", after);
      ioClose(s);
    } catch (const IoAbort& abort) {
      if (abort.exit != &exit) throw;
      rc = abort.code;
    }
    // Holds after an abort too: the record must have been handed out before the section is read,
    // so that the caller can free it.
    EXPECT_NE(rec, nullptr);
    modelVarsFree(&rec);
    return rc;
  }
};

void flag(IOStream* s, int32_t f) { ioFormat(s, "i", &f); }

// Writes one record holding the name with its 16-bit length, then the integers 0 to values - 1.
// With values 5 that is 0, 1, 2, 3, 4, a payload the skipping reader leaves unread.
void varRecord(IOStream* s, const char* name, int32_t type = 0, int32_t values = 0) {
  ioRecordBegin(s, type);
  uint16_t n = static_cast<uint16_t>(std::strlen(name));
  ioFormat(s, "C", &n, name);
  for (int32_t i = 0; i < values; ++i) ioFormat(s, "i", &i);
  ioRecordEnd(s, 1);
}

// The 77 written behind the end record must be the next number read, which proves that the skip
// consumes the section exactly. $TRACK carries five unread integers and so logs an adjustment;
// $MIDPT has nothing beyond its name and logs none.
TEST_F(ModelVarsTest, TheSectionIsSkippedUpToItsEndRecord) {
  int32_t after = 0;
  EXPECT_EQ(roundTrip(
                [](IOStream* s) {
                  flag(s, 1);
                  varRecord(s, "$TRACK", 0, 5);
                  varRecord(s, "$MIDPT");
                  ioSheetVar(s);
                  int32_t next = 77;
                  ioFormat(s, "i", &next);
                },
                &after),
            0);
  EXPECT_EQ(after, 77);
  EXPECT_NE(logged.find("[ioSheetVar]$TRACK: io: adjust"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("$MIDPT"), std::string::npos);
}

TEST_F(ModelVarsTest, TheSkipStopsAtTheEndOfTheFileOrARecordOfAnotherType) {
  struct Case {
    const char* what;
    std::function<void(IOStream*)> body;
    int32_t want;
  } cases[] = {
      {"flag 0: nothing follows", [](IOStream* s) { flag(s, 0); }, 0},
      {"no end record", [](IOStream* s) {
         flag(s, 1);
         varRecord(s, "$TRACK", 0, 3);
       }, errBadData},
      {"empty section", [](IOStream* s) { flag(s, 1); }, errBadData},
      {"record of another type", [](IOStream* s) {
         // A $END record follows, yet the result is still errBadData, because the record of type 3
         // has already stopped the skip.
         flag(s, 1);
         varRecord(s, "$TRACK", 3);
         varRecord(s, "$END");
       }, errBadData},
  };
  // No second argument, so roundTrip cuts the file right behind the body and the reader finds
  // nothing more there.
  for (const Case& c : cases) EXPECT_EQ(roundTrip(c.body), c.want) << c.what;
}

TEST_F(ModelVarsTest, FreeingTheCurrentRecordLeavesTheFallbackCurrent) {
  ModelVars* a = nullptr;
  ASSERT_EQ(modelVarsNew(&a), 0);
  modelVarsSetCur(a);
  modelVarsSetCur(a);  // already current: nothing announced
  ModelVars* got = nullptr;
  modelVarsGetCur(&got);
  EXPECT_EQ(got, a);
  modelVarsFree(&a);
  EXPECT_EQ(a, nullptr);
  modelVarsGetCur(&got);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->word, 0);
  // One current event although the record was set twice, and none for the fallback taking over
  // after the release.
  EXPECT_EQ(events, (std::vector<int32_t>{kEvVarRecMade, kEvVarRecCurrent, kEvVarRecReleased}));
}

}  // namespace

namespace {

// Objects that count the changed messages they get.
struct Counts {
  int changed = 0;
  // Raised by probe() and matched against freed in TearDown, which finds any object that still has
  // an owner or was never released.
  int made = 0;
  int freed = 0;
  int erased = 0;
  std::vector<void*> undone;  // groups the undo entries name
};
Counts counts;
// Assigned anew in each SetUp, since TearDown closes the class registry.
uint16_t probeClass;

// The class handler of the probe objects. Deleting takes the object out of its index first; if a
// group still holds a reference the object lives on, and objmFree does the real delete once nobody
// does.
int32_t probeMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  auto* g = static_cast<GObj*>(rec);
  switch (msg) {
    case objmChanged: ++counts.changed; return 0;
    case objmDelete: {
      // The result is kept in a local because g may be gone after objFree.
      const int rc = g->sieve ? sieveRemove(g->sieve, g) : 0;
      if (g->head.ref == 0) objFree(g);  // the index held the last reference
      return rc;
    }
    case objmFree: ++counts.freed; delete g; return 0;
    default: return OBJ_NOT_APPLICABLE;
  }
}

// Runs the current-object code on a fresh interpreter with real groups, models and documents, but
// with probe objects that only count messages. The undo and erase seams are replaced by recorders.
class CurrentObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    counts = {};
    logged.clear();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
    ASSERT_EQ(feInitFresh(), 0);
    vertexTableInit();
    sieveInit();
    vwViewObjClassesInit();
    vwDocClassInit();
    probeClass = objClassDefD("probe", 0, probeMethod);
    // Only the object handed to undo is kept, which is enough to tell the caller's group from the
    // stored copy.
    docUndoSeams.rememberFn = [](void (*fn)(void*, int32_t, void*), void* obj, int32_t, void*) {
      counts.undone.push_back(obj);
      (void)fn;
    };
    docUiSeams.eraseCurView = [] { ++counts.erased; };
  }
  void TearDown() override {
    // The groups go first, while their class and the probe class are still registered, since
    // dropping a group can free its members.
    for (Group*& g : held) objDeRefT(&g);
    vwDocClose();
    docSeamsReset();
    grpClose();  // the group class goes with the registry
    sieveClose();
    eventClose();
    vertexTableClose();
    feClose();
    objClassClose();
    logSeamsReset();
    EXPECT_EQ(counts.freed, counts.made) << "objects left";
  }
  // Makes an object with no reference yet, its box running from (x, 0) to (x + 1, 1); a group or
  // index must take it, or the count in TearDown fails.
  static GObj* probe(double x) {
    auto* g = new GObj{};
    g->head.cls = probeClass;
    double p[3] = {x, 0, 0}, q[3] = {x + 1, 1, 0};
    cboxMake(p, q, g->box);
    ++counts.made;
    return g;
  }
  // The extra reference keeps the group alive until TearDown, whatever the code under test does
  // with its own.
  Group* group(std::initializer_list<GObj*> members) {
    grpBegin();
    for (GObj* m : members) grpAdd(m);
    Group* g = grpEnd();
    objRef(g);
    held.push_back(g);
    return g;
  }
  static std::vector<GObj*> members(const Group* g) {
    std::vector<GObj*> out;
    grpForEach(g, [&out](GObj* m) {
      out.push_back(m);
      return 0;
    });
    return out;
  }
  static bool current(const GObj* g) { return g->flags & kGobjCurObj; }
  std::vector<Group*> held;
};

TEST_F(CurrentObjects, TheGroupIsCopiedMarkedAndKeptPerModel) {
  Model* m1 = nullptr;
  Model* m2 = nullptr;
  vwNewModel(&m1);
  vwNewModel(&m2);
  GObj* a = probe(0);
  GObj* b = probe(2);
  GObj* c = probe(4);
  Group* ab = group({a, b});
  Group* bc = group({b, c});

  // The current group is stored in the current record, so a record has to be chosen before
  // aSetCurObj.
  modelVarsSetCur(m1->vars);
  ASSERT_EQ(aSetCurObj(ab), 0);
  Group* now = modelVarsCurGroup();
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, ab);  // a copy: the caller's group may change later
  EXPECT_EQ(members(now), members(ab));
  EXPECT_EQ(m1->vars->group, now);
  EXPECT_TRUE(current(members(ab)[0]) && current(members(ab)[1]));
  // Undo is given the caller's group, not the copy that became current.
  EXPECT_EQ(counts.undone, std::vector<void*>{ab});

  // The same objects in the same order change nothing, not even undo.
  ASSERT_EQ(aSetCurObj(group({members(ab)[0], members(ab)[1]})), 0);
  EXPECT_EQ(modelVarsCurGroup(), now);
  EXPECT_EQ(counts.undone.size(), 1u);

  ASSERT_EQ(aSetCurObj(bc), 0);
  const std::vector<GObj*> abv = members(ab), bcv = members(bc);
  // The groups share b: going from {a, b} to {b, c} must clear the mark of a alone and leave b
  // marked.
  EXPECT_FALSE(current(abv[0]));
  EXPECT_TRUE(current(bcv[0]) && current(bcv[1]));
  EXPECT_EQ(members(modelVarsCurGroup()), bcv);

  // Another model has a group of its own; switching back brings the first.
  modelVarsSetCur(m2->vars);
  EXPECT_EQ(modelVarsCurGroup(), nullptr);
  ASSERT_EQ(aSetCurObj(ab), 0);
  EXPECT_EQ(members(m2->vars->group), abv);
  modelVarsSetCur(m1->vars);
  EXPECT_EQ(members(modelVarsCurGroup()), bcv);

  // Freeing the current model's record lets go of its group.
  vwModelFree(m1);
  EXPECT_EQ(modelVarsCurGroup(), nullptr);
  // Checked on c, which only this model's group held; b is also in the group of the second model.
  EXPECT_FALSE(current(bcv[1]));
  vwModelFree(m2);

  // Not a group: refused as an internal error.
  ASSERT_EQ(aSetCurObj(nullptr), 0);
  // The call still returns 0, so the log is the only sign of the refusal.
  EXPECT_NE(logged.find("expected group"), std::string::npos);
}

TEST_F(CurrentObjects, RegenerationReachesEveryObjectOfTheCurrentModelOnly) {
  Doc* doc = vwDocNew();
  vwDocLink(doc);
  Model* shown = nullptr;
  Model* other = nullptr;
  vwNewModel(&shown);
  vwModelStore(shown, doc);
  vwNewModel(&other);
  vwModelStore(other, doc);
  // Boxes one unit wide at 0, 3, 6 up to 87, so none overlap and each has to be reached by itself.
  for (int i = 0; i < 30; ++i) sieveInsert(shown->sieve, probe(i * 3));
  // If regeneration strayed into the other model, the count below would be 31.
  sieveInsert(other->sieve, probe(1));
  Sheet* sheet = vwNewSheet(doc, shown, HWND{});
  // The current model follows from the current view, so the sheet's draft view selects the shown
  // model.
  vwSetCurView(sheet->draftView);
  ASSERT_EQ(vwGetCurModel(), shown);
  ASSERT_EQ(aRegen(), 0);
  EXPECT_EQ(counts.changed, 30);
  // The view is erased once for the whole regeneration, not once per object.
  EXPECT_EQ(counts.erased, 1);
  // Lets go of both models and their 31 probes, which TearDown then expects to find freed.
  vwDocRemove(doc);
}

}  // namespace
