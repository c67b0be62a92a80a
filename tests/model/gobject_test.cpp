/*
 * Tests the base class of drawing objects and the curve class above it together with the real
 * interpreter, stream and sieve. The fixture defines small segment classes whose method does its
 * own part and passes messages up to curve, and it holds a reference to the objects it makes until
 * TearDown. Services from other modules are replaced through global seams, whose functions log
 * into shared vectors or return fixed values, so TearDown has to reset them. The header tests
 * write and read the same objects through gobjIO and through a plain field-by-field version and
 * require equal results.
 */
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
#include "base/log.h"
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
  // Has to stay the first member: the code casts freely between Seg* and GObj*, which works just
  // because both have the same address.
  GObj g;
  double p0[3];
  double p1[3];
};
// Filled by SetUp for each test, since TearDown closes the class table and with it the numbers
// handed out.
uint16_t segCls = 0;
uint16_t arcCls = 0;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Shared by both test classes. A case that breaks, and a message without a case, ends in the call
// to curve at the bottom; the new and IO cases call curve themselves because they need it at
// another moment.
int32_t segMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* s = static_cast<Seg*>(rec);
  const uint16_t self = objInClass(rec, "tarc") > 0 && msg != objmNew ? arcCls : segCls;
  switch (msg) {
    // The first argument is the address of the caller's slot, not an object. The slot is filled
    // before curve is called because the base class answers -1 when it finds it empty, as
    // CreatingWithoutARecordFails shows.
    case objmNew: {
      Seg* made = nullptr;
      uAllocT(&made, nullptr, 1);
      *made = Seg{};
      *reinterpret_cast<GObj**>(a) = &made->g;
      return objMeth(curveClass(), msg, rec, a, b, c);
    }
    // Writes the lowest corner to box[0..2] and the highest to box[3..5]. A segment from (1,2,0)
    // to (3,4,0) gives 1,2,0,3,4,0, which curve then widens for the pen.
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
      // A header that failed ends the record here, before the points are coded from or into a
      // stream that has already gone wrong.
      if (n < 0) return n;
      // The same line writes and reads, as the direction belongs to the stream. The result is the
      // header's count plus that of the six doubles.
      return n + ioFormat(reinterpret_cast<IOStream*>(a), "3d3d", s->p0, s->p1);
    }
    default: break;
  }
  (void)self;
  return objMeth(curveClass(), msg, rec, a, b, c);
}

// Log of the replaced services in the order they were called. SetUp empties it, and tests compare
// the whole vector, so an extra call fails as well as a missing one.
std::vector<std::string> calls;

// Brings up the interpreter, the object system and the sieve for each test and takes them down
// again. Objects made by seg or read by roundTrip go into made and are released at the end.
class Gobject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    objInit();
    sieveInit();
    // Both classes have the same parent and method and differ in name and number, which is just
    // what the compare test needs.
    segCls = objClassDefD("tseg", curveClass(), segMethod);
    arcCls = objClassDefD("tarc", curveClass(), segMethod);
    calls.clear();
    // The process number keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("kx-gobject-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Values left on the stack may refer to objects, so it is emptied while the interpreter and
    // the classes still exist.
    if (feOperandStack) feStackClear(feOperandStack);
    // Drops the fixture's references before the class table is closed further down. o is a copy of
    // the entry, so made itself keeps its old pointers and must not be used after this.
    for (GObj* o : made) objDeRef(&o);
    if (def) objDeRef(&def);
    objClose();
    feClose();
    objClassClose();
    // The seams are global, so functions installed by one test would otherwise still be called in
    // the next.
    objSeamsReset();
    viewSeamsReset();
    gobjectSeamsReset();
    ioTablesReset();
    fs::remove_all(dir);
  }
  // Held by the fixture until the end.
  Seg* seg(double x0, double y0, double x1, double y1, uint16_t cls = 0) {
    // A class of 0 stands for segCls. The cast is valid because segMethod allocates a whole Seg
    // for both classes.
    auto* s = reinterpret_cast<Seg*>(objNew(cls ? cls : segCls));
    const double p0[3] = {x0, y0, 0}, p1[3] = {x1, y1, 0};
    vectCopy3(p0, s->p0);
    vectCopy3(p1, s->p1);
    // This is the one reference the fixture owns; the store test counts on it when it expects 2
    // and then 1.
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
    // The string belongs to this helper, so it is freed here whether or not the put succeeded,
    // which is why the result is kept first.
    feFree(&v);
    return rc;
  }
  // Putting a null value is how an attribute is deleted.
  int putNull(GObj* o, const char* key) {
    FeObj v;
    feMakeNull(&v);
    return put(o, key, v);
  }
  // The value's text, or "#<code>".
  std::string get(GObj* o, const char* key) {
    FeObj k, v;
    feMakeNameX(&k, key);
    // A failure is turned into text, such as "#281", so that a test can compare a value or an
    // error code with one EXPECT_EQ.
    if (int rc = objAttrGet(o, &k, &v)) return "#" + std::to_string(rc);
    std::string out;
    const char* t;
    int32_t n;
    // The characters are copied into out before feFree releases the value they belong to. A value
    // of a type not listed here gives an empty string.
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
    // The version chosen here decides which class revision the headers are written in; each call
    // reuses the same path and replaces the file.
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
      // Reading stops at a negative end mark or when no object came back, so a file of any length
      // can be read without knowing the count.
      if (end < 0 || !o) break;
      // Each object read is referenced and added to made, so TearDown releases it like those made
      // by seg.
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
// Behaves like segMethod except when a record is read. Then it takes the class revision and the
// first fields of the header, notes revision and flag byte, and leaves the rest of the record
// unread.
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

// Reached through theDefault because the seam holds a plain function. A test that sets it puts it
// back to null before TearDown releases the object.
GObj* defaultObject = nullptr;
GObj* theDefault() { return defaultObject; }

TEST_F(Gobject, NewObjectsCarryTheDefaultObject) {
  def = objNew(segCls);
  objRef(def);
  // The low five bits hold the line font and the top three the weight, so 0x43 is font 3 with
  // weight 2.
  def->style = 0x43;
  def->color = 9;
  def->layer = 4;
  def->flags |= kGobjHidden;
  attrListPut(&def->attrs, "part", 4, "bolt", 4);
  defaultObject = def;
  objSeams.defaultObject = theDefault;
  // Made after the seam is set, so it takes over style, colour, layer, the hidden flag and the
  // attribute of def. The changed flag is expected as well, though the test does not set it on
  // def.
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
  // Sent straight to the base class, so no derived class has put a record into the slot. For this
  // message the record argument is the address of the class number.
  EXPECT_EQ(objMeth(cls, objmNew, &cls, arg(&slot)), -1);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(Gobject, KeyedAndNamedAttributes) {
  Seg* s = seg(0, 0, 1, 1);
  GObj* o = &s->g;
  // The top byte of an id is the document tag and the lower 24 bits the number, so this one reads
  // back as docid 5 and id 77.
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
  // The name is stored at this point, but a key that starts with a digit is refused without the
  // "@" on a get as it is on a put.
  EXPECT_EQ(get(o, "9lives"), "#281");
  EXPECT_EQ(get(o, "@9lives"), "x");
  // Putting "id" made a named attribute beside the built-in key. The plain name still gives the
  // number 77, and "@id" is the way to the text.
  EXPECT_EQ(get(o, "id"), "77");
  EXPECT_EQ(get(o, "docid"), "5");
  EXPECT_EQ(get(o, "@id"), "mine");
  // A read-only named attribute refuses a put and a delete.
  attrListSetFlags(&o->attrs, &"@9lives"[1], 6, 0x01, 1);
  EXPECT_EQ(putText(o, "@9lives", "y"), errReadOnly);
  EXPECT_EQ(putNull(o, "@9lives"), errReadOnly);
  EXPECT_EQ(get(o, "@9lives"), "x");
}

// Returns -7 for an unknown name, a number distinct enough to see that the put hands the failure
// back unchanged.
int32_t fontByName(const char* name, int32_t n) { return std::string(name, static_cast<size_t>(n)) == "dashed" ? 3 : -7; }
const char* fontName(int32_t f) { return f == 3 ? "dashed" : nullptr; }

TEST_F(Gobject, KeyedPutsAndFailedLookups) {
  objSeams.linefontNameToNum = fontByName;
  objSeams.linefontNumToName = fontName;
  GObj* o = &seg(0, 0, 1, 1)->g;
  FeObj v;
  // Larger than either field can hold. The font keeps five bits, giving 0x1f, and the colour
  // eight, giving 0xFF.
  feMakeInt(&v, 0x1FF);
  EXPECT_EQ(put(o, "linefontno", v), 0);
  EXPECT_EQ(o->style & 0x1f, 0x1f);
  EXPECT_EQ(put(o, "colorno", v), 0);
  EXPECT_EQ(o->color, 0xFF);
  // Binary 1101, of which the weight keeps the low three bits: 101, or 5. The key "linewidth" then
  // reads the same field.
  feMakeInt(&v, 13);
  EXPECT_EQ(put(o, "weight", v), 0);
  EXPECT_EQ(o->style >> 5, 5);
  EXPECT_EQ(get(o, "linewidth"), "5");
  // Remembered to show that a failed lookup leaves font and weight as they were, without storing
  // part of the result.
  const uint8_t before = o->style;
  EXPECT_EQ(putText(o, "pattern", "wavy"), -7);
  EXPECT_EQ(o->style, before);
  EXPECT_EQ(putText(o, "linefont", "dashed"), 0);
  EXPECT_EQ(get(o, "linefont"), "dashed");
  EXPECT_EQ(putText(o, "color", "mauve"), -1);  // no colour table
  EXPECT_EQ(o->color, 0xFF);
  // The put is accepted, yet the plain key still answers with the name of the class.
  EXPECT_EQ(putText(o, "type", "arc"), 0);
  EXPECT_EQ(get(o, "type"), "tseg");
  feMakeBool(&v, 1);
  EXPECT_EQ(put(o, "xvis", v), 0);
  EXPECT_TRUE(o->flags & kGobjCtlPtsShown);
}

// Collects each name it is given into the vector behind data. It returns 0 so that the enumeration
// goes on to the next name.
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
// Says that the object's view is not the current one, which is why the store is expected to change
// viewNo from 7 to the 2 given by curModel.
bool notCur(int32_t) {
  calls.push_back("view");
  return false;
}
int32_t curModel() { return 2; }
// Answers 0 for the layer asked about, after which the store is expected to move the object to the
// layer that work returns.
int32_t emptyLayer(int32_t layer, int32_t what) {
  calls.push_back("query " + std::to_string(layer) + " " + std::to_string(what));
  return 0;
}
int32_t work() { return 6; }
void layerSet(GObj* o, int32_t layer) {
  calls.push_back("layer " + std::to_string(layer));
  o->layer = static_cast<uint8_t>(layer);
}
// Supplies the document tag and a counter whose top byte holds that same tag. The counter is
// static and keeps rising from one test to the next, so tests must not expect a particular id.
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
  // View 7 and layer 3 differ from the current model 2 and the work layer 6, so both replacements
  // can be seen.
  o->viewNo = 7;
  o->layer = 3;
  // There is no current sieve yet, and the store fails before it calls a single service.
  EXPECT_EQ(objMeth(segCls, objmStore, o), -1);  // no current model
  EXPECT_TRUE(calls.empty());
  double lo[3] = {-300, -300, -300}, hi[3] = {300, 300, 300};
  CompactBox keys;
  cboxMake(lo, hi, keys);
  Sieve* sieve = sieveMake(0, keys, &calls, 0);
  objRef(sieve);
  sieveSetCurrent(sieve);
  EXPECT_EQ(objStore(o), 0);
  // The order is part of what is tested: the undo entry comes before the object is changed, the
  // layer is settled before insertion, and drawing comes last.
  EXPECT_EQ(calls, (std::vector<std::string>{"undo 345", "view", "query 3 4", "layer 6", "insert", "draw"}));
  EXPECT_EQ(o->viewNo, 2);
  EXPECT_TRUE(o->flags & kGobjInSieve);
  calls.clear();
  // The object carries kGobjInSieve by now, so a second store succeeds without calling the
  // services again.
  EXPECT_EQ(objStore(o), 0);  // stored already
  EXPECT_TRUE(calls.empty());
  o->flags |= kGobjCurObj;
  // One reference is the fixture's and one the sieve's. Removing the object gives up the second,
  // so o stays valid for the checks after it.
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
  // Moves the segment in x from -200..-100 to 100..200 and leaves y alone. The points are written
  // directly, so the changed flag has to be set by hand below.
  s->p0[0] = 100;
  s->p1[0] = 200;
  s->g.flags |= kGobjChanged;
  objChanged(&s->g, 0);
  EXPECT_EQ(s->g.id, id);
  std::vector<GObj*> found;
  // A short line along z at x 150, y -150. It passes through the new box of the segment and misses
  // the old one, so a sieve that was not updated would find nothing.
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
  // Both flags are set by hand and no sieve holds the object. Selecting with 1 what is already
  // selected draws nothing, while 2 deselects it and queues one draw.
  o->flags |= kGobjSelected | kGobjInSieve;
  EXPECT_EQ(objSelect(o, 1), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(objSelect(o, 2), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"draw"});
  EXPECT_FALSE(o->flags & kGobjSelected);
  o->flags &= ~kGobjInSieve;
  // Compare looks at the class here: other points in the same class give 0, and the same points in
  // the other class give -1.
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
  // The caller has to hand the results back through the request's own release function, which is
  // set even when nothing was found.
  ASSERT_NE(req.release, nullptr);
  req.release(&req);
  // Starts at -1 so that the 0 expected below must have been written by the class.
  double length = -1;
  ObjLengthBlock block{0, 1, 0.1, &length};
  EXPECT_EQ(objMeth(segCls, objmLength, o, arg(&block)), 0);
  EXPECT_EQ(length, 0);
}

double widest() { return 0.5; }
// Gives 0.25 for code 4 and 1 for other codes, so the test also notices when the wrong scale is
// asked for.
double zoom(int32_t code) { return code == 4 ? 0.25 : 1.0; }

TEST_F(Gobject, CurveEnvelopeWidensByTheWidestPen) {
  objSeams.widestPen = widest;
  viewSeams.viewScale = zoom;
  GObj* o = &seg(1, 2, 3, 4)->g;
  double box[6];
  ASSERT_EQ(objEnvelope(o, box), 0);
  // The pen of 0.5 at scale 0.25 adds 0.5 / 0.25 = 2 on each side: 1,2,0 becomes -1,0,-2 and 3,4,0
  // becomes 5,6,2. With a scale of 1 the margin would be 0.5.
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
  // Equal to o apart from its flags, so that the peek below can compare a flag byte with bits set
  // with one that is zero.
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
  // Installed after o and plain were made, so the hidden flag reaches just the objects created
  // while reading.
  objSeams.defaultObject = theDefault;
  std::vector<GObj*> back = roundTrip({o, plain}, 6);
  ASSERT_EQ(back.size(), 2u);
  // The stored revision and flag byte, read by a class that only peeks.
  objClassDefD("tseg", curveClass(), peekMethod);
  peeked.clear();
  roundTrip({o, plain}, 6);
  // Puts the ordinary method back before the objects are used further and released.
  objClassDefD("tseg", curveClass(), segMethod);
  // Format version 6 stores class revision 3. The byte 0x09 stands for selected and locked
  // together; the changed flag, also set on o, adds no bit.
  EXPECT_EQ(peeked, (std::vector<std::pair<int, int>>{{3, 0x09}, {3, 0x00}}));
  GObj* r = back[0];
  // The changed flag is masked out because new objects carry it. The comparison is otherwise
  // exact, so it also proves that the inherited hidden flag was cleared.
  EXPECT_EQ(r->flags & ~kGobjChanged, kGobjSelected | kGobjLocked);
  EXPECT_EQ(r->style, 0x65);
  EXPECT_EQ(r->color, 17);
  EXPECT_EQ(r->layer, 3);
  EXPECT_EQ(r->viewNo, 2);
  EXPECT_EQ(r->id, 4242u);  // the tag is the reading document's
  EXPECT_EQ(get(r, "part"), "bolt");
  auto* rs = reinterpret_cast<Seg*>(r);
  // The points follow the header in the record, so a correct last coordinate shows that the header
  // took exactly its own bytes.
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
  // Colour has been in the header since revision 1, so it survives, while the id and the attribute
  // belong to revision 3 and come back empty.
  EXPECT_EQ(back[0]->color, 17);
  EXPECT_EQ(back[0]->id, 0u);  // no id or named attributes before revision 3
  EXPECT_EQ(get(back[0], "part"), "#281");
}

// --- The header as separate calls ---------------------------------------------------------

// The header part of a record as the separate calls it was first coded by:
// one per group of fields the revisions added, the named-attribute list's
// header, each entry, the reserved words. gobjIO must keep their bytes and,
// reading, what shows at the end of the file: a read there reports once per
// call, and a call that fails ends the header.
int32_t headerBySeparateCalls(GObj* o, IOStream* s) {
  const bool reading = ioReading(s);
  // Asks for at most 3 when writing. r can be 6 there just because writeHeaders has already set
  // that revision on the stream.
  const uint16_t r = ioClassVersion(s, gobjectClass(), s->version >= 3 ? 3 : 2);
  int16_t font = o->style & 0x1f, weight = o->style >> 5, layer = o->layer;
  uint8_t flagByte = 0;
  // Gathers the flags that have a bit in the record; others, such as the changed flag, are not
  // written.
  for (const auto& f : kGobjRecordFlags)
    if (o->flags & f.flag) flagByte |= f.bit;
  int32_t view = o->viewNo;
  // Drops the document tag, so (7 << 24) + 4242 is written as 4242.
  uint32_t id = o->id & kSieveIdMask;
  int32_t n = ioFormat(s, "ss", &font, &weight);
  if (n < 0) return n;
  // Masked so that a value too large in the file can't spill from the font into the weight or the
  // other way round.
  if (reading) o->style = static_cast<uint8_t>((font & 0x1f) | ((weight & 7) << 5));
  if (r >= 1) {
    const int32_t m = ioFormat(s, "bbL", &o->color, &flagByte, &layer);
    // When this read fails, the style from the first call has already been stored. The flags,
    // layer and all later fields keep their old values.
    if (m < 0) return m;
    n += m;
    if (reading) o->layer = static_cast<uint8_t>(layer);
  }
  if (reading) {
    // Clears the recorded flags first, so a flag the object got from the default object doesn't
    // survive a record without it. Flags outside the table are left alone.
    for (const auto& f : kGobjRecordFlags) o->flags &= static_cast<uint16_t>(~f.flag);
    for (const auto& f : kGobjRecordFlags)
      if (r >= 1 && (flagByte & f.bit)) o->flags |= f.flag;
  }
  if (r >= 2) {
    const int32_t m = ioFormat(s, "i", &view);
    if (m < 0) return m;
    n += m;
    if (reading) o->viewNo = static_cast<uint8_t>(view);
  }
  if (r < 3) return n;
  const int32_t m = ioFormat(s, "l", &id);
  if (m < 0) return m;
  n += m;
  if (reading) o->id = id & kSieveIdMask;
  int32_t first = 0, zero = 0;
  // A missing list is written as a count of 0. When reading, the count starts at 0 and comes from
  // the stream.
  int16_t count = o->attrs && !reading ? static_cast<int16_t>(o->attrs->count) : 0;
  int16_t text = o->attrs && !reading ? static_cast<int16_t>(o->attrs->textUsed) : 0;
  // The result is not tested until the entries are done, so a read that fails here still begins
  // and ends the load.
  int32_t a = ioFormat(s, "iiss", &first, &zero, &count, &text);
  if (reading) {
    AttrListLoad load;
    const int32_t entries = attrListLoadBegin(&load, &o->attrs, first, count, text);
    for (int32_t i = 0; i < entries; ++i) {
      char key[256];
      static char value[kAttrValueMax + 1];
      // On entry these are the room in the buffers and afterwards the lengths read, so they have
      // to be set anew for each entry.
      uint16_t kl = sizeof key - 1, vl = kAttrValueMax;
      const int32_t e = ioFormat(s, "CC", &kl, key, &vl, value);
      // Leaves the loop without recording the failure in a. The entries loaded so far are kept,
      // and a revision with reserved words goes on to read them.
      if (e < 0) break;
      a += e;
      attrListLoadEntry(&load, key, kl, value, vl);
    }
    attrListLoadEnd(&load, &o->attrs);
  } else {
    for (int32_t i = 0; i < count; ++i) {
      const char *key, *value;
      int32_t kl, vl;
      attrListEntry(o->attrs, i, &key, &kl, &value, &vl);
      uint16_t k16 = static_cast<uint16_t>(kl), v16 = static_cast<uint16_t>(vl);
      a += ioFormat(s, "CC", &k16, key, &v16, value);
    }
  }
  // The reserved words are read from revision 5 on but written from 6 on. Older revisions return
  // the count so far, or the failure of the attribute list's header.
  if (a < 0 || r < (reading ? 5 : 6)) return a < 0 ? a : n + a;
  const int32_t w = ioFormat(s, "lll13c", &o->reserved[0], &o->reserved[1], &o->reserved[2], o->reservedBytes);
  return w < 0 ? w : n + a + w;
}

std::vector<std::string> panicked;

// What a header read leaves: the result, the stream's place, the object.
struct HeaderRead {
  int32_t result;
  size_t panics;
  int64_t pos;
  bool atEnd;
  uint8_t style, color, layer, viewNo;
  uint16_t flags;
  uint32_t id;
  std::string attrs;
  uint32_t reserved0;
  // The last of the 13 reserved bytes, the very end of a full header.
  uint8_t reservedByte12;
  bool operator==(const HeaderRead&) const = default;
};

// Lets the test framework print both sides of a failed comparison. int{} is needed because a
// uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& out, const HeaderRead& h) {
  return out << "result " << h.result << " panics " << h.panics << " pos " << h.pos << " atEnd " << h.atEnd
             << " style " << int{h.style} << " color " << int{h.color} << " layer " << int{h.layer} << " view "
             << int{h.viewNo} << " flags " << h.flags << " id " << h.id << " attrs '" << h.attrs << "' reserved "
             << h.reserved0 << "/" << int{h.reservedByte12};
}

// A layer field coded by a format of another module, by a call of its own.
int32_t forwardedLayer(IOStream* s, int32_t count, IoArgs& args) {
  // Accepts one 16-bit argument and answers -1 for another type or a repeat count. The nested
  // ioFormat call makes the layer a read or write of its own in the middle of the header.
  const IoArg* a = args.take(IoArg::Kind::I16);
  return a && count == 1 ? ioFormat(s, "s", static_cast<int16_t*>(a->p)) : -1;
}

class GobjectHeader : public Gobject {
 protected:
  void SetUp() override {
    // The base goes first, and in TearDown last, so the log seams are in place exactly while the
    // base fixture is up.
    Gobject::SetUp();
    panicked.clear();
    logSeams.consoleWrite = [](const char*, int32_t) { return true; };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void* text) {
      // Copies the text, since nothing says that the buffer outlives the event. Returning 1 lets
      // the test go on after a panic.
      panicked.emplace_back(static_cast<const char*>(text));
      return 1;
    };
  }
  void TearDown() override {
    logSeamsReset();
    Gobject::TearDown();
  }
  std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The objects' headers written by `io` at that class revision, inside one
  // record when `inRecord`: the whole file.
  std::string writeHeaders(const std::vector<GObj*>& objs, uint16_t revision, bool inRecord,
                           int32_t (*io)(GObj*, IOStream*)) {
    const std::string path = (dir / "h.kx").string();
    IOStream* s = nullptr;
    EXPECT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoWrite, 6, nullptr), 0);
    // Fixes the revision before io runs, so that 2, 3 and 6 can all be written to a file whose
    // format version is 6.
    ioClassVersion(s, gobjectClass(), revision);
    if (inRecord) ioRecordBegin(s, 0);
    for (GObj* o : objs) io(o, s);
    if (inRecord) ioRecordEnd(s, 1);
    EXPECT_EQ(ioClose(s), 0);
    // The file header's save time may tick over between the two writes compared.
    std::string bytes = bytesOf(path);
    // Bytes 60 to 63 lie at the end of the 64-byte file header; they are set to zero so that equal
    // headers give equal files.
    if (bytes.size() >= 64) bytes.replace(60, 4, 4, '\0');
    return bytes;
  }
  // Reads one header from `data` as `io` does, the class table placed ahead
  // of the data so that the file may end anywhere in it.
  HeaderRead readHeader(const std::string& classes, const std::string& data, int32_t (*io)(GObj*, IOStream*)) {
    std::string file(64, '\0');
    // The third word is where the data begins and the fourth where the class table does. With a
    // table of 20 bytes these are 84 and 64.
    const uint32_t words[] = {0x00ABCDE0, 6, static_cast<uint32_t>(64 + classes.size()), 64};
    // Stores each word with its highest byte first: 6 becomes 0, 0, 0, 6.
    for (size_t w = 0; w < 4; ++w)
      for (size_t b = 0; b < 4; ++b) file[4 * w + b] = static_cast<char>(words[w] >> (24 - 8 * b));
    file += classes + data;
    const std::string path = (dir / "r.kx").string();
    // The stream is a temporary that ends with this statement, so the file is written out and
    // closed before ioOpen reads it.
    std::ofstream(path, std::ios::binary) << file;
    IOStream* s = nullptr;
    EXPECT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoRead, 0, nullptr), 0);
    GObj* o = &seg(0, 0, 0, 0)->g;
    // Counts from here, so a report made while opening the file is not charged to the header.
    const size_t before = panicked.size();
    HeaderRead h{};
    h.result = io(o, s);
    h.panics = panicked.size() - before;
    h.pos = s->pos;
    h.atEnd = ioAtEnd(s);
    h.style = o->style, h.color = o->color, h.layer = o->layer, h.viewNo = o->viewNo;
    h.flags = o->flags, h.id = o->id;
    // The test of attrs stands in the condition because an object without named attributes has no
    // list at all.
    for (int32_t i = 0; o->attrs && i < o->attrs->count; ++i) {
      const char *key, *value;
      int32_t kl, vl;
      attrListEntry(o->attrs, i, &key, &kl, &value, &vl);
      h.attrs += std::string(key, static_cast<size_t>(kl)) + "=" + std::string(value, static_cast<size_t>(vl)) + ";";
    }
    h.reserved0 = o->reserved[0];
    h.reservedByte12 = o->reservedBytes[12];
    ioClose(s);
    return h;
  }
  // A table of headers: every field at small and large values, flags, named
  // attributes or none, reserved words.
  std::vector<GObj*> sampleObjects() {
    std::vector<GObj*> objs;
    for (int i = 0; i < 6; ++i) {
      GObj* o = &seg(i, 0, 1, 1)->g;
      // The casts wrap on purpose to reach varied bytes: for i = 5, 265 becomes 9.
      o->style = static_cast<uint8_t>(i * 53);
      o->color = static_cast<uint8_t>(i * 61);
      o->layer = static_cast<uint8_t>(i * 47);
      o->viewNo = static_cast<uint8_t>(i * 71);
      o->flags = static_cast<uint16_t>(i % 2 ? kGobjSelected | kGobjLocked | kGobjHidden : kGobjCtlPtsShown);
      // The last object has the largest id that fits in 24 bits.
      o->id = i == 5 ? 0xFFFFFF : static_cast<uint32_t>(i * 40000);
      o->reserved[0] = static_cast<uint32_t>(i * 99999);
      o->reservedBytes[12] = static_cast<uint8_t>(0xF0 + i);
      // Objects 1 and 4 get this attribute, and 4 a second one, so lists with none, one and two
      // entries occur. The byte 0xB0 checks a value outside ASCII.
      if (i % 3 == 1) putText(o, "part", "bolt\xB0");
      if (i == 4) putText(o, "size", "M8");
      objs.push_back(o);
    }
    return objs;
  }
};

// Gives gobjIO the two-argument form that writeHeaders and readHeader expect.
int32_t viaGobjIO(GObj* o, IOStream* s) { return gobjIO(o, s, nullptr); }

TEST_F(GobjectHeader, WritesTheBytesOfItsSeparateCalls) {
  // In a record the buffer grows as it fills, so headers meet its end at
  // many offsets; outside one they go to the file.
  std::vector<GObj*> objs = sampleObjects();
  std::vector<GObj*> many;
  for (int k = 0; k < 40; ++k) many.insert(many.end(), objs.begin(), objs.end());
  for (bool forwarded : {false, true}) {
    // The new format stays in force once defined, so the pass without it has to come first.
    if (forwarded) ioDefFormat('L', forwardedLayer);
    // Revision 2 ends after the view, 3 adds the id and attributes, and 6 adds the reserved words.
    for (uint16_t revision : {2, 3, 6}) {
      for (bool inRecord : {false, true}) {
        SCOPED_TRACE(testing::Message() << "revision " << revision << (inRecord ? " in a record" : "")
                                        << (forwarded ? " forwarded layers" : ""));
        EXPECT_EQ(writeHeaders(many, revision, inRecord, viaGobjIO),
                  writeHeaders(many, revision, inRecord, headerBySeparateCalls));
      }
    }
  }
  EXPECT_TRUE(panicked.empty());
}

TEST_F(GobjectHeader, ReadsLikeItsSeparateCallsWhereverTheFileEnds) {
  for (bool forwarded : {false, true}) {
    if (forwarded) ioDefFormat('L', forwardedLayer);
    for (uint16_t revision : {2, 3, 6}) {
      for (GObj* o : sampleObjects()) {
        const std::string file = writeHeaders({o}, revision, false, headerBySeparateCalls);
        // Segment 1, the class table, is last; the data ends at the end marker.
        auto word = [&file](size_t at) {
          uint32_t v = 0;
          // Joins four bytes, highest first, the reverse of how readHeader writes its words.
          for (size_t b = 0; b < 4; ++b) v = v << 8 | static_cast<uint8_t>(file[at + b]);
          return v;
        };
        const std::string classes = file.substr(word(12));
        const std::string data = file.substr(64, word(32) - 64);
        // Runs from an empty file up to and including the uncut data, so each boundary between
        // fields and each place inside one is tried.
        for (size_t n = 0; n <= data.size(); ++n) {
          SCOPED_TRACE(testing::Message() << "revision " << revision << " object " << int{o->color} << " cut at "
                                          << n << (forwarded ? " forwarded layers" : ""));
          const std::string cut = data.substr(0, n);
          EXPECT_EQ(readHeader(classes, cut, viaGobjIO), readHeader(classes, cut, headerBySeparateCalls));
        }
      }
    }
  }
}

// --- The preference variables ---------------------------------------------------------------

uint8_t selBytes[2][3];
// Returns the address of the live byte, through which a preference can be both saved and restored.
uint8_t* selection(int32_t doc, int32_t which) { return &selBytes[doc][which]; }
int32_t workLayerNo = 2;
int32_t getWork() { return workLayerNo; }
void setWork(int32_t l) { workLayerNo = l; }
const char* layerName(int32_t l) { return l == 2 ? "Walls" : l == 5 ? "Doors" : nullptr; }
// Knows one name. Another name gives 5 when a layer may be created and -1 when not, so a wrong
// name can't pass for layer 2.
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
  // Without a document nothing is written, so this call leaves no gap or extra bytes for the
  // reading below.
  EXPECT_EQ(gobjPrefVar("$SELCOLOR", nullptr, s), 0);  // no document: nothing
  ASSERT_EQ(ioClose(s), 0);
  // Overwrites what was saved, so the values checked at the end must have come from the file.
  selBytes[0][0] = selBytes[0][1] = selBytes[0][2] = 0;
  workLayerNo = 9;
  ASSERT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoRead, 0, &exit), 0);
  // The variables are read in the order they were written, because the stream is simply read from
  // front to back.
  for (const char* n : {"$SELCOLOR", "$SELWEIGHT", "$SELPATTERN", "$WORKLAYER"}) gobjPrefVar(n, &doc, s);
  ioClose(s);
  EXPECT_EQ(selBytes[0][0], 12);
  EXPECT_EQ(selBytes[0][1], 0x40);
  EXPECT_EQ(selBytes[0][2], 3);
  EXPECT_EQ(workLayerNo, 2);
}

}  // namespace

namespace {

// The position in this list is the weight: Thin 0, Medium 1, Thick 2. It sits in the top three
// bits, so Thick is stored as 2 << 5 = 64.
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
    // The setting goes to both documents, not just to the first.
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
  // The object has eleven fixed keys and "part", twelve in all. Three can't be read, which leaves
  // 9; the second procedure leaves the loop at its third call.
  struct Case {
    const char* proc;
    int32_t count;
  } cases[] = {{"{ pop pop /n n 1 add def }", 9},  // layer, line font and colour have no name to read
               {"{ pop pop /n n 1 add def n 3 eq { exit } if }", 3}};
  for (const Case& c : cases) {
    FeObj inst;
    feFobMake(&inst, o);
    ASSERT_EQ(fePushCopy(&feOperandStack, &inst), 0);
    // The stack has its own copy, so the local one is given up at once.
    feFree(&inst);
    // The object already lies on the stack when the script starts, so forall finds it below the
    // procedure. The final n leaves the count on top for the check.
    ASSERT_EQ(feExecute((std::string("/n 0 def ") + c.proc + " forall n").c_str()), 0) << c.proc;
    EXPECT_EQ(feStackPeek(feOperandStack, 0)->i, c.count) << c.proc;
    feStackClear(feOperandStack);
  }
}

}  // namespace
