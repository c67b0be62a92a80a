// The object-model steps of start-up register their built-ins and classes at
// their own places in the fixed order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "platform/testing.h"
#include "startup_testing.h"

namespace {

using namespace startup_testing;

// Each step as it begins, with the operators registered so far (as "name
// signature") and the number of classes.
struct Mark {
  std::string step;
  std::vector<std::string> ops;
  int32_t classes;
};
std::vector<Mark> marks;
// Whether start-up left "spline" under "myCurve" under "curve".
bool splineUnderMyCurve = false;

void markStep(const char* step) {
  Mark m{step, {}, objClassCount()};
  for (uint32_t k = 0; k < feOps.count; ++k) {
    const char* text;
    int32_t n;
    feNameText(feOps.entries[k].name, &text, &n);
    m.ops.push_back(std::string(text, static_cast<size_t>(n)) + " " + feOps.entries[k].signature);
  }
  marks.push_back(std::move(m));
  if (std::string(step) != "ready") return;
  const uint16_t spline = objFindClass("spline"), myCurve = objFindClass("myCurve");
  splineUnderMyCurve = spline && myCurve && objClassParent(spline) == myCurve &&
                       objClassParent(myCurve) == objFindClass("curve");
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

// What the step registered before the next one began.
struct Added {
  std::vector<std::string> ops;
  int32_t classes = -1;
};
Added addedBy(const std::string& step) {
  for (size_t i = 0; i + 1 < marks.size(); ++i) {
    if (marks[i].step != step) continue;
    const Mark& next = marks[i + 1];
    return Added{{next.ops.begin() + static_cast<ptrdiff_t>(marks[i].ops.size()), next.ops.end()},
                 next.classes - marks[i].classes};
  }
  ADD_FAILURE() << step << " did not run";
  return {};
}

// Start-up from the fixture's script, marked step by step, run once for all
// the cases below: each only reads the marks. Its exit code.
int startOnce() {
  static const int rc = [] {
    marks.clear();
    appSeams.trace = markStep;
    return WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW);
  }();
  return rc;
}

TEST_F(StartupTest, VertexAndDocdictInitsRegisterAtTheirSteps) {
  ASSERT_EQ(startOnce(), 0);
  Added vertex = addedBy("vertexInit");
  EXPECT_EQ(vertex.ops, std::vector<std::string>{"aVertexStat !"});
  EXPECT_EQ(vertex.classes, 0);
  Added style = addedBy("styleInit");
  EXPECT_EQ(style.ops, (std::vector<std::string>{"aStyleText O#Q", "aStylePara O#Q", "aStyleChar O#Q",
                                                 "aStyleHatch O#Q", "aStyleCopy Q#Q", "aStyleSetDefText Q",
                                                 "aStyleSetDefPara Q", "aStyleSetDefChar Q"}));
  EXPECT_EQ(style.classes, 1);
  // "docdict" registers one class and no built-in: the registry's own
  // built-in comes with whichever class an earlier step defines first.
  Added docdict = addedBy("docdictInit");
  EXPECT_EQ(docdict.ops, std::vector<std::string>{});
  EXPECT_EQ(docdict.classes, 1);
  auto ready = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.step == "ready"; });
  ASSERT_NE(ready, marks.end());
  EXPECT_EQ(std::count(ready->ops.begin(), ready->ops.end(), "aObjInClass !QS#B"), 1);
}

}  // namespace

namespace {

TEST_F(StartupTest, ObjectModelStepsRegisterAtTheirPlaces) {
  ASSERT_EQ(startOnce(), 0);
  // ctabInit: the colour built-ins in order (the interface's class "window"
  // started the registry before).
  Added ctab = addedBy("ctabInit");
  const std::vector<std::string> ctabOps = {
      "aColorTableMake !#O",
      "aNewColorTable !#O",
      "aColorTableGet !#O",
      "aAvailColorCount !#O",
      "aColorTranslateIDToIndex !i#O",
      "aColorTranslateIndexToID !i#O",
      "aColorTranslateIDToAIndex !i#O",
      "aColorTranslateAIndexToID !i#O",
      "aColorTranslateIDToName !i#S",
      "aColorTranslateIndexToName !i#S",
      "aColorTranslateAIndexToName !i#S",
      "aColorTruncateName !S#S",
      "aColorSetInvert !B",
      "aInvertGetState !#B",
      "aCTabColorCubeOn !#O",
      "aCTabColorCubeOff !#O",
      "aCTabGetLastCubeBase !#O",
      "aCTabGetLastCubeSize !#O",
      "aCTabRemakePalette !",
      "aCTabGetMaxMenuSize !#O",
      "aCTabSetMaxMenuSize !i",
      "aCTabGetMoreString !#O",
      "aListColors !",
      "aListColorsForMask !i<0>",
      "aColorFind O#B"};
  EXPECT_EQ(ctab.ops, ctabOps);
  EXPECT_EQ(ctab.classes, 1);  // "colorTable"
  // layerInit: its built-ins, "layer", "layrtbl" and the colour name classes.
  Added layer = addedBy("layerInit");
  const std::vector<std::string> layerOps = {
      "aLayer PS#Q",         "aListLayers BB<false>",  "aListVisLayers BB<true>", "aStripName !S#S",
      "aLayerFind !SO#B",    "aLayerHide SI",          "aLayerDelete S",          "aLayerRename SS",
      "aLayerDefine S",      "aLayerNumber PSI<0>#I",  "aLayerGenName PS#S",      "aLayerMatch !QQ",
      "aSetWorkLayer2 S",    "aCurLayer !#Q",          "aFindNamedLayer S#Q",     "aStartClumpElementLayerHide !",
      "aEndClumpElementLayerHide !"};
  EXPECT_EQ(layer.ops, layerOps);
  EXPECT_EQ(layer.classes, 4);
  // The interface's class "window" started the registry (the root and its
  // built-in) before; objInit adds "gobject", "curve", the curve subclasses
  // in their order with their built-ins ("line", "arc", "point", "origin"), the
  // curve's built-in and the class's own.
  Added obj = addedBy("objInit");
  const std::vector<std::string> objOps = {
      "aLineMake O#Q/attribute-array # line/", "aSetAngle !Q[group]R", "aLinePerp Q[group]#AV{3D}",
      "aConstrMake2 ! AP{3D} AR AR O#Q", "aLineTest !", "aLnfontPhaseScalingOn !", "aLnfontPhaseScalingOff !",
      "aGetLnfontPhaseScaling !#B", "aSetMidPointMode !", "aClrMidPointMode !",
      "aArc O#Q/attributes # arc/", "aCircle O#Q/attributes # circle/", "aSetDiameter !Q[group]R",
      // the arc tools after the arc's subclasses
      "aCtrPtArc !A{II}S#B", "aMakeTanPtArc !A{II}#B", "aCircleCtrPt !A{II}B AV{3D}i<0>#B",
      "aCircle2Pt !A{II}B AV{3D}i<1>#B",
      "aPointMake O#Q/attribute-array # point/", "aOriginMake O#Q/attribute-array # origin/",
      // ellipseInit, then the chain's "aChain".
      "aEllipse !IA{II}IA{DDD}RRRRS#Q", "aElSetMajor !Q[group]R", "aElGetMajor Q[group]#R",
      "aElSetMinor !Q[group]R", "aElGetMinor Q[group]#R", "aElCenterAnchor Q[group]I", "aChain Q[group]R#Q",
      // myCurveInit: the spline tool's built-ins.
      "aTrackSpline i<1>A{DD}", "aAddSplinePt i<0>A{DDD}", "aEndSpline ", "aSplineType I", "aAddControl A{II}",
      "aMakeRationalSpline iOO#Q", "aReparam !Q", "aSplineGet Q",
      "aUpdateStyles Q[group]",
      // textInit: "textEd", then the fonts.
      "aListSysFonts ", "aListSysFontSize S", "aVFontInit !S", "aVFontList ",
      // then the text built-ins.
      "aTextSetSel QRR", "aTextDblSel QRR", "aTextAllSel ", "aTextClrSel ", "aTextIns S", "aTextDel ",
      "aTextCursCtl i", "aTextSize #I", "aTextCur #B", "aTextGetTextStyle Q#Q", "aTextGetParaStyle Q#Q",
      "aTextGetCharStyle Q#Q", "aTextPutTextStyle QOO", "aTextPutParaStyle QOO", "aTextPutCharStyle QOO",
      "aTextPutCharStyleX QOO", "aTextImport Si#B", "aTextExport Si#i", "aText O#Q", "aTextTrack !A{II}RRBS#B",
      "aTextTest !A{II}#B",
      // dimInit: "dimen" and its built-ins, then its subclasses' inits in order.
      "aDimenDefault !#Q", "aSetDimenDefaults !Q[group]", "aDimenTrack !", "aOverDimenText !A{II}#B",
      "aDimenDragText !A{II}", "aDimPrefActivate !B",
      // ldimenInit: "ldimen".
      "aLDimen !OBI#Q/attributes # dimen/", "aPDimenRef !Q[group] /group aPDimenRef/",
      "aDimPref !OQ[group] /group aPDimenRef/",
      // rdimenInit: "rdimen", "raddimen", "diadimen".
      "aRDimen !A{DD}Q[group]O#Q/point group [attributes] # dimen/",
      // then the angular and arc-length dimensions' inits.
      "aADimen Q[group]O#Q/attribute-array # dimen/", "aADimenAddPt A{II}O#B/probe attribute-array # dimen bool/",
      "aArclenDimen !QO#Qi/group [attributes] # dimen/",
      // containerInit: "contain", "clump" and "aClump", the symbols, "instanc2", "wall".
      "aClump Q[group]O#Q/group attrs # clump/", "aDefSymbol Q[group]S#/group name # -/", "aSymbolList !",
      "aSymbolPeek S#Q/name # group/", "aSymbolDraw I<0>A{iiii}SR<1>I<0>I<1>#/screenbox name # -/",
      "aSymbolTrack I<1>A{iiii}SRA{II}I<1>#/screenbox name scale where # -/", "aTestSymbol !S#B/name # bool/",
      "aSymbolTest !S#B/name # bool/", "aSymbolSetId !SI", "aInstance OS AP{3D} A{3D}#Q/array name loc dir # group/",
      "aInstance2 OSPP#Q/array name # group/", "aInstanceError !#B/- # bool/", "aInstanceName Q[instanc2]#O",
      "aWallTrack A{II}R#B", "aWallCreate O#Q", "aWF !Q[group]",
      // surfaceInit: "pcurve" and its built-ins, the loop and surface-selection ones still stand-ins.
      "aPcurve Q[group]O#Q/group attrs # pcurve/", "aPolyFace !Q i#Q", "aPolyLine !Q#Q", "aPolyHoles !QQ",
      "aPCLNH !Q", "aSurfSelect !O#i", "aSurfToggle !Ii", "aSurfDeSelect !", "aSurfDrawSelect !",
      "aSurfGroup !Q[group]i", "aSurfLayer !", "aLoopSetJoint !Q[group]i", "aLoopDiv4 !Q[group]ii",
      // then "nurbsurf" and its built-ins, stand-ins until trimming comes.
      "aNurbSurfMake iiiiOOOii#Q", "aNurbSurfMakeR iiiiOOOOii#Q", "aNurbSurfGet Q", "aNurbSurfTrimLoops QA{4D}#Q",
      "aNurbSurfRemoveRegion QA{2D}R",
      "aDefaultObject !#Q",
      "aObjectDefault !#Q",        "aSetDefaultStyle Q",              "aSetSelectColor S",
      "aSetSelectStyle S",         "aSetSelectWeight S",              "aGetSelectColor #S",
      "aGetSelectStyle #S",        "aGetSelectWeight #S",             "aSetObjAttrAttr Q[gobject]SiB",
      "aGetObjAttrAttr Q[gobject]Si#B", "aGetSelectGobj !Q[clump]A{3R}#R", "FeedBoxForObjects !"};
  EXPECT_EQ(obj.ops, objOps);
  // "arc3pt", "arcctr", "arctan"; "ellipse", "chain"; "myCurve", "spline"; "textEd"; "dimen"; "ldimen"; "rdimen",
  // "raddimen", "diadimen"; "adimen", "arclendi"; "contain", "clump", "symbmast", "symbcopy", "instanc2",
  // "wall"; "surface", "pcurve" and "nurbsurf" last
  EXPECT_EQ(obj.classes, 6 + 3 + 2 + 2 + 1 + 1 + 1 + 3 + 2 + 6 + 3);
  EXPECT_TRUE(splineUnderMyCurve);
  // arrowInit: the built-in kinds and "aDefArrow".
  EXPECT_EQ(addedBy("arrowInit").ops, std::vector<std::string>{"aDefArrow iBRRO"});
  // The index's step registers its class and built-ins, and its "all" starts
  // the group module.
  Added sieve = addedBy("sieveInit");
  ASSERT_GE(sieve.ops.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(sieve.ops.begin(), sieve.ops.begin() + 3),
            (std::vector<std::string>{"SieveResort !", "SieveDraw !", "aSieveStat !"}));
  EXPECT_NE(std::find(sieve.ops.begin(), sieve.ops.end(), "aAll !P#Q"), sieve.ops.end());
  EXPECT_EQ(sieve.classes, 2);  // "sieve" and "group"
  Added envelope = addedBy("envelopeInit");
  EXPECT_EQ(envelope.ops, std::vector<std::string>{"aGetEnvelope Q#A{6R}"});
  // aObjErase keeps its place among the general built-ins, now answered.
  Added misc = addedBy("miscOpsInit");
  EXPECT_NE(std::find(misc.ops.begin(), misc.ops.end(), "aObjErase !Q"), misc.ops.end());
  EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [](const Mark& m) { return m.step == "objClose"; }));
}

}  // namespace

namespace {

TEST_F(StartupTest, LineFontStepsRegisterAtTheirPlaces) {
  ASSERT_EQ(startOnce(), 0);
  EXPECT_EQ(addedBy("lnfontPicInit").ops, std::vector<std::string>{"aLnEditPic IIOORIIS"});
  EXPECT_EQ(addedBy("linefontInit").ops,
            (std::vector<std::string>{"aListLineFonts !P", "aLnFontNameToNumber PSI<0>#I", "aLnFontNumberToName Pi#S",
                                      "aLnfontGenName PS#S", "aDefLineFont iSO", "aGetLineFont S#O",
                                      "aLnfontFull !#l", "aMakeNewLnFont !S", "aLnFontNameToNumber2 S#L",
                                      "aBuildLnFontNoUseAll !", "aDocDashed !S", "aIsBlankLnFontName !S#l"}));
}

// The user-folder shortcuts at their group-15 place; the default folders'
// built-ins once the image has been checked.
TEST_F(StartupTest, FolderStepsRegisterAtTheirPlaces) {
  ASSERT_EQ(startOnce(), 0);
  EXPECT_EQ(addedBy("userFolderInit").ops, (std::vector<std::string>{"aGoToUserFolder !", "aGoToAllUsersFolder !"}));
  EXPECT_EQ(addedBy("isAnyObjInit").ops, std::vector<std::string>{"aIsAnyObj !#I"});
  EXPECT_EQ(addedBy("defaultDirInit").ops,
            (std::vector<std::string>{"aSetDirectryFromDlog !l", "aGetDirectryPath !l#S", "aSetDirectryFromText !Sl#l",
                                      "aDeletePath !S#S"}));
}

}  // namespace

namespace {

TEST_F(StartupTest, SectionAndFillStepsRegisterAtTheirPlaces) {
  ASSERT_EQ(startOnce(), 0);
  EXPECT_EQ(addedBy("ver2DInit").ops,
            (std::vector<std::string>{"aVer2D !Q[group]RRII#A{13R}", "aVer2DNoError !Q[group]RRII#A{13R}"}));
  Added fill = addedBy("fillInit");
  EXPECT_EQ(fill.ops, (std::vector<std::string>{"aFill Q[group]RI#B", "aFillChangeStyle QR", "aFillGetStyle Q#Q"}));
  EXPECT_EQ(fill.classes, 1);
  Added hatch = addedBy("hatchInit");
  EXPECT_EQ(hatch.ops, (std::vector<std::string>{"aHatch Q[group]Q#B", "aHatchChangeStyle QQ", "aHatchGetStyle Q#Q",
                                                 "aHatchPicDraw QA{IIII}", "aDefHatch S"}));
  EXPECT_EQ(hatch.classes, 1);
}

TEST_F(StartupTest, TrackingStepsRegisterAtTheirPlaces) {
  ASSERT_EQ(startOnce(), 0);
  EXPECT_EQ(addedBy("trackInit").ops,
            (std::vector<std::string>{"aAuto !A{DD}S#AP{3D}", "aLineTrack A{II}I", "aStartPoint I<0>#AP{3D}",
                                      "aIndexPoint I#AP{3D}", "aTrackPoint !A{II}#AP{3D}", "aAddStartPoint !AP{3D}",
                                      "aAddLine !IAP{3D}", "aLineBackup !", "aCmdEnd !", "aMakeCurrent !Q[gobject]",
                                      "aNewCurrent !", "aCurPoint I<-1>#AP{3D}", "aPointCount !#I",
                                      "aTrackEscaped !#B", "aStartDragged !#B"}));
  EXPECT_EQ(addedBy("ieInit").ops,
            (std::vector<std::string>{
                "aIEClear !", "aIENewTool !", "aXTrack !OS<*>", "aXTrackStr !OS", "aPtBufCnt !I<0>#I",
                "aPtBufSetCnt !I#I", "aIEPtSet IIR", "aIEPtGet I# AP{3D}",
                // lastPtInit's
                "aLastPt !i<3>P#AP{3D}", "aLastDelta !i<3>P#AV{3D}", "aLastLen !I<0>#R", "aLastAng !I<1>#R",
                "aLastPoint !i<3>P#AP{3D}", "aSetLastPoint !i<3> AP{3D} P#", "aPointToString !A{DDD}#S",
                "aStringToPoint !S#A{DDD}", "aCalcDistance A{DDD}A{DDD}I<0>#R", "aCalcAngle A{DDD}A{DDD}I<1>#R",
                "aCalcPtDistance A{DDD}A{DDD}RI<0>#A{DDD}", "aCalcPtAngle A{DDD}A{DDD}RI<1>#A{DDD}",
                "aCalcPtDelta A{DDD}A{DDD}R<1.0>I<2>#A{DDD}", "aCalcPtSum A{DDD}A{DDD}R<1.0>I<3>#A{DDD}",
                // ieRunInit's
                "aIERun !S<*>", "aIERunStr !S", "aIERunStep !", "aIEReset !", "aIEOff !", "aIESetStr !S",
                "aIEGetStr !#S", "aIEGetPoint !#AP{3D}", "aIEPush !i<1>", "aIEPop !i<2>"}));
}

// The curve-editing tools register at their null-entry places.
TEST_F(StartupTest, CurveEditingStepsRegisterAtTheirPlaces) {
  ASSERT_EQ(startOnce(), 0);
  EXPECT_EQ(addedBy("trimInit").ops,
            std::vector<std::string>{"aTrim A{DD}Q[group]Q[group]I#QQ/point group group extend # group group/"});
  EXPECT_EQ(addedBy("filletInit").ops,
            (std::vector<std::string>{"aFillet Q[group]R AP{3D} I#Q", "aFillet2Add A{II}RIBP", "aReFillet !Q[group]RI"}));
  EXPECT_EQ(addedBy("chamferInit").ops,
            (std::vector<std::string>{"aChamfer2Add A{II}BRRI", "aReChamfer !Q[group]BRR/group length #/"}));
  EXPECT_EQ(addedBy("subDivideInit").ops, std::vector<std::string>{"aSubDivide Q[group]I#Q"});
  EXPECT_EQ(addedBy("constrInit").ops,
            (std::vector<std::string>{"aFillet3Add A{II}BB", "aArc3PtTrack !A{II}BB#B", "aArclenTrack !A{II}#B"}));
}

// The grid's step heads group 10: its three built-ins in order and its one
// class "grid".
TEST_F(StartupTest, GridInitRegistersAtItsStep) {
  ASSERT_EQ(startOnce(), 0);
  Added grid = addedBy("gridInit");
  EXPECT_EQ(grid.ops, (std::vector<std::string>{"aGridToggle !", "aGridSetParm !BRI", "aGridGetParm !#BRI"}));
  EXPECT_EQ(grid.classes, 1);
  auto ready = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.step == "ready"; });
  ASSERT_NE(ready, marks.end());
  EXPECT_EQ(std::count(ready->ops.begin(), ready->ops.end(), "aGridToggle !"), 1);
}

// The shaded-display settings register their forty built-ins at the head of
// group 11 (their order is the view module's test's); the light class and
// its three built-ins come at their place in group 15.
TEST_F(StartupTest, ShadedDisplayAndLightStepsRegisterAtTheirPlaces) {
  ASSERT_EQ(startOnce(), 0);
  Added vc = addedBy("vcInit");
  ASSERT_EQ(vc.ops.size(), 40u);
  EXPECT_EQ(vc.ops.front(), "aVcShadeModeSet !i");
  EXPECT_EQ(vc.ops.back(), "aDefLightDstPosGetHC !I<0>I#A{3D}");
  EXPECT_EQ(vc.classes, 0);
  Added light = addedBy("lightClassInit");
  EXPECT_EQ(light.ops, (std::vector<std::string>{
                           "aLightMake O#Q/attribute-array # group/",
                           "aLightTrack iiA{II}A{RRR}RS#Q/type count start unused scale script # group/",
                           "aLightSource Qi/group type # -/"}));
  EXPECT_EQ(light.classes, 1);
  // The volume class and its two built-ins follow the light's.
  Added volume = addedBy("volumeInit");
  EXPECT_EQ(volume.ops, (std::vector<std::string>{"aVolumeClump !Q[group]Q[group]O#", "aRetainSurfSet !B"}));
  EXPECT_EQ(volume.classes, 1);
}

// The picture classes head group 15: "win" and "meta", the clipboard's
// fifteen built-ins and the text scratch's two, then "bitmap".
TEST_F(StartupTest, PictureClassesRegisterAtTheirStep) {
  ASSERT_EQ(startOnce(), 0);
  Added win = addedBy("winClassInit");
  EXPECT_EQ(win.ops, (std::vector<std::string>{
                         "aMetaFilter CC#Q", "aObjScratchCopy !Q[group]", "aObjScratchPaste !#Q", "aObjScratchReset !",
                         "aPasteMenu !", "aPictImport SI#Q", "aPictExport SIQ", "aBmpImport SI#Q", "aBmpHandle S#III",
                         "aDimDiagBmpHandle #III", "aBmpExport SIQ", "aBmpExportWH SIQII", "aSaveBitmap Ci",
                         "aScratchToWorkLayerSetState !B", "aScratchToWorkLayerGetState !#B", "aTextScratchCopy ",
                         "aTextScratchPaste "}));
  EXPECT_EQ(win.classes, 3);
}

}  // namespace

namespace {

TEST_F(StartupTest, SelectionNearestAndSnapSettingStepsRegisterAtTheirPlaces) {
  ASSERT_EQ(startOnce(), 0);
  EXPECT_EQ(addedBy("hitRadInit").ops, (std::vector<std::string>{"aHitRad !#i", "aSetHitRad !i"}));
  EXPECT_EQ(addedBy("nearestInit").ops, (std::vector<std::string>{"aNearest !O#Q/attributes # group/",
                                                                  "aNearestN !iO#Q/attributes # group/"}));
  EXPECT_EQ(addedBy("selInit").ops,
            (std::vector<std::string>{"aSelect QI", "aSetSelectByBlink !I<1>B", "aSetSelectByColor !I<2>B",
                                      "aSetSelectByStyle !I<4>B", "aSetSelectByWeight !I<8>B",
                                      "aGetSelectByBlink !I<1>#B", "aGetSelectByColor !I<2>#B",
                                      "aGetSelectByStyle !I<4>#B", "aGetSelectByWeight !I<8>#B"}));
  Added da = addedBy("daInit");
  EXPECT_EQ(da.ops, (std::vector<std::string>{"aSetCoordRect !A{IIII}", "aDAOnOff !B", "aDAGetState !#B"}));
  EXPECT_EQ(da.classes, 1);  // "snap"
  // "aResetSelection" keeps its place among the general built-ins.
  Added misc = addedBy("miscOpsInit");
  EXPECT_NE(std::find(misc.ops.begin(), misc.ops.end(), "aResetSelection !"), misc.ops.end());
}

}  // namespace

namespace {

TEST_F(StartupTest, PointSelectionRegistersItsBuiltInsInOrder) {
  ASSERT_EQ(startOnce(), 0);
  Added pt = addedBy("ptSelInit");
  const std::vector<std::string> names = {
      "aEndEyeDropperMode", "SaveDropperSettings", "SetDropperObj", "aSetEyeDropperPen", "aSetEyeDropperText",
      "aSetEyeDropperDimention", "aSetEyeDropperLayer", "aSetEyeDropperColor", "aGetEyeDropperPen",
      "aGetEyeDropperText", "aGetEyeDropperDimention", "aGetEyeDropperLayer", "aGetEyeDropperColor", "aGetObjName",
      "aMakeObjSel", "aShowObj", "aSetAmbiguousSelect", "aGetAmbiguousSelect", "aSetMaxElAmbiguousSelect",
      "aGetMaxElAmbiguousSelect", "aSaveAmbiguousSettings", "aPointCheck", "aPointSelect", "aPointBoxSelect",
      "aPtLockBoxSelect", "aPtRemove", "aSplPaste", "aPointMove", "aPointExpand", "aPointRotate", "aPointXform",
      "aPointXformTest", "aPointXformInc", "aPointXformInc2", "aOverPoint", "aOverItem", "aCheckContext",
      "aPointSelectClear", "aPointSelectGroup", "aSelectImplicitPoints", "aClick"};
  ASSERT_EQ(pt.ops.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(pt.ops[i].substr(0, pt.ops[i].find(' ')), names[i]) << i;
  EXPECT_EQ(pt.ops[21], "aPointCheck !Q[group]A{DD}RI<0>#B/group point hitrad # bool/");
  EXPECT_EQ(pt.ops[27], "aPointMove PA{II}I<0>B/probe copyflag # -/");
  EXPECT_EQ(pt.ops.back(), "aClick !A{II}#AP{3D} B");
}

TEST_F(StartupTest, TraceAndPolygonSelectionRegisterAtTheirSteps) {
  ASSERT_EQ(startOnce(), 0);
  EXPECT_EQ(addedBy("traceInit").ops, std::vector<std::string>{"aTrace A{II}i<0>#Q"});
  EXPECT_EQ(addedBy("selPolyInit").ops,
            (std::vector<std::string>{"atObjectSelectPolygon !OQQI#QL", "atObjectSelectLine !A{4D}Q[group]#Q",
                                      "atTrackLine !II#IIII", "aSelectByPolygon !AR QQII#QL"}));
}

// The frames' step: "supGDT", "gdt" and "label", the thirteen settings and
// frame built-ins in order, then the four label built-ins.
TEST_F(StartupTest, GdtInitRegistersItsClassesAndBuiltInsInOrder) {
  ASSERT_EQ(startOnce(), 0);
  Added gdt = addedBy("gdtInit");
  EXPECT_EQ(gdt.ops, (std::vector<std::string>{
                         "aSetGDT_S !II", "aSetGDT_D !II", "aSetGDT_M !III", "aSetGDT_type !I", "aGDTClear !",
                         "aGDTStr !IS", "aGetGDTStr !I#S", "aGetGDT_S !I#I", "aGetGDT_D !I#I", "aGetGDT_M !II#S",
                         "aGDTStand !RRRRI#Q", "aGDTEdit !Q#RRRI", "aGDTParse !Q#IRRR", "aGDTLabel OIIIR#Q",
                         "aGDTTrack !A{II}B#B", "aGDTTest !A{II}#B", "aGDTDrag !A{II}"}));
  EXPECT_EQ(gdt.classes, 3);
}

// The bill of materials: the database's eleven built-ins, the four tag
// built-ins, then the seven balloon, table and export ones in their places.
TEST_F(StartupTest, BomInitRegistersItsTwentyTwoBuiltInsInOrder) {
  ASSERT_EQ(startOnce(), 0);
  Added bom = addedBy("bomInit");
  EXPECT_EQ(bom.ops,
            (std::vector<std::string>{
                "aBOMLayoutGetList O#O", "aBOMLayoutGetDef OO#O", "aBOMLayoutNew O#OO", "aBOMLayoutDelete OO#O",
                "aBOMLayoutRedefine OOO#OO", "aBOMAttributeGetList OO#O", "aBOMAttributeGetDef OOO#O",
                "aBOMAttributeNew OO#OO", "aBOMAttributeDelete OOO#OB", "aBOMAttributeRedefine OOOOO#OOB",
                "aBOMLayoutMakeDefaultDB #O", "aBOMTagTest QO#B", "aBOMTagGet QS#OI", "aBOMTagSet QSS",
                "aBOMTagDelete QS", "aBOMBallTest Q#B", "aBOMBallLabel QIIOIRRIOO#QII", "aBOMBallQueueRenum QI#QI",
                "aBOMBallApplyRenumber QIB#I", "aBOMTable AP{3D}OOO#IB", "aBOMTableSymbol AP{3D}OO#IB",
                "aExportBOMTable SOOO#"}));
  EXPECT_EQ(bom.classes, 0);
}

}  // namespace

namespace {

// The resolve module registers the solver's built-ins at start-up, every
// run at the same place, so that images store them by a fixed index.
TEST_F(StartupTest, ResolveInitRegistersTheSolverBuiltInsAndClassesInOrder) {
  ASSERT_EQ(startOnce(), 0);
  Added resolve = addedBy("resolveInit");
  EXPECT_EQ(resolve.ops,
            (std::vector<std::string>{"aResolve Q[group]I<-1>I<0>I<0>#", "aResolveWithMask Q[group]II<0>I<0>#",
                                      "aGetVars Q[group]#O", "aSetMovieFlag !i", "pardebug I", "partrace S",
                                      "printnodes ", "printrules !", "checknode I#I", "checknodes !", "printpt I#RR",
                                      "println I#RRR", "printcr I#RRR", "aNGroups #I", "aDrawGroup I",
                                      "aNConflicts #I", "aDrawConflict I#S", "aParBadClump #I", "aParDrawRg ",
                                      "parSetRefPoint RRR", "aParCleanup "}));
  EXPECT_EQ(resolve.classes, 5);  // pnode, ppoint, pline, pcircle, pcons
}

int probeResult = -1;
int32_t probeTop = 0;
void probeWhenReady(const char* step) {
  if (std::string(step) != "ready") return;
  probeResult = feExecute("solverProbe");
  const FeObj* top = feStackDepth(feOperandStack) ? feStackPeek(feOperandStack, 0) : nullptr;
  probeTop = top && feIs(top, FeType::Int) ? top->i : 0;
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

TEST_F(StartupTest, AnImageWrittenAfterAResolveLoadsInAFreshRun) {
  // The image is written after the solver was reset, holding a procedure
  // that calls it by index.
  seedRealImage("aParCleanup\n/solverProbe { aParCleanup 146 } bind def\n");
  appSeams.trace = probeWhenReady;
  probeResult = -1;
  platform::testing::clearAnswers();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  for (const auto& box : platform::testing::transcript()) ADD_FAILURE() << "message box: " << box.text;
  EXPECT_EQ(probeResult, 0);
  EXPECT_EQ(probeTop, 146);
}

}  // namespace
