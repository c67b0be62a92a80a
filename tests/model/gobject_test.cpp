#include "model/gobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/isect.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/viewseams.h"

namespace {

namespace fs = std::filesystem;

// A segment class under the real "curve": allocates its record before
// passing 300 up, fills its box before 306 goes up, writes its points after
// the header record.
struct Seg {
  GObj g;
  double p0[3];
  double p1[3];
};
uint16_t segCls = 0;
uint16_t arcCls = 0;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

int32_t segMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* s = static_cast<Seg*>(rec);
  const uint16_t self = objInClass(rec, "tarc") > 0 && msg != objmNew ? arcCls : segCls;
  switch (msg) {
    case objmNew: {
      Seg* made = nullptr;
      uAllocT(&made, nullptr, 1);
      *made = Seg{};
      *reinterpret_cast<GObj**>(a) = &made->g;
      return objMeth(curveClass(), msg, rec, a, b, c);
    }
    case objmEnvelope: {
      auto* box = reinterpret_cast<double*>(a);
      for (int i = 0; i < 3; ++i) {
        box[i] = std::min(s->p0[i], s->p1[i]);
        box[3 + i] = std::max(s->p0[i], s->p1[i]);
      }
      break;
    }
    case objmIO: {
      const int32_t n = objMeth(curveClass(), msg, rec, a, b, c);
      if (n < 0) return n;
      return n + ioFormat(reinterpret_cast<IOStream*>(a), "3d3d", s->p0, s->p1);
    }
    default: break;
  }
  (void)self;
  return objMeth(curveClass(), msg, rec, a, b, c);
}

std::vector<std::string> calls;

class Gobject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    objInit();
    sieveInit();
    segCls = objClassDefD("tseg", curveClass(), segMethod);
    arcCls = objClassDefD("tarc", curveClass(), segMethod);
    calls.clear();
    dir = fs::temp_directory_path() / ("kx-gobject-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    for (GObj* o : made) objDeRef(&o);
    if (def) objDeRef(&def);
    objClose();
    feClose();
    objClassClose();
    objSeamsReset();
    viewSeamsReset();
    gobjectSeamsReset();
    ioTablesReset();
    fs::remove_all(dir);
  }
  // Held by the fixture until the end.
  Seg* seg(double x0, double y0, double x1, double y1, uint16_t cls = 0) {
    auto* s = reinterpret_cast<Seg*>(objNew(cls ? cls : segCls));
    const double p0[3] = {x0, y0, 0}, p1[3] = {x1, y1, 0};
    vectCopy3(p0, s->p0);
    vectCopy3(p1, s->p1);
    objRef(s);
    made.push_back(&s->g);
    return s;
  }
  int put(GObj* o, const char* key, const FeObj& value) {
    FeObj k;
    feMakeNameX(&k, key);
    return objAttrPut(o, &k, &value);
  }
  int putText(GObj* o, const char* key, const char* text) {
    FeObj v;
    feMakeString(&v, text, static_cast<int32_t>(std::strlen(text)));
    const int rc = put(o, key, v);
    feFree(&v);
    return rc;
  }
  int putNull(GObj* o, const char* key) {
    FeObj v;
    feMakeNull(&v);
    return put(o, key, v);
  }
  // The value's text, or "#<code>".
  std::string get(GObj* o, const char* key) {
    FeObj k, v;
    feMakeNameX(&k, key);
    if (int rc = objAttrGet(o, &k, &v)) return "#" + std::to_string(rc);
    std::string out;
    const char* t;
    int32_t n;
    if (feIs(&v, FeType::String) && feValText(&v, &t, &n) == 0) out.assign(t, static_cast<size_t>(n));
    else if (feIs(&v, FeType::Int)) out = std::to_string(v.i);
    else if (feIs(&v, FeType::Bool)) out = feValBool(&v) ? "true" : "false";
    else if (feIs(&v, FeType::Real)) out = std::to_string(v.r);
    feFree(&v);
    return out;
  }
  // Writes the objects to a format-version file and reads every record back.
  std::vector<GObj*> roundTrip(const std::vector<GObj*>& objs, int32_t version, std::string* bytes = nullptr) {
    const std::string path = (dir / "o.kx").string();
    IoExit exit;
    IOStream* s = nullptr;
    EXPECT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoWrite, version, &exit), 0);
    for (GObj* o : objs) objWrite(o, s);
    EXPECT_EQ(ioClose(s), 0);
    if (bytes) {
      std::ifstream in(path, std::ios::binary);
      bytes->assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<GObj*> back;
    EXPECT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoRead, 0, &exit), 0);
    for (;;) {
      int32_t end = 0;
      void* o = nullptr;
      objRead(s, &end, &o);
      if (end < 0 || !o) break;
      objRef(o);
      made.push_back(static_cast<GObj*>(o));
      back.push_back(static_cast<GObj*>(o));
    }
    ioClose(s);
    return back;
  }
  fs::path dir;
  std::vector<GObj*> made;
  GObj* def = nullptr;
};

std::vector<std::pair<int, int>> peeked;
int32_t peekMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg != objmIO || !ioReading(reinterpret_cast<IOStream*>(a))) return segMethod(rec, msg, a, b, c);
  auto* s = reinterpret_cast<IOStream*>(a);
  const int r = ioClassVersion(s, gobjectClass(), 3);
  int16_t font, weight;
  uint8_t color, flags;
  const int32_t n = ioFormat(s, "ssbb", &font, &weight, &color, &flags);
  peeked.emplace_back(r, flags);
  *reinterpret_cast<void**>(b) = rec;
  return n;
}

GObj* defaultObject = nullptr;
GObj* theDefault() { return defaultObject; }

TEST_F(Gobject, NewObjectsCarryTheDefaultObject) {
  def = objNew(segCls);
  objRef(def);
  def->style = 0x43;
  def->color = 9;
  def->layer = 4;
  def->flags |= kGobjHidden;
  attrListPut(&def->attrs, "part", 4, "bolt", 4);
  defaultObject = def;
  objSeams.defaultObject = theDefault;
  Seg* s = seg(0, 0, 1, 1);
  EXPECT_EQ(s->g.head.cls, segCls);
  EXPECT_EQ(s->g.style, 0x43);
  EXPECT_EQ(s->g.color, 9);
  EXPECT_EQ(s->g.layer, 4);
  EXPECT_TRUE(s->g.flags & kGobjChanged);
  EXPECT_TRUE(s->g.flags & kGobjHidden);
  EXPECT_EQ(get(&s->g, "part"), "bolt");
  defaultObject = nullptr;
}

TEST_F(Gobject, CreatingWithoutARecordFails) {
  GObj* slot = nullptr;
  uint16_t cls = gobjectClass();
  EXPECT_EQ(objMeth(cls, objmNew, &cls, arg(&slot)), -1);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(Gobject, KeyedAndNamedAttributes) {
  Seg* s = seg(0, 0, 1, 1);
  GObj* o = &s->g;
  o->id = (5u << 24) + 77;
  // "@" marks a named attribute; get finds it with and without the "@".
  EXPECT_EQ(putText(o, "@part", "bolt"), 0);
  EXPECT_EQ(get(o, "part"), "bolt");
  EXPECT_EQ(get(o, "@part"), "bolt");
  EXPECT_EQ(putNull(o, "@part"), 0);
  EXPECT_EQ(get(o, "part"), "#281");
  struct Case {
    const char* key;
    const char* text;
    int rc;
  } puts[] = {
      {"9lives", "x", kGobjUnknownKey},  // a digit first, no "@"
      {"@9lives", "x", 0},
      {"@", "x", kGobjUnknownKey},       // "@" alone is no mark
      {"\xe9t\xe9", "x", kGobjUnknownKey},  // not a letter of the C locale
      {"id", "mine", 0},                 // id is not settable: a named attribute
  };
  for (const Case& c : puts) EXPECT_EQ(putText(o, c.key, c.text), c.rc) << c.key;
  EXPECT_EQ(get(o, "9lives"), "#281");
  EXPECT_EQ(get(o, "@9lives"), "x");
  EXPECT_EQ(get(o, "id"), "77");
  EXPECT_EQ(get(o, "docid"), "5");
  EXPECT_EQ(get(o, "@id"), "mine");
  // A read-only named attribute refuses a put and a delete.
  attrListSetFlags(&o->attrs, "@9lives" + 1, 6, 0x01, 1);
  EXPECT_EQ(putText(o, "@9lives", "y"), errReadOnly);
  EXPECT_EQ(putNull(o, "@9lives"), errReadOnly);
  EXPECT_EQ(get(o, "@9lives"), "x");
}

int32_t fontByName(const char* name, int32_t n) { return std::string(name, static_cast<size_t>(n)) == "dashed" ? 3 : -7; }
const char* fontName(int32_t f) { return f == 3 ? "dashed" : nullptr; }

TEST_F(Gobject, KeyedPutsAndFailedLookups) {
  objSeams.linefontNameToNum = fontByName;
  objSeams.linefontNumToName = fontName;
  GObj* o = &seg(0, 0, 1, 1)->g;
  FeObj v;
  feMakeInt(&v, 0x1FF);
  EXPECT_EQ(put(o, "linefontno", v), 0);
  EXPECT_EQ(o->style & 0x1f, 0x1f);
  EXPECT_EQ(put(o, "colorno", v), 0);
  EXPECT_EQ(o->color, 0xFF);
  feMakeInt(&v, 13);
  EXPECT_EQ(put(o, "weight", v), 0);
  EXPECT_EQ(o->style >> 5, 5);
  EXPECT_EQ(get(o, "linewidth"), "5");
  const uint8_t before = o->style;
  EXPECT_EQ(putText(o, "pattern", "wavy"), -7);
  EXPECT_EQ(o->style, before);
  EXPECT_EQ(putText(o, "linefont", "dashed"), 0);
  EXPECT_EQ(get(o, "linefont"), "dashed");
  EXPECT_EQ(putText(o, "color", "mauve"), -1);  // no colour table
  EXPECT_EQ(o->color, 0xFF);
  EXPECT_EQ(putText(o, "type", "arc"), 0);
  EXPECT_EQ(get(o, "type"), "tseg");
  feMakeBool(&v, 1);
  EXPECT_EQ(put(o, "xvis", v), 0);
  EXPECT_TRUE(o->flags & kGobjCtlPtsShown);
}

int countName(const FeObj* name, void* data) {
  const char* t;
  int32_t n;
  feValText(name, &t, &n);
  static_cast<std::vector<std::string>*>(data)->emplace_back(t, static_cast<size_t>(n));
  return 0;
}

TEST_F(Gobject, AttributeNamesElevenKeysThenTheNamedOnes) {
  GObj* o = &seg(0, 0, 1, 1)->g;
  putText(o, "part", "bolt");
  std::vector<std::string> names;
  objMeth(gobjectClass(), objmEnumAttrs, o, arg(reinterpret_cast<void*>(countName)), arg(&names));
  EXPECT_EQ(names, (std::vector<std::string>{"type", "id", "layer", "layerno", "linefont", "linefontno", "color",
                                             "colorno", "linewidth", "locked", "control-pts", "part"}));
}

// --- Storing and removing -----------------------------------------------------------------

void rememberFn(int32_t msg, GObj*, Sieve*) { calls.push_back("undo " + std::to_string(msg)); }
bool notCur(int32_t) {
  calls.push_back("view");
  return false;
}
int32_t curModel() { return 2; }
int32_t emptyLayer(int32_t layer, int32_t what) {
  calls.push_back("query " + std::to_string(layer) + " " + std::to_string(what));
  return 0;
}
int32_t work() { return 6; }
void layerSet(GObj* o, int32_t layer) {
  calls.push_back("layer " + std::to_string(layer));
  o->layer = static_cast<uint8_t>(layer);
}
bool ids(void*, uint8_t* tag, uint32_t** counter) {
  static uint32_t c = 1u << 24;
  calls.push_back("insert");
  *tag = 1;
  *counter = &c;
  return true;
}
int deferred(GObj*) {
  calls.push_back("draw");
  return 0;
}
void curObj(GObj*) { calls.push_back("curobj"); }

TEST_F(Gobject, StoreAndRemoveCallTheirServicesInOrder) {
  objSeams.undoRememberFn = rememberFn;
  objSeams.layerNoQuery = emptyLayer;
  objSeams.workLayer = work;
  objSeams.layerNoSet = layerSet;
  objSeams.docIds = ids;
  objSeams.curObjRemove = curObj;
  viewSeams.vwModelNoIsCur = notCur;
  viewSeams.vwGetCurModelNo = curModel;
  viewSeams.objDrawDeferred = deferred;
  GObj* o = &seg(0, 0, 1, 1)->g;
  o->viewNo = 7;
  o->layer = 3;
  EXPECT_EQ(objMeth(segCls, objmStore, o), -1);  // no current model
  EXPECT_TRUE(calls.empty());
  double lo[3] = {-300, -300, -300}, hi[3] = {300, 300, 300};
  CompactBox keys;
  cboxMake(lo, hi, keys);
  Sieve* sieve = sieveMake(0, keys, &calls, 0);
  objRef(sieve);
  sieveSetCurrent(sieve);
  EXPECT_EQ(objStore(o), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"undo 345", "view", "query 3 4", "layer 6", "insert", "draw"}));
  EXPECT_EQ(o->viewNo, 2);
  EXPECT_TRUE(o->flags & kGobjInSieve);
  calls.clear();
  EXPECT_EQ(objStore(o), 0);  // stored already
  EXPECT_TRUE(calls.empty());
  o->flags |= kGobjCurObj;
  EXPECT_EQ(o->head.ref, 2);
  EXPECT_EQ(objMeth(segCls, objmDelete, o), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"undo 344", "curobj"}));
  EXPECT_FALSE(o->flags & kGobjInSieve);
  EXPECT_EQ(o->head.ref, 1);  // the fixture's
  objDeRefT(&sieve);
}

TEST_F(Gobject, ChangedReinsertsWithTheSameId) {
  objSeams.docIds = ids;
  double lo[3] = {-300, -300, -300}, hi[3] = {300, 300, 300};
  CompactBox keys;
  cboxMake(lo, hi, keys);
  Sieve* sieve = sieveMake(0, keys, &calls, 0);
  objRef(sieve);
  sieveSetCurrent(sieve);
  Seg* s = seg(-200, -200, -100, -100);
  objStore(&s->g);
  const uint32_t id = s->g.id;
  s->p0[0] = 100;
  s->p1[0] = 200;
  s->g.flags |= kGobjChanged;
  objChanged(&s->g, 0);
  EXPECT_EQ(s->g.id, id);
  std::vector<GObj*> found;
  double p[3] = {150, -150, -1}, q[3] = {150, -150, 1};
  sieveEnumBox(sieve, [](GObj* o, void* d) {
    static_cast<std::vector<GObj*>*>(d)->push_back(o);
    return 0;
  }, &found, 0, p, q);
  EXPECT_EQ(found, std::vector<GObj*>{&s->g});
  objDelete(&s->g, 0);
  objDeRefT(&sieve);
}

int queued(GObj*) {
  calls.push_back("draw");
  return 0;
}

TEST_F(Gobject, SelectCompareAndCurveAnswers) {
  viewSeams.objDrawDeferred = queued;
  GObj* o = &seg(0, 0, 1, 1)->g;
  o->flags |= kGobjSelected | kGobjInSieve;
  EXPECT_EQ(objSelect(o, 1), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(objSelect(o, 2), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"draw"});
  EXPECT_FALSE(o->flags & kGobjSelected);
  o->flags &= ~kGobjInSieve;
  GObj* same = &seg(5, 5, 6, 6)->g;
  GObj* arc = &seg(5, 5, 6, 6, arcCls)->g;
  EXPECT_EQ(objMeth(segCls, objmCompare, o, arg(same)), 0);
  EXPECT_EQ(objMeth(segCls, objmCompare, o, arg(arc)), -1);
  EXPECT_EQ(objPick(o), 1);
  // The kernels answer: a curve meets itself nowhere; one whose class gives
  // no derivatives (curve's own answer to 308 is 0) has length 0.
  IsectReq req{};
  req.curveA = req.curveB = o;
  req.tol = 1e-6;
  EXPECT_EQ(intersect(&req), 0);
  ASSERT_NE(req.release, nullptr);
  req.release(&req);
  double length = -1;
  ObjLengthBlock block{0, 1, 0.1, &length};
  EXPECT_EQ(objMeth(segCls, objmLength, o, arg(&block)), 0);
  EXPECT_EQ(length, 0);
}

double widest() { return 0.5; }
double zoom(int32_t code) { return code == 4 ? 0.25 : 1.0; }

TEST_F(Gobject, CurveEnvelopeWidensByTheWidestPen) {
  objSeams.widestPen = widest;
  viewSeams.viewScale = zoom;
  GObj* o = &seg(1, 2, 3, 4)->g;
  double box[6];
  ASSERT_EQ(objEnvelope(o, box), 0);
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{-1, 0, -2, 5, 6, 2}));
}

// --- The record ---------------------------------------------------------------------------

TEST_F(Gobject, RecordRoundTripKeepsTheHeader) {
  GObj* o = &seg(1, 2, 3, 4)->g;
  putText(o, "part", "bolt");
  o->flags = kGobjSelected | kGobjLocked | kGobjChanged;
  o->style = 0x65;
  o->color = 17;
  o->layer = 3;
  o->viewNo = 2;
  o->id = (7u << 24) + 4242;
  GObj* plain = &seg(1, 2, 3, 4)->g;
  plain->style = 0x65;
  plain->color = 17;
  plain->layer = 3;
  plain->viewNo = 2;
  plain->id = (7u << 24) + 4242;
  putText(plain, "part", "bolt");
  // New objects of the reader carry the hidden flag, which the record clears.
  def = objNew(segCls);
  objRef(def);
  def->flags |= kGobjHidden;
  defaultObject = def;
  objSeams.defaultObject = theDefault;
  std::vector<GObj*> back = roundTrip({o, plain}, 6);
  ASSERT_EQ(back.size(), 2u);
  // The stored revision and flag byte, read by a class that only peeks.
  objClassDefD("tseg", curveClass(), peekMethod);
  peeked.clear();
  roundTrip({o, plain}, 6);
  objClassDefD("tseg", curveClass(), segMethod);
  EXPECT_EQ(peeked, (std::vector<std::pair<int, int>>{{3, 0x09}, {3, 0x00}}));
  GObj* r = back[0];
  EXPECT_EQ(r->flags & ~kGobjChanged, kGobjSelected | kGobjLocked);
  EXPECT_EQ(r->style, 0x65);
  EXPECT_EQ(r->color, 17);
  EXPECT_EQ(r->layer, 3);
  EXPECT_EQ(r->viewNo, 2);
  EXPECT_EQ(r->id, 4242u);  // the tag is the reading document's
  EXPECT_EQ(get(r, "part"), "bolt");
  auto* rs = reinterpret_cast<Seg*>(r);
  EXPECT_EQ(rs->p1[1], 4.0);
  defaultObject = nullptr;
}

TEST_F(Gobject, OlderFormatsWriteRevisionTwo) {
  GObj* o = &seg(1, 2, 3, 4)->g;
  o->id = 4242;
  o->color = 17;
  putText(o, "part", "bolt");
  std::vector<GObj*> back = roundTrip({o}, 2);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->color, 17);
  EXPECT_EQ(back[0]->id, 0u);  // no id or named attributes before revision 3
  EXPECT_EQ(get(back[0], "part"), "#281");
}

// --- The preference variables ---------------------------------------------------------------

uint8_t selBytes[2][3];
uint8_t* selection(int32_t doc, int32_t which) { return &selBytes[doc][which]; }
int32_t workLayerNo = 2;
int32_t getWork() { return workLayerNo; }
void setWork(int32_t l) { workLayerNo = l; }
const char* layerName(int32_t l) { return l == 2 ? "Walls" : l == 5 ? "Doors" : nullptr; }
int32_t layerByName(const char* name, int32_t create) {
  return std::string(name) == "Walls" ? 2 : create ? 5 : -1;
}

TEST_F(Gobject, PreferenceVariablesRoundTrip) {
  objSeams.selectionBytes = selection;
  objSeams.workLayer = getWork;
  objSeams.setWorkLayer = setWork;
  objSeams.layerIdToName = layerName;
  objSeams.layerLookup = layerByName;
  selBytes[0][0] = 12, selBytes[0][1] = 0x40, selBytes[0][2] = 3;
  const std::string path = (dir / "v.kx").string();
  IoExit exit;
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoWrite, 6, &exit), 0);
  int doc = 0;
  for (const char* n : {"$SELCOLOR", "$SELWEIGHT", "$SELPATTERN", "$WORKLAYER"}) EXPECT_GT(gobjPrefVar(n, &doc, s), 0);
  EXPECT_EQ(gobjPrefVar("$SELCOLOR", nullptr, s), 0);  // no document: nothing
  ASSERT_EQ(ioClose(s), 0);
  selBytes[0][0] = selBytes[0][1] = selBytes[0][2] = 0;
  workLayerNo = 9;
  ASSERT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoRead, 0, &exit), 0);
  for (const char* n : {"$SELCOLOR", "$SELWEIGHT", "$SELPATTERN", "$WORKLAYER"}) gobjPrefVar(n, &doc, s);
  ioClose(s);
  EXPECT_EQ(selBytes[0][0], 12);
  EXPECT_EQ(selBytes[0][1], 0x40);
  EXPECT_EQ(selBytes[0][2], 3);
  EXPECT_EQ(workLayerNo, 2);
}

}  // namespace

namespace {

const char* pens() { return "Thin;Medium;Thick"; }

TEST_F(Gobject, SelectionWeightAndEmptyFeedback) {
  objSeams.selectionBytes = selection;
  objSeams.penNames = pens;
  struct Case {
    const char* script;
    uint8_t weight;
  } cases[] = {{"(Thick) aSetSelectWeight", 2 << 5},
               {"(medium) aSetSelectWeight", 1 << 5},  // compared without case
               {"(Huge) aSetSelectWeight", 3 << 5}};   // absent: the list's length
  for (const Case& c : cases) {
    ASSERT_EQ(feExecute(c.script), 0) << c.script;
    EXPECT_EQ(selBytes[0][1], c.weight) << c.script;
    EXPECT_EQ(selBytes[1][1], selBytes[0][1]);
  }
  ASSERT_EQ(feExecute("(Medium) aSetSelectWeight aGetSelectWeight"), 0);
  const char* t;
  int32_t n;
  ASSERT_EQ(feValText(feStackPeek(feOperandStack, 0), &t, &n), 0);
  EXPECT_EQ(std::string(t, static_cast<size_t>(n)), "Medium");
  // No selected object: nothing happens.
  EXPECT_EQ(feExecute("FeedBoxForObjects"), 0);
}

}  // namespace

namespace {

TEST_F(Gobject, ForAllGivesEachReadableAttributeAndEndsAtExit) {
  GObj* o = &seg(0, 0, 1, 1)->g;
  putText(o, "part", "bolt");
  struct Case {
    const char* proc;
    int32_t count;
  } cases[] = {{"{ pop pop /n n 1 add def }", 9},  // layer, line font and colour have no name to read
               {"{ pop pop /n n 1 add def n 3 eq { exit } if }", 3}};
  for (const Case& c : cases) {
    FeObj inst;
    feFobMake(&inst, o);
    ASSERT_EQ(fePushCopy(&feOperandStack, &inst), 0);
    feFree(&inst);
    ASSERT_EQ(feExecute((std::string("/n 0 def ") + c.proc + " forall n").c_str()), 0) << c.proc;
    EXPECT_EQ(feStackPeek(feOperandStack, 0)->i, c.count) << c.proc;
    feStackClear(feOperandStack);
  }
}

}  // namespace
