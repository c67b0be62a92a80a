// The program's dynamic symbols hold the functions plug-ins call back.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/kit/checker.h"

TEST(ProgramExports, PluginCallbacksAreDynamicSymbols) {
  const checker::Run nm = checker::run({"nm", "-D", "--defined-only", KX_PROGRAM_DIR "/Kestrune"});
  KX_ASSERT_CHECKER(nm) << "nm could not read the program";
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  for (std::string s; std::getline(lines, s);) {
    while (!s.empty() && s.back() == '\r') s.pop_back();
    size_t space = s.rfind(' ');
    if (space != std::string::npos) names.insert(s.substr(space + 1));
  }
  for (const char* name : {"gxNormal", "gxPushState", "gxPopState", "gxRationalCurveTo", "dpGetMouse", "dpQueueMouse",
                           "uiDeleteFile", "uiCreateFile", "extract_name", "GetIDColor", "aGetIDColorInCurCTab",
                           "aCTab_E_Select", "aCTabGetEntryPtr", "FindColor", "LayerDataGet", "LayersCount",
                           "LayerNameToId", "LayerIdToName", "aLayerGet", "getCurLayerNo", "layerNoSet",
                           "layerLookup", "aLayerHide", "aLayerDefine", "lnfontAlloc", "lnfontFree", "lnfontSum",
                           "lnfontSet", "lnfontSetSpacing", "lnfontSetPhase", "GetCurPhase", "GetCurDush",
                           "SetCurDush", "lnfontRescaleCur", "linefontGet", "linefontNumToName", "PenWidth",
                           "penSizeSet", "penSizeGet", "GetLineStyleData", "xGetPath", "uiStrSize", "menuExecCmd",
                           "vwGetCurView", "vwSetCurView", "vwGetNewView2", "vwStoreView", "vwViewSetModel",
                           "vwSetViewXforms", "vwGetVecXform2", "vwWorldToScreen", "vwGetViewModel",
                           "vwGetViewSheet", "vwGetViewSheetbox", "vwGetViewScreenbox", "vwGetViewScale",
                           "vwSetViewScale", "vwSetViewSheetbox", "vwViewDirSet", "vwViewActivate",
                           "vwSetModelTitle", "vwWPXforms", "vwWPUpdate", "vwPlaneXforms", "vwWPXVect", "vwWPVect",
                           "vwWorldToPixel", "vwScreenToWPlane",
                           "vwSetSheetTitle", "vwGetCurSheetScale", "vwGetPlotLimits", "vwWinActivate",
                           "vwSheetMakeCurrent", "vwSheetSetDraftView", "vwSheetGetDraftView", "saveWind", "setWind",
                           "loadWind", "zoomAll", "vwGetCurSheet", "aCurSheet", "vwGetCurWindow",
                           "arcInfo", "arcData", "arcLineIntersect2",
                           // the arc constructions
                           "arcMake3Pt", "arcFromCenter", "makeArc", "circle2Pt",
                           // arrowheads, points and lines
                           "arrowSize", "arrowGetClosedAttr", "arrowGetPoints", "ptObjMake", "ptOriginMake",
                           "ptDrawMode", "lineMake", "lineReMake", "lineAngleResult",
                           // the printing state
                           "vwSetPrinting", "vwSetPrintBanner", "vwSetPrintPageProc",
                           // window and geometry services of the views
                           "ActivateCurView", "vwListEnvelope",
                           // input tracking and the last values
                           "ieTrack", "ieTrackMode", "ieClear", "ieGetPtBuf", "setLastPt", "setLenAng", "setLastLen",
                           // clumps, symbols and instances
                           "clumpMake", "clumpMake2", "symbOffsetXform", "instMake"})
    EXPECT_TRUE(names.count(name)) << name;
  // ellipses and the chain accumulator
  for (const char* name : {"elMakeEllipseArc1", "chainBeginPoints", "chainAddPoint", "chainEndPoints"})
    EXPECT_TRUE(names.count(name)) << name;
  // the region fill
  for (const char* name : {"fillMakeA", "fillXlateIn", "fillXlateOut"}) EXPECT_TRUE(names.count(name)) << name;
  // the crosshatch
  for (const char* name : {"hatchChange", "hatchMakeGrp", "getGroup", "getObjs", "getHatchNumLines",
                           "getHatchRotation", "getHatchScale", "getHatchName", "getHatchNameLen", "getHatchLine",
                           "getHatchStyleOffset", "getHatchStyleRotation", "getHatchStyleSpacing",
                           "getHatchStyleLineSpace", "getHatchStylePhaseAngle", "getHatchStyleLines",
                           "getHatchStyleLinephase", "getHatchStyleNumPattern", "getHatchStylePattern"})
    EXPECT_TRUE(names.count(name)) << name;
  // the volume's member copies
  EXPECT_TRUE(names.count("volumeMembersOfClass"));
  // the lights' frames the shaded display reads
  for (const char* name : {"lightGetOrigin", "lightGetDirection"}) EXPECT_TRUE(names.count(name)) << name;
  // sheet pages and plotting
  for (const char* name : {"vwSheetBoxToScreenBox2", "vwGetScaleKind"}) EXPECT_TRUE(names.count(name)) << name;
  // trimming a curve to a piece
  EXPECT_TRUE(names.count("doReParam"));
  // the object operators and matrices plug-ins transform with
  for (const char* name : {"aDelete", "aTransform", "grpXform", "xformRotate", "xformPreTranslate"})
    EXPECT_TRUE(names.count(name)) << name;
  // polygon selection
  EXPECT_TRUE(names.count("polySelectGroup"));
  // translators register through it
  EXPECT_TRUE(names.count("xlateLoad"));
}
