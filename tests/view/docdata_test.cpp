// Drawing settings per document: what a new document inherits, document
// variables following the current document, and the variable section of
// document files (round trip, skipped and damaged records, byte order).
#include "view/docdata.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/docdict.h"
#include "model/docvar.h"
#include "model/event.h"
#include "model/cbox.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/pen.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/style.h"
#include "model/styleop.h"
#include "model/units.h"
#include "model/vertex.h"
#include "platform/testing.h"
#include "view/doc.h"
#include "view/forms.h"
#include "view/vc.h"
#include "view/vwobj.h"
#include "view/vwops.h"

namespace fs = std::filesystem;

namespace {

// Collects what the log's console seam writes. It sits at namespace scope so that the seam's
// lambda reaches it without a capture, and SetUp empties it, so a search finds this test's
// messages alone.
std::string logged;

// Gives every test its own temporary directory and freshly initialised interpreter, object classes
// and document module. The helpers drive documents through the interpreter and through whole
// files, so a test sees a setting the way a script or a saved file would.
class DocDataTest : public ::testing::Test {
 protected:
  std::string dir;

  // The interpreter comes first and the document class and module last. If feInitFresh fails, the
  // ASSERT leaves SetUp early; gtest then skips the test body but still runs TearDown, which
  // therefore has to cope with modules that were not initialised.
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kxdocdataXXXXXX";
    dir = mkdtemp(pattern);
    logged.clear();
    platform::testing::clearAnswers();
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
    docInit();
  }
  // Documents go first, while the owners, seams and classes that release their contents are still
  // in place. The interpreter and class registry follow, and the log seams are reset near the end
  // so that messages from closing are still captured.
  void TearDown() override {
    docClose();
    vwDocClose();
    docSeamsReset();
    docDataOwnersReset();
    vwSheetSeamsReset();
    grpClose();  // the group class goes with the registry
    sieveClose();
    eventClose();
    ioTablesReset();
    ioSeamsReset();
    vertexTableClose();
    feClose();
    objClassClose();
    logSeamsReset();
    fs::remove_all(dir);
  }

  // The order matters for inheritance: vwDocNew runs while the previous document is still current,
  // so the new one can take its settings from it before vwSetCurDoc switches over.
  static Doc* open() {
    Doc* d = vwDocNew();
    vwDocLink(d);
    vwSetCurDoc(d);
    return d;
  }
  static void saveVar(const char* name, uint8_t flag) {
    docVarSave(name, static_cast<int32_t>(std::strlen(name)), flag);
  }
  // What the interpreter prints for the name's value ("?" when undefined).
  static std::string valueOf(const char* name) {
    // Leftovers are cleared so that the value popped below comes from this script. For docText the
    // script is "/docText where { pop docText } { (?) } ifelse": the pop drops the dictionary that
    // where leaves when it finds the name.
    feStackClear(feOperandStack);
    std::string script = std::string("/") + name + " where { pop " + name + " } { (?) } ifelse";
    EXPECT_EQ(feExecute(script.c_str()), 0);
    FeObj v;
    fePop(feOperandStack, &v);
    // A value that is neither a string nor an integer also comes out as "?", so that answer means
    // undefined only for names known to hold one of those two types.
    std::string out = "?";
    if (feIs(&v, FeType::String)) {
      const char* t;
      int32_t n;
      feValString(&v, &t, &n);
      out = std::string(t, static_cast<size_t>(n));
    } else if (feIs(&v, FeType::Int)) {
      out = std::to_string(v.i);
    }
    // The popped value belongs to this function. It is released after the characters were copied
    // into out, since t points at text the object may own.
    feFree(&v);
    return out;
  }

  std::string path(const char* name) const { return dir + "/" + name; }

  // Writes or reads a whole file (the segments run inside); 0 or the abort.
  static int32_t stream(const std::string& target, uint32_t flags, int32_t version = 6) {
    // Marks this call's own way out. An abort raised while the file is opened, processed or closed
    // carries the exit it was meant for, which is compared in the handler below.
    IoExit exit;
    IOStream* s = nullptr;
    try {
      int32_t rc = ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), flags, version, &exit);
      if (rc) return rc;
      return ioClose(s);
    } catch (const IoAbort& abort) {
      // An abort aimed at another exit belongs to an outer caller and is passed on; turning it
      // into a return code here would stop it too early.
      if (abort.exit != &exit) throw;
      return abort.code;
    }
  }

  // A file whose variable section is what `body` writes.
  int32_t handMade(const std::string& target, IoSegmentFn body) {
    // Segment 4 is the variable section. The body stands in for its handler during one write, and
    // docVarIO is put back before returning, even when the write failed, so that the next read
    // goes through the real reader.
    ioDefSegment(4, body);
    int32_t rc = stream(target, kIoWrite);
    ioDefSegment(4, docVarIO);
    return rc;
  }
};

// Starts a record and writes its name as a 16-bit length followed by the characters, without a
// NUL: "$END" gives length 4. The record stays open so the caller can add a value, and must be
// finished with ioRecordEnd.
void beginVar(IOStream* s, const char* name, int32_t type = 0) {
  ioRecordBegin(s, type);
  uint16_t n = static_cast<uint16_t>(std::strlen(name));
  ioFormat(s, "C", &n, name);
}

// An empty record named "$END" closes the section. Each hand-written body finishes with it, which
// is how the reader learns that no more variables follow.
void endSection(IOStream* s) {
  beginVar(s, "$END");
  ioRecordEnd(s, 1);
}

// The name is registered before any document exists. After that, each switch saves the
// interpreter's value into the document being left and installs the value of the one being
// entered, so one name holds "alpha" or "beta" by turns.
TEST_F(DocDataTest, ADocumentVariableFollowsTheCurrentDocument) {
  saveVar("planTitle", kVarSaveDocument);
  Doc* a = open();
  ASSERT_EQ(feExecute("/planTitle (alpha) def"), 0);
  Doc* b = open();
  EXPECT_EQ(valueOf("planTitle"), "alpha");  // taken from the document current at its creation
  // store replaces the existing definition wherever it lives, while def would write into whatever
  // dictionary is current.
  ASSERT_EQ(feExecute("/planTitle (beta) store"), 0);
  vwSetCurDoc(a);
  EXPECT_EQ(valueOf("planTitle"), "alpha");
  ASSERT_EQ(feExecute("/planTitle (alpha 2) store"), 0);
  vwSetCurDoc(b);
  EXPECT_EQ(valueOf("planTitle"), "beta");
  vwSetCurDoc(a);
  EXPECT_EQ(valueOf("planTitle"), "alpha 2");
  // The document keeps its own copy: changing the string in place later
  // leaves the captured value alone.
  ASSERT_EQ(feExecute("planTitle 0 (A) putinterval"), 0);
  // Leaving the document captures the edited string, so returning gives "Alpha 2": putinterval at
  // index 0 replaced just the first letter of "alpha 2". The edit was picked up by this switch,
  // not by the earlier copy.
  vwSetCurDoc(b);
  vwSetCurDoc(a);
  EXPECT_EQ(valueOf("planTitle"), "Alpha 2");
}

TEST_F(DocDataTest, ANewDocumentTakesTheCurrentOnesSettings) {
  Doc* a = open();
  DocData* first = docDataOf(a);
  ASSERT_NE(first, nullptr);
  // With no document current there is nothing to inherit, so the first document shows the built-in
  // defaults.
  EXPECT_EQ(first->hitRadius, 12);
  EXPECT_EQ(first->selColor, 1);
  EXPECT_EQ(first->toolTypes, std::vector<uint8_t>(kDocToolTypesDefault, kDocToolTypeDefault));
  EXPECT_EQ(0, std::memcmp(first->lights, vcGetDefLights(0), kDocLightBytes));
  // The document's tag sits in both the lowest and the highest byte. A tag of 3 would give docId
  // 0x03000003, while objTag starts as 0x03000000 with its lower bytes free for counting.
  EXPECT_EQ(first->docId, uint32_t{a->tag} | uint32_t{a->tag} << 24);
  EXPECT_EQ(first->objTag, uint32_t{a->tag} << 24);
  first->workLayer = 5;
  first->selColor = 7;
  first->hitRadius = 20;
  first->penWeights[3] = 0.35;
  // The tool functions take no document: they work on the current one, which is still a at this
  // point.
  docSetToolType(kDocFirstTool + 3, 9);
  docSetToolTypeCount(10);
  Doc* b = open();
  DocData* second = docDataOf(b);
  EXPECT_EQ(docDataCur(), second);
  EXPECT_EQ(second->workLayer, 5);
  EXPECT_EQ(second->selColor, 7);
  EXPECT_EQ(second->hitRadius, 20);
  EXPECT_EQ(second->penWeights[3], 0.35);
  // The array length of 10 carries over from the first document, but its contents do not: the 9
  // set for the fourth tool is back to the default here.
  EXPECT_EQ(second->toolTypes, std::vector<uint8_t>(10, kDocToolTypeDefault));  // tool types start afresh
  // Tool numbers outside the document's array change and answer nothing.
  int32_t got = -7;
  // With ten entries the valid tools run from kDocFirstTool to kDocFirstTool + 9, so these two
  // calls are one step past either end. The marker -7 surviving shows that the getter leaves its
  // output untouched.
  docGetToolType(kDocFirstTool + 10, &got);
  docGetToolType(kDocFirstTool - 1, &got);
  EXPECT_EQ(got, -7);
  docSetToolType(kDocFirstTool + 10, 1);
  docGetToolType(kDocFirstTool + 9, &got);
  EXPECT_EQ(got, kDocToolTypeDefault);
  vwSetCurDoc(a);
  docGetToolType(kDocFirstTool + 3, &got);
  EXPECT_EQ(got, 9);
}

TEST_F(DocDataTest, TheDefaultLightBlockIsLittleEndianDoubles) {
  const uint8_t* b = vcGetDefLights(0);
  // The bytes of 1.0, whose bit pattern is 0x3FF0000000000000, lowest byte first. Comparing bytes
  // instead of a double keeps the check independent of the machine's own byte order.
  const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // light 0 used
  EXPECT_EQ(0, std::memcmp(b + 8, one, 8));
  const uint8_t* v = vcGetDefaults(0);
  EXPECT_EQ(std::vector<uint8_t>(v, v + 4), (std::vector<uint8_t>{1, 2, 2, 1}));
}

TEST_F(DocDataTest, TheVariableSectionRoundTripsValuesAndGlobalsOnlyWithCopies) {
  saveVar("docText", kVarSaveDocument);
  saveVar("docMix", kVarSaveDocument);
  saveVar("userWide", kVarSaveGlobal);
  Doc* a = open();
  // docMix holds an integer, a real, a name, a string, a boolean and a dictionary, so the round
  // trip has to cope with nested and mixed values. "dup /k 3 put" fills the dictionary and leaves
  // it as element 5.
  ASSERT_EQ(feExecute("/docText (kept) def /docMix [1 2.5 /n (s) true 2 dict dup /k 3 put] def /userWide 42 def"), 0);
  DocData* dd = docDataOf(a);
  dd->penWeights[7] = 1.25;
  dd->viewControls[9] = 3;
  const std::string plain = path("plain.kx6"), copy = path("copy.kx6");
  ASSERT_EQ(stream(plain, kIoWrite), 0);
  ASSERT_EQ(stream(copy, kIoWrite | kIoSaveCopy), 0);
  // Searches the raw bytes, so it shows whether a name was written at all, whatever the reader
  // would make of it. The file must be opened in binary mode and read whole, because it can
  // contain NULs.
  auto holds = [](const std::string& file, const char* text) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return bytes.find(text) != std::string::npos;
  };
  EXPECT_FALSE(holds(plain, "userWide"));
  EXPECT_TRUE(holds(copy, "userWide"));
  EXPECT_TRUE(holds(plain, "docText"));

  // Every value is overwritten before reading, so whatever matches afterwards must have come from
  // the file.
  ASSERT_EQ(feExecute("/docText (changed) store /docMix 0 store /userWide 0 store"), 0);
  dd->penWeights[7] = 0;
  dd->viewControls[9] = 0;
  ASSERT_EQ(stream(plain, kIoRead), 0);
  EXPECT_EQ(valueOf("docText"), "kept");
  // The plain file has no record for the global variable, so reading it leaves the 0 stored above.
  // The 42 comes back further down, from the file written and read with kIoSaveCopy.
  EXPECT_EQ(valueOf("userWide"), "0");
  EXPECT_EQ(dd->penWeights[7], 1.25);
  EXPECT_EQ(dd->viewControls[9], 3);
  // The interpreter does the comparing: the three tests are joined with and, leaving a single
  // boolean to pop.
  ASSERT_EQ(feExecute("docMix 5 get /k get 3 eq docMix 3 get (s) eq and docMix length 6 eq and"), 0);
  FeObj ok;
  fePop(feOperandStack, &ok);
  EXPECT_TRUE(feValBool(&ok));
  ASSERT_EQ(stream(copy, kIoRead | kIoSaveCopy), 0);
  EXPECT_EQ(valueOf("userWide"), "42");
}

TEST_F(DocDataTest, LongerAndUnknownRecordsAreSkippedByTheirLength) {
  Doc* a = open();
  DocData* dd = docDataOf(a);
  const std::string file = path("hand.kx6");
  ASSERT_EQ(handMade(file,
                     [](IOStream* s, int32_t op) -> int32_t {
                       if (op != kIoSegWrite) return 0;
                       beginVar(s, "$PENWEIGHTS");
                       // Ten weights are announced and written. The reader takes the first
                       // kDocPenWeights of them, 0.5, 1.5 and so on, and skips the rest by the
                       // record's length, logging that it had to adjust.
                       int32_t n = 10;
                       ioFormat(s, "i", &n);
                       for (int32_t i = 0; i < n; ++i) {
                         double w = 0.5 + i;
                         ioFormat(s, "d", &w);
                       }
                       ioRecordEnd(s, 1);
                       // An unknown built-in name with a value, then an unknown variable without
                       // one. Both must be passed over with a log line and without an error.
                       beginVar(s, "$NOSUCH");
                       ioFormat(s, "i", &n);
                       ioRecordEnd(s, 1);
                       beginVar(s, "noSuchEither");
                       ioRecordEnd(s, 1);
                       // A known record placed after the skipped ones: 7 and 8 arrive correctly
                       // only if the reader resumed exactly at this record's start.
                       beginVar(s, "$VISUALCON");
                       n = 2;
                       uint8_t b[2] = {7, 8};
                       ioFormat(s, "i 2b", &n, b);
                       ioRecordEnd(s, 1);
                       endSection(s);
                       return 0;
                     }),
            0);
  ASSERT_EQ(stream(file, kIoRead), 0);
  for (int32_t i = 0; i < kDocPenWeights; ++i) EXPECT_EQ(dd->penWeights[i], 0.5 + i);
  EXPECT_EQ(dd->viewControls[0], 7);
  EXPECT_EQ(dd->viewControls[1], 8);
  EXPECT_NE(logged.find("[ERR docVarIO] $PENWEIGHTS: io: adjust"), std::string::npos) << logged;
  EXPECT_NE(logged.find("var '$NOSUCH': cannot find\n"), std::string::npos);
  EXPECT_NE(logged.find("var 'noSuchEither': cannot find\n"), std::string::npos);
}

// The block handMade writes as "$DEFAULTLIGHT".
uint8_t lightsWritten[kDocLightBytes];

// The record holds a count and the bytes, with nothing to say which order they are in, so the
// reader has to work that out from the block itself and store it in the document's usual order.
TEST_F(DocDataTest, ALightBlockReadsAsStoredInEitherByteOrder) {
  struct Case {
    const char* name;
    bool lightZeroOff;
    bool swapped;
  };
  const Case cases[] = {{"the default lights in the other byte order", false, true},
                        {"light 0 switched off, mode 1", true, false}};
  Doc* a = open();
  DocData* dd = docDataOf(a);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t expected[kDocLightBytes];
    std::memcpy(expected, vcGetDefLights(0), kDocLightBytes);
    if (c.lightZeroOff) {
      // Value 0 is the mode and value 1 says whether light 0 is used. Switching the light off
      // removes the 1.0 that the default block has there, so recognising the byte order must not
      // depend on that light being on.
      vcSetLightValue(expected, 0, 1);
      vcSetLightValue(expected, 1, 0);
    }
    // The segment body captures nothing, so the block reaches it through this namespace-scope
    // array, which must be filled before handMade runs.
    std::memcpy(lightsWritten, expected, kDocLightBytes);
    // Each group of eight bytes is reversed by itself: 1.0 changes from 00 00 00 00 00 00 F0 3F to
    // 3F F0 00 00 00 00 00 00, while the order of the values stays the same.
    if (c.swapped)
      for (int32_t at = 0; at < kDocLightBytes; at += 8) std::reverse(lightsWritten + at, lightsWritten + at + 8);
    const std::string file = path("lights.kx6");
    ASSERT_EQ(handMade(file,
                       [](IOStream* s, int32_t op) -> int32_t {
                         if (op != kIoSegWrite) return 0;
                         beginVar(s, "$DEFAULTLIGHT");
                         int32_t n = kDocLightBytes;
                         // The 368 in the format has to agree with kDocLightBytes, which is the
                         // count announced just before the bytes.
                         ioFormat(s, "i 368b", &n, lightsWritten);
                         ioRecordEnd(s, 1);
                         endSection(s);
                         return 0;
                       }),
              0);
    // A new document already holds the default lights, which is what the first case expects, so
    // without clearing them the comparison would pass even if nothing was read.
    std::memset(dd->lights, 0, kDocLightBytes);
    ASSERT_EQ(stream(file, kIoRead), 0);
    EXPECT_EQ(0, std::memcmp(dd->lights, expected, kDocLightBytes));
    EXPECT_EQ(vcLightValue(dd->lights, 0), c.lightZeroOff ? 1.0 : 0.0);
  }
}

TEST_F(DocDataTest, ARecordOfAnotherTypeAbortsAndNoDocumentIsRefused) {
  open();
  const std::string file = path("typed.kx6");
  ASSERT_EQ(handMade(file,
                     [](IOStream* s, int32_t op) -> int32_t {
                       if (op != kIoSegWrite) return 0;
                       // The other hand-written records use type 0. A known name with type 1 is
                       // not skipped like an unknown name but ends the read with errBadData.
                       beginVar(s, "$PENWEIGHTS", 1);
                       ioRecordEnd(s, 1);
                       endSection(s);
                       return 0;
                     }),
            0);
  EXPECT_EQ(stream(file, kIoRead), errBadData);
  vwSetCurDoc(nullptr);
  // This stream was never opened, so docVarIO has to notice the missing document before it writes
  // anything.
  IOStream s;
  EXPECT_EQ(docVarIO(&s, kIoSegWrite), errNoDoc);
}

}  // namespace

namespace {

TEST_F(DocDataTest, TheVarsaveBlockRoundTripsAndIsCheckedAgainstItsSize) {
  saveVar("first", kVarSaveDocument);
  saveVar("userWide", kVarSaveGlobal);
  const std::vector<uint8_t> block = docVarSaveBlock();
  // The layout is a 16-bit count with the low byte first, the name lengths, the flags, the names
  // run together, and a closing NUL. Here that is 2 names of 5 and 8 characters with flags 0 for
  // the document and 1 for the global one.
  const std::vector<uint8_t> want = {2, 0, 5, 8, 0, 1, 'f', 'i', 'r', 's', 't', 'u', 's', 'e', 'r', 'W', 'i', 'd', 'e', 0};
  EXPECT_EQ(block, want);
  ASSERT_TRUE(docReadVarSaveBlock(block));
  EXPECT_EQ(docVarSaveBlock(), want);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // The count is checked against the bytes present. {3, 0, 1, 1} needs three lengths and three
    // flags but has two bytes left; {1, 0, 9, 0, 'a', 'b'} promises nine characters and has two;
    // {0, 1} is a count of 256. A missing final NUL is accepted.
    int32_t entries;  // -1: refused
  } cases[] = {
      {"empty list", {0, 0, 0}, 0},
      {"no count", {1}, -1},
      {"lengths cut off", {3, 0, 1, 1}, -1},
      {"names beyond the block", {1, 0, 9, 0, 'a', 'b'}, -1},
      {"count above 255", {0, 1}, -1},
      {"huge count", {0xFF, 0xFF, 1, 2}, -1},
      {"names without the NUL", {1, 0, 2, 1, 'a', 'b'}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(docReadVarSaveBlock(c.bytes), c.entries >= 0) << c.what;
    EXPECT_EQ(docVarSaveCount(), std::max(c.entries, 0)) << c.what;
  }
}

TEST_F(DocDataTest, UnitSettingsTravelWithTheDocument) {
  // These connections tie the unit module to documents and files: a metric change is recorded in
  // the current document, and the file writer asks unitGetMetric for the units code. They are made
  // before unitInit and before the first document opens.
  unitsSeams.prefVarsDefine = docDefineUnitVars;
  unitsSeams.docSetMetric = docSetMetric;
  ioSeams.unitsCode = unitGetMetric;
  unitInit();
  Doc* a = open();
  // An ASSERT inside a lambda leaves just the lambda, so the test carries on after a failed set.
  // The getter below returns a value, which ASSERT does not allow, and so uses EXPECT.
  auto set = [](const char* name, double number, const char* text = "") {
    UnitPrefValue v;
    v.number = number;
    v.text = text;
    ASSERT_EQ(unitPrefApply(name, v), 0) << name;
  };
  auto get = [](const char* name) {
    UnitPrefValue v;
    EXPECT_EQ(unitPrefGet(name, &v), 0) << name;
    return v;
  };
  set("$UNITS", 0, "mm");
  set("$UPREC", 0.25);
  set("$UABRV", 1);
  ASSERT_EQ(unitSetMM(1), 1);
  EXPECT_EQ(docDataOf(a)->units, 1);
  const std::string file = path("units.kx6");
  ASSERT_EQ(stream(file, kIoWrite), 0);
  {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> head(64);
    in.read(reinterpret_cast<char*>(head.data()), 64);
    EXPECT_EQ(head[3] & 0xF, 1);  // the magic carries the millimetre system
  }
  set("$UNITS", 0, "\"");
  set("$UPREC", 0.5);
  set("$UABRV", 0);
  // By now the units, precision, abbreviation and metric settings all differ from those in the
  // file, so the checks after the read cannot pass on leftover values.
  unitSetMM(0);
  ASSERT_EQ(stream(file, kIoRead), 0);
  EXPECT_EQ(get("$UNITS").text, "mm");
  EXPECT_EQ(get("$UPREC").number, 0.25);
  EXPECT_EQ(get("$UABRV").number, 1);
  EXPECT_EQ(unitGetMetric(), 1);
  EXPECT_EQ(docDataOf(a)->units, 1);
  // A second document has settings of its own.
  Doc* b = open();
  set("$UPREC", 0.125);
  vwSetCurDoc(a);
  EXPECT_EQ(get("$UPREC").number, 0.25);
  vwSetCurDoc(b);
  EXPECT_EQ(get("$UPREC").number, 0.125);
  // TearDown does not know about the unit module, so it is closed here, after the documents that
  // hold its settings. docClose runs again in TearDown and must accept that.
  docClose();
  unitClose();
  unitsSeamsReset();
}

}  // namespace

namespace {

// Returns the interpreter's error code instead of checking it, so scripts that should fail can be
// tested too. Results stay on the stack for the caller, and the clearing first means they all stem
// from this script.
int run(const char* script) {
  feStackClear(feOperandStack);
  return feExecute(script);
}

TEST_F(DocDataTest, ToolTypesAndTheDocumentAttributeObjectFromScripts) {
  docdictInit();
  docdictSeams.params = docParamsOf;
  EXPECT_NE(run("aDocAttr"), 0);  // no current document
  Doc* a = open();
  // Four answers remain on the stack: 7 for tool 21, 2 for tools 20 and 67, which were not set,
  // and the length of the array. Neither assignment spills into a neighbouring tool.
  ASSERT_EQ(run("21 7 aSetToolType 68 7 aSetToolType 21 aGetToolType 20 aGetToolType 67 aGetToolType "
                "aGetIconArrayLength"),
            0);
  std::vector<int32_t> got;
  while (feStackDepth(feOperandStack)) {
    FeObj v;
    fePop(feOperandStack, &v);
    // Popping yields the last answer first, so inserting at the front restores the order in which
    // the script pushed them.
    got.insert(got.begin(), v.i);
  }
  EXPECT_EQ(got, (std::vector<int32_t>{7, 2, 2, kDocToolTypesDefault}));
  ASSERT_EQ(run("/attrs aDocAttr def attrs /sheetTitle (Plan) put attrs /sheetTitle get"), 0);
  EXPECT_EQ(valueOf("sheetTitle"), "?");  // the attribute is the document's, not a variable
  const char* value = nullptr;
  int32_t valueLength = 0, found = 0;
  // The script's put is visible in the document's own attribute list, so the object is a view onto
  // that list and not a copy. The 10 is the length of "sheetTitle".
  ASSERT_EQ(attrListGet(docDataOf(a)->params, "sheetTitle", 10, &value, &valueLength, &found), 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(std::string(value, static_cast<size_t>(valueLength)), "Plan");
  // The object outlives its document and then answers undefined.
  vwDocRemove(a);
  // The object finds its attributes through docParamsOf at the time of use, so once the document
  // is gone the lookup fails as an ordinary script error and no freed list is touched.
  EXPECT_EQ(run("attrs /sheetTitle get"), FE_UNDEFINED);
  docdictSeamsReset();
}

}  // namespace

namespace {

TEST_F(DocDataTest, FormFieldTriplesAreChecked) {
  formsInit();
  open();
  struct Case {
    const char* script;
    int want;
  } cases[] = {
      {"5 aSetNewFormsData", FE_TYPECHECK},
      {"[(name) (text)] aSetNewFormsData", FE_LENGTHCHECK},
      {"[(name) (text) (7)] aSetNewFormsData", FE_TYPECHECK},
      {"[/name (text) 7] aSetNewFormsData", FE_TYPECHECK},
      {"[(name) (text) 7 (b) 1 2] aSetNewFormsData", FE_TYPECHECK},
      {"[(name) (text) 7] aSetNewFormsData", 0},
      {"[] aSetNewFormsData", 0},
  };
  // The argument is a flat array of triples: name string, text string, integer id. Two elements
  // fail on length; a six-element array passes that check but fails on type, because its second
  // triple has the integer 1 where the text belongs.
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.want) << c.script;
  ASSERT_EQ(run("aGetNewFormsData length"), 0);
  EXPECT_EQ(feStackPeek(feOperandStack, 0)->i, 0);
}

}  // namespace

namespace {

// The style and pen modules as the program connects them: each document
// keeps its own character style and pen weights, and switching documents
// switches the program's.
class ConnectedOwners : public DocDataTest {
 protected:
  // The base SetUp has to run first, since it creates the class registry and interpreter. The
  // owners are connected before any document is opened, so that every document gets a style and
  // pen weights.
  void SetUp() override {
    DocDataTest::SetUp();
    styleInit();
    penReset();
    docDataConnectOwners();
    ioSeams.styleRelease = styleIOClose;
  }
  // The base TearDown closes the documents, which own styles, so it must run before the style
  // module is closed.
  void TearDown() override {
    DocDataTest::TearDown();
    styleClose();
    penReset();
    penViewSeamsReset();
    objSeamsReset();
  }
  static Style* charStyleOf(const Doc* d) { return static_cast<Style*>(docDataOf(d)->charStyle); }
  static std::vector<double> pens() {
    std::vector<double> w;
    for (int32_t i = 0; i < kPenCount; ++i) w.push_back(PenWidth(i));
    return w;
  }
  // Returns a copy of the document's own record, whereas pens() reads the program's widths. The
  // two can be compared only while kDocPenWeights equals kPenCount.
  static std::vector<double> weightsOf(const Doc* d) {
    const double* w = docDataOf(d)->penWeights;
    return {w, w + kDocPenWeights};
  }
};

TEST_F(ConnectedOwners, StylesAndPenWeightsFollowTheCurrentDocument) {
  const std::vector<double> defaults = pens();
  Doc* a = open();
  EXPECT_EQ(weightsOf(a), defaults);  // the first document takes the program's widths
  Style* sa = charStyleOf(a);
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(styleDefChar(), sa);
  // The seam hands out the address of the document's array, not a copy, so writing through it
  // changes the document directly. It must be asked again after every switch.
  EXPECT_EQ(penViewSeams.curDocPenWeights(), docDataOf(a)->penWeights);
  sa->chr.size = 14;

  Doc* b = open();
  Style* sb = charStyleOf(b);
  ASSERT_NE(sb, nullptr);
  EXPECT_NE(sb, sa);  // a copy of its own
  EXPECT_EQ(sb->chr.size, 14);
  EXPECT_EQ(styleDefChar(), sb);
  sb->chr.size = 9;
  // New widths as "aDefPenSizes" gives them: the pens and the current
  // document's record.
  std::vector<double> wide = defaults;
  wide[3] = 0.5;
  // This changes the program's pens alone; the copy on the next line puts the same widths into b's
  // record. Both are needed, because switching documents reloads the pens from the record.
  penWidthsSwap(kPenCount, wide.data(), nullptr);
  std::copy(wide.begin(), wide.end(), penViewSeams.curDocPenWeights());
  EXPECT_EQ(weightsOf(a), defaults);

  vwSetCurDoc(a);
  EXPECT_EQ(styleDefChar(), sa);
  EXPECT_EQ(styleDefChar()->chr.size, 14);
  EXPECT_EQ(pens(), defaults);
  EXPECT_EQ(penViewSeams.curDocPenWeights(), docDataOf(a)->penWeights);
  vwSetCurDoc(b);
  EXPECT_EQ(styleDefChar(), sb);
  EXPECT_EQ(pens(), wide);
  const double narrow[2] = {0.001, 0.002};
  // Only the first two weights are replaced; index 3 keeps the 0.5 set earlier.
  vwDocSetPenWeights(2, narrow);
  EXPECT_EQ(weightsOf(b)[1], 0.002);
  EXPECT_EQ(weightsOf(b)[3], 0.5);

  // Closing the current one leaves no style behind it; ASan sees the rest.
  vwDocRemove(b);
  // Removing the current document does not promote another one: a becomes current again only
  // through the explicit call below.
  EXPECT_EQ(docDataCur(), nullptr);
  EXPECT_EQ(styleDefChar(), nullptr);
  EXPECT_EQ(penViewSeams.curDocPenWeights(), nullptr);
  vwSetCurDoc(a);
  EXPECT_EQ(styleDefChar(), sa);
  EXPECT_EQ(pens(), defaults);
}

TEST_F(ConnectedOwners, TheCharacterStyleTravelsInItsBracket) {
  Doc* a = open();
  charStyleOf(a)->chr.size = 21;
  const std::string file = path("style.kx6");
  ASSERT_EQ(stream(file, kIoWrite), 0);
  // The pointer is fetched again after writing, and again after reading, because either can
  // replace the document's style object. One kept from before could be stale.
  Style* written = charStyleOf(a);
  EXPECT_EQ(written->chr.size, 21);  // a fresh copy went out and stays the document's
  EXPECT_EQ(styleDefChar(), written);
  written->chr.size = 5;
  ASSERT_EQ(stream(file, kIoRead), 0);
  Style* read = charStyleOf(a);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->chr.size, 21);
  EXPECT_EQ(styleDefChar(), read);
  EXPECT_EQ(logged.find("unbalanced"), std::string::npos) << logged;
  // Reading again finds the same style in the table.
  ASSERT_EQ(stream(file, kIoRead), 0);
  EXPECT_EQ(charStyleOf(a), read);
}

TEST_F(ConnectedOwners, TheObjectModelSeesTheCurrentRecord) {
  EXPECT_EQ(objSeams.defaultObject(), nullptr);
  EXPECT_EQ(objSeams.selectionBytes(0, 0), nullptr);
  Doc* a = open();
  Doc* b = open();
  uint8_t tag = 0;
  uint32_t* counter = nullptr;
  ASSERT_TRUE(objSeams.docIds(a, &tag, &counter));
  EXPECT_EQ(tag, a->tag);
  // The counter points into the record of the document passed in, although b is the current one
  // here. A null document is refused.
  EXPECT_EQ(counter, &docDataOf(a)->objTag);
  EXPECT_FALSE(objSeams.docIds(nullptr, &tag, &counter));
  EXPECT_EQ(objSeams.defaultObject(), docDataOf(b)->defaultObj);
  *objSeams.selectionBytes(0, 0) = 3;
  *objSeams.selectionBytes(0, 2) = 4;
  // Index 0 is the selection colour and index 2 the pattern, as the checks below show; index 3 is
  // past the end and gives null. The bytes belong to b's record and so survive the switch to a and
  // back.
  EXPECT_EQ(objSeams.selectionBytes(0, 3), nullptr);
  vwSetCurDoc(a);
  EXPECT_EQ(objSeams.defaultObject(), docDataOf(a)->defaultObj);
  vwSetCurDoc(b);
  EXPECT_EQ(docDataOf(b)->selColor, 3);
  EXPECT_EQ(docDataOf(b)->selPattern, 4);
}

// Envelopes need the pen weights while a palette or dialog holds the
// activation: the current document's record answers even when left.
TEST_F(ConnectedOwners, PenWeightsComeFromTheCurrentDocumentWhenItsWindowIsInactive) {
  double w[kDocPenWeights] = {};
  Doc* a = open();
  docDataOf(a)->penWeights[2] = 0.75;
  ASSERT_TRUE(objSeams.penWeights(w));
  EXPECT_EQ(w[2], 0.75);
  // Deactivating the window leaves the current document unchanged. w[2] is then cleared so that
  // the second 0.75 must be a fresh answer.
  eventBroadcast(kEvDocDeactivate, a);
  w[2] = 0;
  ASSERT_TRUE(objSeams.penWeights(w));
  EXPECT_EQ(w[2], 0.75);
  vwSetCurDoc(nullptr);
  EXPECT_FALSE(objSeams.penWeights(w));
}

// Records freed without being closed (a preferences file that failed to
// read, a record a script made and dropped) take their settings with them.
TEST_F(DocDataTest, RecordsFreedUnclosedLetGoOfTheirSettings) {
  static int reads = 0;
  reads = 0;
  // The first read fails and the second succeeds, so the count of 2 shows that the default
  // document was tried again after the failure.
  docFileSeams.read = [](Doc*, const char*, int32_t) { return ++reads == 1 ? static_cast<int>(errBadData) : 0; };
  Doc* prefs = vwGetDefaultDoc();
  EXPECT_EQ(reads, 2);
  ASSERT_NE(docDataOf(prefs), nullptr);
  Doc* loose = vwDocNew();
  // The id is copied out now because the record is gone after objmFree. That message goes straight
  // to the class, bypassing the usual closing, so freeing alone must drop the settings that
  // docParamsOf finds by id.
  const uint32_t id = docDataOf(loose)->docId;
  ASSERT_NE(docParamsOf(id), nullptr);
  objMeth(vwDocClass(), objmFree, loose, 0, 0, 0);
  EXPECT_EQ(docParamsOf(id), nullptr);
}

TEST_F(DocDataTest, TheDefaultObjectIsInheritedAndOwnedPerDocument) {
  EXPECT_EQ(docDefaultObj(), nullptr);
  Doc* a = open();
  GObj* oa = docDefaultObj();
  ASSERT_NE(oa, nullptr);
  EXPECT_EQ(oa->head.ref, kRefPermanent);
  // The upper three bits of the style byte hold a value of their own, 2 by default. The 5 << 5 | 3
  // set next is 163, which the second document must inherit as a whole byte.
  EXPECT_EQ(oa->style >> 5, 2);
  oa->style = static_cast<uint8_t>(5 << 5 | 3);
  docSetWorkLayer(4);
  Doc* b = open();
  GObj* ob = docDefaultObj();
  ASSERT_NE(ob, oa);
  EXPECT_EQ(ob->style, oa->style);
  EXPECT_EQ(docDataOf(b)->workLayer, 4);
  // Changing the second document's object must not reach the first one's, so a still shows 163
  // after the switch back.
  ob->style = 0;
  vwSetCurDoc(a);
  EXPECT_EQ(docDefaultObj()->style, 5 << 5 | 3);
}

// Colour tables: each document gets its own; a copied document's holds the
// source's entries. Settings records can be taken out and put back.
TEST_F(DocDataTest, ColourTablesAreCopiedAndSettingsSwapped) {
  static std::vector<std::pair<int*, const int*>> copies;
  static int made = 0;
  copies.clear();
  made = 0;
  // Each table is a numbered heap integer, which gives every document a distinct address to
  // compare. The statics are needed because these lambdas capture nothing.
  docDataOwners.colorTableNew = [] { return static_cast<void*>(new int(++made)); };
  docDataOwners.colorTableFree = [](void* t) { delete static_cast<int*>(t); };
  docDataOwners.colorTableCopy = [](void* to, const void* from) {
    copies.emplace_back(static_cast<int*>(to), static_cast<const int*>(from));
  };
  Doc* a = open();
  Doc* copy = vwDocCopy(a);
  // Just one copy is made: opening the first document had no source to copy from, while vwDocCopy
  // fills the new table from a's.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].first, docDataOf(copy)->colorTable);
  EXPECT_EQ(copies[0].second, docDataOf(a)->colorTable);
  EXPECT_NE(docDataOf(copy)->colorTable, docDataOf(a)->colorTable);

  DocData* out = nullptr;
  DocData* mine = docDataOf(a);
  // A null second argument only reports the current settings record; a non-null one is installed
  // and the previous record handed back.
  vwDocDx(a, nullptr, &out);
  EXPECT_EQ(out, mine);
  DocData* other = docDataOf(copy);
  vwDocDx(a, &other, &out);
  EXPECT_EQ(out, mine);
  EXPECT_EQ(docDataOf(a), other);
  // a's own record has to go back before the copy is removed. Until then both documents refer to
  // the same record, and removing the copy would leave a with freed settings.
  vwDocDx(a, &mine, nullptr);
  EXPECT_EQ(docDataOf(a), mine);
  vwDocRemove(copy);
}

int runOk(const char* script) {
  feStackClear(feOperandStack);
  return feExecute(script);
}

// A script may keep a document's "units" object after the document is
// closed: the object stays valid (and no longer the current settings) until
// the script lets go of it.
TEST_F(DocDataTest, TheUnitsObjectOutlivesItsDocument) {
  unitsSeams.prefVarsDefine = docDefineUnitVars;
  unitsSeams.docSetMetric = docSetMetric;
  docSliceOwners.units = docUnitsSlice;
  unitInit();
  vwBuiltinsInit();
  open();
  ASSERT_EQ(runOk("/u aCurDoc /units get def u /precision 0.25 put"), 0);
  EXPECT_EQ(unitCurrent()->precision, 0.25);
  Doc* b = open();
  ASSERT_EQ(runOk("/v aCurDoc /units get def"), 0);
  vwDocRemove(vwGetDocList()->next);  // the first document, not current
  vwDocRemove(b);
  EXPECT_NE(unitCurrent()->precision, 0.25);
  ASSERT_EQ(runOk("u /precision get"), 0);
  EXPECT_EQ(feStackPeek(feOperandStack, 0)->r, 0.25);
  // u and v keep separate settings: v's 0.125 does not disturb u's 0.5, and neither reaches the
  // current settings now that both documents are closed.
  ASSERT_EQ(runOk("u /precision 0.5 put v /precision 0.125 put u /precision get"), 0);
  EXPECT_EQ(feStackPeek(feOperandStack, 0)->r, 0.5);
  EXPECT_NE(unitCurrent()->precision, 0.5);
  // Letting go frees them (ASan reports a leak otherwise).
  ASSERT_EQ(runOk("/u null def /v null def"), 0);
  docClose();
  unitClose();
  unitsSeamsReset();
}

}  // namespace

namespace {

// Text objects of a test class "textEd" whose texts the forms seam reads.
struct TextProbe {
  // Has to stay the first member: the seams and class method receive a plain object pointer and
  // cast it to TextProbe.
  GObj g;
  std::string text;
  int changed = 0;
};
uint16_t textClass;

int32_t textMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  auto* t = static_cast<TextProbe*>(rec);
  switch (msg) {
    case objmChanged: ++t->changed; return 0;
    case objmDelete: {
      // The object leaves the model's sieve first and is freed only when nothing refers to it any
      // more; otherwise whoever holds the last reference frees it later.
      const int rc = sieveRemove(t->g.sieve, &t->g);
      if (t->g.head.ref == 0) objFree(t);
      return rc;
    }
    case objmFree:
      // The attribute list is a separate allocation and must go before the object that points to
      // it.
      attrListFree(&t->g.attrs);
      delete t;
      return 0;
    default: return OBJ_NOT_APPLICABLE;
  }
}

TEST_F(DocDataTest, FormFieldsAreNamedSortedAndFilledIn) {
  static int remembered = 0;
  remembered = 0;
  formsInit();
  textClass = objClassDefD("textEd", 0, textMethod);
  formsSeams.text = [](GObj* o, const char** text, int32_t* n) {
    auto* t = reinterpret_cast<TextProbe*>(o);
    *text = t->text.data();
    *n = static_cast<int32_t>(t->text.size());
    return true;
  };
  formsSeams.setText = [](GObj* o, const char* text, int32_t n) {
    reinterpret_cast<TextProbe*>(o)->text.assign(text, static_cast<size_t>(n));
  };
  // Layer 3 is the one named "Forms"; objects on any other layer are left out of the field list,
  // which is what item 5 checks.
  objSeams.layerIdToName = [](int32_t layer) { return layer == 3 ? "Forms" : "Plan"; };
  objSeams.undoRemember = [](GObj*) { ++remembered; };
  Doc* d = open();
  Model* m = nullptr;
  vwNewModel(&m);
  vwModelStore(m, d);
  vwSetCurView(vwNewSheet(d, m, HWND{})->draftView);
  // Setting up the model and sheet may have marked the document as changed, so the flag is cleared
  // to let the later check prove that filling in a field sets it.
  d->flags &= ~kDocDirty;

  const std::string longName(40, 'm');
  struct Item {
    uint8_t layer;
    const char* key;
    std::string value;
    const char* text;
  } items[] = {
      {3, ".FormsInfo", "zeta", "Z text"},         // 1: named outright
      {3, ".SFormInfo", "x(alpha)y(no)", "A"},     // 2: the first parenthesised part
      {3, nullptr, "", "@Beta"},                   // 3: the text names it
      {3, nullptr, "", "plain"},                   // 4: a label, not a field
      {5, ".FormsInfo", "other", "elsewhere"},     // 5: another layer
      {3, ".FormsInfo", longName, "long"},         // 6: the name is cut
  };
  std::vector<TextProbe*> made;
  for (const Item& it : items) {
    auto* t = new TextProbe{};
    t->g.head.cls = textClass;
    t->g.layer = it.layer;
    // Ids follow creation order starting at 1, so made[3] is the object with id 4. The expected
    // triples end in these ids.
    t->g.id = static_cast<uint32_t>(made.size() + 1);
    t->text = it.text;
    if (it.key)
      attrListPut(&t->g.attrs, it.key, static_cast<int32_t>(std::strlen(it.key)), it.value.data(),
                  static_cast<int32_t>(it.value.size()));
    double p[3] = {static_cast<double>(made.size()), 0, 0}, q[3] = {p[0] + 1, 1, 0};
    cboxMake(p, q, t->g.box);
    sieveInsert(m->sieve, &t->g);
    made.push_back(t);
  }
  // Flattens the array of name, text and id triples into strings, so that a whole result can be
  // compared at once.
  auto fields = [] {
    EXPECT_EQ(run("aGetNewFormsData"), 0);
    std::vector<std::string> out;
    const FeObj* a = feStackPeek(feOperandStack, 0);
    for (int32_t i = 0; i < feArrayLength(a); ++i) {
      const FeObj* e = feArrayAt(a, i);
      if (feIs(e, FeType::Int)) {
        out.push_back(std::to_string(e->i));
      } else {
        const uint8_t* t;
        int32_t n;
        feValString(e, &t, &n);
        out.emplace_back(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
      }
    }
    return out;
  };
  const std::string cut(31, 'm');
  // The names sort without regard to case: "alpha" comes before "Beta", and the 40-letter name,
  // cut to 31, before "zeta". The "@" that marks a field is dropped from the listed text as well
  // as from the name.
  EXPECT_EQ(fields(), (std::vector<std::string>{"alpha", "A", "2", "Beta", "Beta", "3", cut, "long", "6", "zeta",
                                                "Z text", "1"}));
  // Any text object of the model with the id takes the triple; a label so
  // filled in becomes a field.
  ASSERT_EQ(run("[(Plain) (filled) 4 (zeta) (Z2) 1 (none) (x) 99] aSetNewFormsData"), 0);
  EXPECT_EQ(made[3]->text, "filled");
  EXPECT_EQ(made[0]->text, "Z2");
  // Id 99 matches no object and is ignored without an error, so three triples lead to two undo
  // records. Each object is remembered for undo and told that it changed.
  EXPECT_EQ(remembered, 2);
  EXPECT_EQ(made[3]->changed, 1);
  EXPECT_TRUE(d->flags & kDocDirty);
  EXPECT_EQ(fields(), (std::vector<std::string>{"alpha", "A", "2", "Beta", "Beta", "3", cut, "long", "6", "Plain",
                                                "filled", "4", "zeta", "Z2", "1"}));
  // The document and its text objects are removed while the forms and object seams are still
  // connected; the resets come after.
  vwDocRemove(d);
  formsSeamsReset();
  objSeamsReset();
}

}  // namespace
