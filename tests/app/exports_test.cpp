// The program's dynamic symbols hold the functions plug-ins call back.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tests/kit/checker.h"

namespace {

// nm's listing of the defined dynamic symbols of a file ("-D", or with
// "-DC" demangled), read once a process: the cases ask for the same few
// files again and again, and a listing of the sanitized program is long.
const checker::Run& nmListing(const std::string& flags, const std::string& path) {
  static std::map<std::pair<std::string, std::string>, checker::Run> listed;
  auto it = listed.find({flags, path});
  if (it == listed.end())
    it = listed.emplace(std::pair{flags, path}, checker::run({"nm", flags, "--defined-only", path})).first;
  return it->second;
}

}  // namespace

TEST(ProgramExports, PluginCallbacksAreDynamicSymbols) {
  const checker::Run& nm = nmListing("-D", kxPath(KX_PROGRAM_DIR, "/Kestrune"));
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
  // the IGES boundaries' chains and the unit square, beside the listed conversions
  for (const char* name : {"makeObjectTableLine", "checkObjectTableLine", "checkObjectTableLineD", "igesUnitSquareLoop"})
    EXPECT_TRUE(names.count(name)) << name;
  // the system-font table
  EXPECT_TRUE(names.count("addrListFont"));
  // translators register through it
  EXPECT_TRUE(names.count("xlateLoad"));
}

// Plug-ins reach the frame calculator's members by their C++ names in both
// editions, constructors and destructors in every variant the compiler calls.
TEST(ProgramExports, FrameCalculatorMembersAreDynamicSymbols) {
  for (const char* program : {"Kestrune", "KestruneCustom"}) {
    const checker::Run& nm = nmListing("-D", kxPath(KX_PROGRAM_DIR, "/") + std::string(program));
    KX_ASSERT_CHECKER(nm) << "nm could not read " << program;
    const checker::Run& nmC = nmListing("-DC", kxPath(KX_PROGRAM_DIR, "/") + std::string(program));
    KX_ASSERT_CHECKER(nmC) << "nm could not read " << program;
    for (const char* mangled : {"_ZN10CTransformC1Ev", "_ZN10CTransformC2Ev", "_ZN10CTransformD0Ev",
                                "_ZN10CTransformD1Ev", "_ZN10CTransformD2Ev", "_ZN9CCurTransC1Ev", "_ZN9CCurTransC2Ev",
                                "_ZN9CCurTransD0Ev", "_ZN9CCurTransD1Ev", "_ZN9CCurTransD2Ev", " uAssertMesg\n"})
      EXPECT_NE(nm.out.find(mangled), std::string::npos) << program << ": " << mangled;
    for (const char* member :
         {"CTransform::TransformPoint(double*)", "CTransform::TransformPoint(double const*, double*)",
          "CTransform::TransformVector(double*)", "CTransform::TransformVector(double const*, double*)",
          "CTransform::GetXform(double*)", "CTransform::Invert()", "CTransform::RotateByZ(double)",
          "CTransform::Set(double*, double*, double*, double*)", "CTransform::SetIdentity()",
          "CTransform::TranslateBy(double*)", "CTransform::Transpose()", "CTransform::MultiplyBy(CTransform&)",
          "CTransform::SetRotation(double, double, double)", "CTransform::GetInverse()",
          "CCurTrans::Push(bool)", "CCurTrans::Push(CTransform*)", "CCurTrans::Pop()", "CCurTrans::Pop(CTransform**)",
          "CCurTrans::GetCopy()", "CCurTrans::GetInverse()", "CCurTrans::Invert()",
          "CCurTrans::MultiplyBy(CTransform&)", "CCurTrans::ScaleBy(double, double, double)",
          "CCurTrans::ScalePoint(double*)", "CCurTrans::SetScale(double, double, double)",
          "CCurTrans::SetTranslation(double*)", "CCurTrans::TransformPoint(double*)",
          "CCurTrans::TransformPoint(double const*, double*)", "CCurTrans::TransformVector(double*)",
          "CCurTrans::TransformVector(double const*, double*)", "CCurTrans::TranslateBy(double*)",
          "typeinfo for CTransform", "vtable for CCurTrans"})
      EXPECT_NE(nmC.out.find(std::string(" ") + member + "\n"), std::string::npos) << program << ": " << member;
  }
}

namespace {

std::set<std::string> definedDynamic(const std::string& path) {
  const checker::Run& nm = nmListing("-D", path);
  EXPECT_TRUE(nm.exitedZero()) << "nm could not read " << path;
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  for (std::string s; std::getline(lines, s);) {
    size_t space = s.rfind(' ');
    if (space != std::string::npos) names.insert(s.substr(space + 1));
  }
  return names;
}

// The plain functions of the plug-in interface library's list.
std::vector<std::string> pluginFunctions() {
  std::ifstream in(kxPath(KX_SOURCE_DIR, "/hostlink/names.list"));
  EXPECT_TRUE(in);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string kind, group, name;
    f >> kind >> group >> name;
    if (kind == "c") out.push_back(name);
  }
  return out;
}

// Names the library answers itself where the program lacks them: the
// standard edition has no shaded view to call back from, and no edition
// answers IsJISMSByte.
const std::set<std::string> kAnsweredByLibrary = {"IsJISMSByte", "SetGobjectOpenGLCallback",
                                                  "SetInitializeOpenGLCallback", "SetInitializeOpenGLLightCallback"};

// Listed names whose function has not landed yet, each with its issue. The
// list only shrinks: a name that becomes exported must leave it. Names that
// once shared a body behave each as its own function: when they land,
// getNext and nextObj answer as PrevPara, and ldimflags as adimflags.
const std::map<std::string, int> kMissing = {};

}  // namespace

TEST(ProgramExports, EveryPluginFunctionIsADynamicSymbolOfBothEditions) {
  for (const char* program : {"Kestrune", "KestruneCustom"}) {
    SCOPED_TRACE(program);
    const std::set<std::string> names = definedDynamic(kxPath(KX_PROGRAM_DIR, "/") + std::string(program));
    for (const std::string& name : pluginFunctions()) {
      if (kAnsweredByLibrary.count(name)) continue;
      auto missing = kMissing.find(name);
      if (missing == kMissing.end())
        EXPECT_TRUE(names.count(name)) << name;
      else
        EXPECT_FALSE(names.count(name)) << name << " is exported now: take it off the missing list (issue "
                                        << missing->second << ")";
    }
    for (const char* ordinal :
         {"uiValString", "uiLookupName", "windFindDialog", "windLink", "uiSetEventHook", "uiCheckMonochrome"})
      EXPECT_TRUE(names.count(ordinal)) << ordinal;
  }
}

// A listed name that a loaded library also defines could bind a plug-in's
// call to that library instead of the program.
TEST(ProgramExports, NoLoadedLibraryDefinesAPluginFunction) {
  const std::vector<std::string> listed = pluginFunctions();
  for (const char* program : {"Kestrune", "KestruneCustom"}) {
    SCOPED_TRACE(program);
    const checker::Run ldd = checker::run({"ldd", kxPath(KX_PROGRAM_DIR, "/") + std::string(program)});
    KX_ASSERT_CHECKER(ldd);
    int checked = 0;
    std::istringstream lines(ldd.out);
    for (std::string s; std::getline(lines, s);) {
      size_t arrow = s.find("=> ");
      if (arrow == std::string::npos) continue;
      std::string path = s.substr(arrow + 3, s.find(" (", arrow) - arrow - 3);
      bool named = false;
      for (const char* lib : {"libplatform", "libstdc++", "libc.", "libm.", "libz.", "libX11.", "libfreetype",
                              "libfontconfig", "libGL."})
        named = named || path.find(std::string("/") + lib) != std::string::npos;
      if (!named) continue;
      ++checked;
      const std::set<std::string> defined = definedDynamic(path);
      for (const std::string& name : listed) EXPECT_FALSE(defined.count(name)) << name << " in " << path;
    }
    EXPECT_GE(checked, 3) << ldd.out;  // at least libplatform, libstdc++ and libc
  }
}

// The Custom edition's additions and the two variables: only that edition
// exports the additions and the drawing window; both the operand stack.
TEST(ProgramExports, TheCustomEditionAddsItsFunctionsAndTheDrawingWindow) {
  const std::set<std::string> additions = {
      "SetGobjectOpenGLCallback", "SetInitializeOpenGLCallback", "SetInitializeOpenGLLightCallback",
      "glSendLightSetup", "fePushExecStack", "fePushExecStop", "feExecStackHeight", "ieSetTrackData",
      "ieGetTrackMoveProc", "ieGetTrackData", "ieSetSheetEventFn", "uCallProc3", "vwCurXform4",
      "vwGetCurWindowRect2"};
  const std::set<std::string> custom = definedDynamic(kxPath(KX_PROGRAM_DIR, "/KestruneCustom"));
  const std::set<std::string> standard = definedDynamic(kxPath(KX_PROGRAM_DIR, "/Kestrune"));
  for (const std::string& name : additions) {
    EXPECT_TRUE(custom.count(name)) << name;
    EXPECT_FALSE(standard.count(name)) << name;
  }
  EXPECT_TRUE(custom.count("feOpStack"));
  EXPECT_TRUE(standard.count("feOpStack"));
  EXPECT_TRUE(custom.count("vwCurSheetWin"));
  EXPECT_FALSE(standard.count("vwCurSheetWin"));
}
