// Shaded-display settings and default lights from scripts: the built-ins'
// order and signatures, what they read and write of the current document
// and of the program's blocks, and what new documents take.
#include "view/vc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "model/event.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/vwobj.h"

namespace {

// Turns one script value into text for comparison. Reals go through %g, six significant digits, so
// rounding in the last bits of 0.4 does not show, and a real 1 prints as "1" just like an integer.
// Arrays recurse and come out as "[1 2 3]". A value of another type gives "?", which fails the
// comparison instead of stopping the test.
std::string show(const FeObj* v) {
  if (feIs(v, FeType::Int)) return std::to_string(v->i);
  if (feIs(v, FeType::Real)) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v->r);
    return text;
  }
  if (feIs(v, FeType::Array)) {
    std::string out = "[";
    for (int32_t i = 0; i < feArrayLength(v); ++i) out += (i ? " " : "") + show(feArrayAt(v, i));
    return out + "]";
  }
  return "?";
}

// Starts the interpreter and the view modules with no document current, so a test sees the
// program's own blocks until it calls open().
class Vc : public ::testing::Test {
 protected:
  void SetUp() override {
    logSeams.consoleWrite = [](const char*, int32_t) { return true; };
    // A fatal failure here skips the rest of the setup and the test body, but gtest still runs
    // TearDown.
    ASSERT_EQ(feInitFresh(), 0);
    vertexTableInit();
    sieveInit();
    vwViewObjClassesInit();
    vwDocClassInit();
    docInit();
    // Has to be read directly before vcInit: an operator registered in between would turn up at
    // the head of the list the first test compares.
    firstOp = feOps.count;
    vcInit();
  }
  // Documents close first, while the interpreter and the class registry still stand; those two go
  // near the end, once the modules built on them are closed.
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
  }

  // A document copies the program's blocks when it is made, so a test that wants other starting
  // values changes those blocks before calling this.
  static Doc* open() {
    Doc* d = vwDocNew();
    vwDocLink(d);
    vwSetCurDoc(d);
    return d;
  }

  // The stack the script leaves, bottom first; "error N" when it fails.
  static std::string run(const std::string& script) {
    // The code is kept and the stack drained even when the script fails, so nothing is left over
    // for the next script.
    const int rc = feExecute(script.c_str());
    std::vector<std::string> values;
    while (feStackDepth(feOperandStack) > 0) {
      FeObj v;
      fePop(feOperandStack, &v);
      // Popping goes from the top down, so each value is put in front: a stack of 1 2 gives up 2
      // first, then 1 goes before it, and the text reads "1 2".
      values.insert(values.begin(), show(&v));
      feFree(&v);
    }
    // An empty result therefore means both success and an empty stack, which is what the tests of
    // setters expect.
    std::string out = rc ? "error " + std::to_string(rc) : "";
    for (const std::string& v : values) out += (out.empty() ? "" : " ") + v;
    return out;
  }

  // Index of the first operator that vcInit adds.
  uint32_t firstOp = 0;
};

TEST_F(Vc, RegistersTheFortyBuiltInsInOrder) {
  std::vector<std::string> names;
  for (uint32_t k = firstOp; k < feOps.count; ++k) {
    const char* text;
    int32_t n;
    feNameText(feOps.entries[k].name, &text, &n);
    names.push_back(std::string(text, static_cast<size_t>(n)) + " " + feOps.entries[k].signature);
  }
  // The texts must match exactly, down to small differences between the two families:
  // aDefLightIntensityGet ends in #D, its HC form in #R.
  const std::vector<std::string> want = {
      "aVcShadeModeSet !i", "aVcHiddenModeSet !i", "aVcHiddenFontSet !i", "aVcDefLightSet !i",
      "aVcBgColorSet !iii", "aVcHiSpeedSet !i", "aVcWidthSet !i", "aVcTextureIdSet !i",
      "aVcShadeModeGet !#i", "aVcHiddenModeGet !#i", "aVcHiddenFontGet !#i", "aVcDefLightGet !#i",
      "aVcBgColorGet !#iii", "aVcHiSpeedGet !#i", "aVcWidthGet !#i", "aVcTextureIdGet !#i",
      "aDefLightModeSet !I<1>I", "aDefLightUseSet !I<1>II", "aDefLightTypeSet !I<1>II",
      "aDefLightIntensitySet !I<1>IR", "aDefLightSrcPosSet !I<1>IA{3D}", "aDefLightDstPosSet !I<1>IA{3D}",
      "aDefLightModeGet !I<1>#I", "aDefLightUseGet !I<1>I#I", "aDefLightTypeGet !I<1>I#I",
      "aDefLightIntensityGet !I<1>I#D", "aDefLightSrcPosGet !I<1>I#A{3D}", "aDefLightDstPosGet !I<1>I#A{3D}",
      "aDefLightModeSetHC !I<0>I", "aDefLightUseSetHC !I<0>II", "aDefLightTypeSetHC !I<0>II",
      "aDefLightIntensitySetHC !I<0>IR", "aDefLightSrcPosSetHC !I<0>IA{3D}", "aDefLightDstPosSetHC !I<0>IA{3D}",
      "aDefLightModeGetHC !I<0>#I", "aDefLightUseGetHC !I<0>I#I", "aDefLightTypeGetHC !I<0>I#I",
      "aDefLightIntensityGetHC !I<0>I#R", "aDefLightSrcPosGetHC !I<0>I#A{3D}", "aDefLightDstPosGetHC !I<0>I#A{3D}",
  };
  EXPECT_EQ(names, want);
}

TEST_F(Vc, BuiltInsOverANewDocument) {
  struct Case {
    const char* script;
    const char* stack;
  };
  // The rows share one document and run in order, so a default has to be read before a later row
  // sets it. For the low byte: 300 is 0x12C, whose low byte 0x2C is 44, and the low byte of -1 is
  // 255.
  const Case cases[] = {
      {"aVcShadeModeGet aVcHiddenModeGet aVcHiddenFontGet aVcDefLightGet", "1 2 2 1"},
      {"aVcHiSpeedGet aVcWidthGet aVcTextureIdGet", "1 0 0"},
      // No background yet: the display's grey.
      {"aVcBgColorGet", "76 76 76"},
      {"10 20 30 aVcBgColorSet aVcBgColorGet", "10 20 30"},
      // Setters keep the low byte.
      {"300 aVcShadeModeSet aVcShadeModeGet", "44"},
      {"-1 aVcTextureIdSet aVcTextureIdGet", "255"},
      {"aDefLightModeGet 0 aDefLightUseGet 1 aDefLightTypeGet 2 aDefLightTypeGet", "0 1 2 2"},
      {"0 aDefLightIntensityGet 1 aDefLightIntensityGetHC", "0.4 0.9"},
      {"1 aDefLightSrcPosGet 2 aDefLightSrcPosGet 2 aDefLightDstPosGet", "[0.25 -1 0.5] [-0.25 1 -0.5] [0 0 0]"},
      // The plain setters change the document's block only.
      {"1 aDefLightModeSet aDefLightModeGet aDefLightModeGetHC", "1 0"},
      {"3 1 aDefLightUseSet 3 2 aDefLightTypeSet 3 0.7 aDefLightIntensitySet "
       "3 aDefLightUseGet 3 aDefLightTypeGet 3 aDefLightIntensityGet 3 aDefLightIntensityGetHC",
       "1 2 0.7 0"},
      {"4 [1 2 3] aDefLightSrcPosSet 4 [4 5 6] aDefLightDstPosSet 4 aDefLightSrcPosGet 4 aDefLightDstPosGet "
       "4 aDefLightSrcPosGetHC",
       "[1 2 3] [4 5 6] [0 0 0]"},
      // An index outside 0-4 reads nothing: "!" hides the error and the
      // outputs stay as they began.
      {"5 aDefLightUseGet -1 aDefLightIntensityGetHC 5 aDefLightSrcPosGet", "0 0 [0 0 0]"},
  };
  open();
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.stack) << c.script;
  const DocData* dd = docDataCur();
  ASSERT_NE(dd, nullptr);
  // The row that set 10 20 30 left this bit behind.
  EXPECT_EQ(dd->viewControls[kVcBgSet] & kVcBgSetBit, kVcBgSetBit);
  // Nor does it write anything.
  std::vector<uint8_t> before(dd->lights, dd->lights + kDocLightBytes);
  EXPECT_EQ(run("5 [1 1 1] aDefLightSrcPosSet 5 1 aDefLightUseSet -1 0.5 aDefLightIntensitySet "
                "5 [1 1 1] aDefLightDstPosSetHC"),
            "");
  // The whole block is compared, so a write that landed in a neighbouring light would show as
  // well.
  EXPECT_EQ(std::vector<uint8_t>(dd->lights, dd->lights + kDocLightBytes), before);
}

TEST_F(Vc, TheProgramBlocksServeNewDocumentsAndScriptsWithoutOne) {
  // Without a document the view-control built-ins do nothing, and the plain
  // default-light forms work on the program's block.
  EXPECT_EQ(run("7 aVcShadeModeSet 1 2 3 aVcBgColorSet"), "");
  EXPECT_EQ(run("1 0.3 aDefLightIntensitySet 1 aDefLightIntensityGetHC"), "0.3");
  EXPECT_EQ(run("2 aDefLightModeSetHC aDefLightModeGet"), "2");
  // Still 1 although the script asked for 7, and the background flag below is still 0: without a
  // document these setters leave the program's block alone as well.
  EXPECT_EQ(vcProgramControls()[kVcShadeMode], 1);
  EXPECT_EQ(vcProgramControls()[kVcBgSet], 0);
  open();
  EXPECT_EQ(run("1 aDefLightIntensityGet aDefLightModeGet aVcShadeModeGet"), "0.3 2 1");
  // The document's copy is its own.
  EXPECT_EQ(run("1 0.8 aDefLightIntensitySet 1 aDefLightIntensityGetHC"), "0.3");
}

TEST_F(Vc, LightValuesAreLittleEndianDoubles) {
  const uint8_t* b = vcProgramLights();
  // 0.9, light 1's intensity: 0x3FECCCCCCCCCCCCD.
  const uint8_t want[8] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xEC, 0x3F};
  // vcLightIndex counts doubles, not bytes, hence the factor of 8. Light 4's target at index 43
  // starts at byte 344.
  EXPECT_EQ(std::memcmp(b + 8 * vcLightIndex(1, kVcLightIntensity), want, 8), 0);
  // A light outside 0-4 gives -1, which a caller must test before multiplying, or it would reach 8
  // bytes before the block.
  EXPECT_EQ(vcLightIndex(5, kVcLightUse), -1);
  EXPECT_EQ(vcLightIndex(-1, kVcLightTarget), -1);
  EXPECT_EQ(vcLightIndex(4, kVcLightTarget), 43);
}

}  // namespace
