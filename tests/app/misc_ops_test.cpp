// The general built-ins: their registration order, which compiled images are
// bound to, and the matrix built-ins as scripts use them.
#include <string>

#include "fe/name.h"
#include "misc_testing.h"
#include "model/pen.h"

namespace {

using misc_testing::MiscFixture;

// Checks the general built-ins from two sides: a table of names and signatures is compared entry
// by entry with what registration appended to feOps, and scripts then run some of the operators
// through the interpreter. The comparison starts at opsBefore_, the count the fixture takes just
// before miscOpsInit, so operators registered earlier do not shift it. The pen test also looks at
// native state through PenWidth, penMaxWidth and a substituted array of document widths, and
// resets that state before and after its run.
struct OpRow {
  const char* name;
  const char* signature;
};

// Row k must match entry opsBefore_ + k, so the order of the rows is checked as well as their
// text; a row inserted or swapped here moves the expected index of those after it.
constexpr OpRow kMiscOps[] = {
    {"aAllocInfo", "!"},
    {"aAlphaEq", "!SS#B"},
    {"aBoxOrder", "!IIII#IIII"},
    {"aPDFOut", "i<0>SSiIB"},
    {"aCleanUp", "Q<group>#Q"},
    {"aFlattenGroup", "Q<group>#Q"},
    {"aCreate", "O#Q"},
    {"aDefPenSizes", "O"},
    {"aDelete", "Q"},
    {"aDrawDeferList", "!"},
    {"aDump", "OQ<group>"},
    {"aDuplicate", "Q[group]#Q"},
    {"aFlag3D", "!#B"},
    {"aFlatten", "!Q[group]#Q"},
    {"aGetInfo", "O"},
    {"aGetLineNormal", "Q[group]# AP{3D} AV{3D} AP{3D}"},
    {"aGetType", "QS#Q"},
    {"aLSweep", "Q AV{3D} B"},
    {"aRSweep", "Q AP{3D} AV{3D} RII"},
    {"aLineArrow", "QiRiB"},
    {"aLinearDup", "Q[group]O"},
    {"aListPenSizes", "!B"},
    {"aListPenSizesShown", "!"},
    {"aMatrix", "!i<4>#A{16D}"},
    {"aMirror", "A{16D}A{DDD}#A{16D}"},
    {"aOnEvent", "!OSS"},
    {"aPickColor", "!A{II}SA{iii}#A{iii}B"},
    {"aCustomColorGet", "i<0>I#A{iii}"},
    {"aCustomColorSet", "i<1>IA{iii}"},
    {"aPtDist", "!A{DDD}A{DDD}#R"},
    {"aPtExpand", "A{16D}A{DDD}A{DDD}A{DDD}#A{16D}"},
    {"aPtRotate", "A{16D}A{DDD}A{DDD}A{DDD}A{DDD}#A{16D}"},
    {"aPtTransform", "!i<3>A{3D}A{16D}#A{3D}"},
    {"aQuery", "!A{II}S#B"},
    {"aQueryOrigin", "!AP{3D}"},
    {"aQuestion", "!S#B"},
    {"aRotate", "!A{16D}A{3D}A{3D}RR#A{16D}"},
    {"aRegen", "!"},
    {"aScale", "A{16D}R#A{16D}"},
    {"aSetAttr", "Q[group]O"},
    {"aSetCurObj", "!Q[group]"},
    {"aSetLength", "Q[group]R"},
    {"aSetLock", "!Q[group]I"},
    {"aSetPort", "!"},
    {"aSetSelMask", "OOO#"},
    {"aSetUnSelect", "!Q[group]I"},
    {"aSetXVis", "!Q[group]I"},
    {"aStore", "Q"},
    {"aSystemIcon", "S#I"},
    {"aTrackStroke", "!A{II}#A{II}A{II}I/scrPoint # startPt endPt code/"},
    {"aTransform", "!Q[group]A{DDDDDDDDDDDDDDDD}I/group matrix copyflag # -/"},
    {"aTranslate", "A{16D}A{DDD}#A{16D}"},
    {"aVarSave", "Si<0>"},
    {"aGlobalVarSave", "Si<1>"},
    {"aXlateFTypes", "!Oi"},
    {"aXlateFileExtension", "!SS#S"},
    {"aXlateIn", "i<1>SSi<0>I#Q"},
    {"aXlateList", "!i"},
    {"aXlateNeedsAccuracy", "!S#B"},
    {"aXlateNeedsDataOption", "!S#B"},
    {"aXlateNotWork", "!S#B"},
    {"aXlateOut", "i<0>SSiIQ[group]"},
    {"aXlateTest", "!SS#B"},
    {"aXlateTestFType", "!SSS#B"},
    {"aFilePatMatch", "!SS#B"},
    {"aResetSelection", "!"},
    {"aFormat", "OS#S"},
    {"aCleanUp2", "Q<group>#Q"},
    {"aObjErase", "!Q"},
    {"aSetReserverSize", "!S"},
    {"getAttachArray", "!"},
    {"ShortFileName", "!S#S"},
};

TEST_F(MiscFixture, GeneralBuiltInsAreRegisteredInTheirFixedOrder) {
  // The loop indexes feOps.entries with no bound of its own, so the table has to fit first. More
  // entries are allowed because the fixture installs other operators after these.
  ASSERT_GE(feOps.count, opsBefore_ + std::size(kMiscOps));
  for (size_t k = 0; k < std::size(kMiscOps); ++k) {
    const FeOpEntry& e = feOps.entries[opsBefore_ + k];
    const char* text;
    int32_t n;
    feNameText(e.name, &text, &n);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)), kMiscOps[k].name) << "entry " << k + 1;
    EXPECT_STREQ(e.signature, kMiscOps[k].signature) << kMiscOps[k].name;
  }
}

TEST_F(MiscFixture, MatrixAndSmallBuiltInsBehaveAsScriptsExpect) {
  EXPECT_EQ(runScript("misc_ops.fe"), "");
}

TEST_F(MiscFixture, PenWidthBuiltInsSetAndListTheWidths) {
  penReset();
  // Static because the lambda below captures nothing and could not otherwise return it.
  static double docWidths[kPenCount] = {};
  penViewSeams.curDocPenWeights = [] { return docWidths; };
  EXPECT_EQ(run("[0.1 0.3] aDefPenSizes"), 0);
  EXPECT_EQ(PenWidth(0), 0.1);
  EXPECT_EQ(PenWidth(1), 0.3);
  // Only two widths were given: the third is expected to read 0.01 here, while its slot in the
  // document array stays 0.0.
  EXPECT_EQ(PenWidth(2), 0.01);
  EXPECT_EQ(penMaxWidth(), 0.3);
  EXPECT_EQ(docWidths[1], 0.3);
  EXPECT_EQ(docWidths[2], 0.0);
  EXPECT_EQ(run("false aListPenSizes count 8 (eight widths) expect clear"), 0);
  // Kept as a copy, so the second call of penSizeList cannot change the text it is compared with.
  const std::string inches = penSizeList();
  EXPECT_EQ(run("true aListPenSizes clear"), 0);
  EXPECT_NE(std::string(penSizeList()), inches) << inches;
  // Takes the hook to the local array out again, so later tests do not read or write these widths.
  penViewSeamsReset();
  penReset();
}

}  // namespace
