// Every script procedure the program runs by name, in one place. Each runs
// on a fresh execution stack under errorcheck, so an error inside it ends
// that run only and is printed.
#pragma once

#include <cstdint>

#include "fe/obj.h"

namespace feproc {
// Procedures run without operands.
inline constexpr const char* kPostToolPalette = "aPostToolPalette";
inline constexpr const char* kZoomAll = "aZoomAll";
inline constexpr const char* kModeSelectSetup = "aModeSelectSetup";
inline constexpr const char* kObjScratchReset = "aObjScratchReset";
inline constexpr const char* kAutoSaveSave = "autoSaveSave";
inline constexpr const char* kAutoSaveAs = "aAutoSaveAs";
inline constexpr const char* kClearSelection = "aClearSelection";
inline constexpr const char* kDocToolType = "aDocToolType";
inline constexpr const char* kInstallDelFlags = "InstallDelFlags";
inline constexpr const char* kGetSelTypeNameArray = "aGetSelTypeNameArray";
inline constexpr const char* kGetSelTypeNameArrayDel = "aGetSelTypeNameArrayDel";
inline constexpr const char* kColMaskListUpdate = "aColMaskListUpdate";
inline constexpr const char* kSaveAsInNoMemory = "aSaveAsInNoMemory";
inline constexpr const char* kWheelZoomMinus = "aWheelZoomMinus";
inline constexpr const char* kWheelZoomPlus = "aWheelZoomPlus";
inline constexpr const char* kPrefFile = "aPrefFile";          // leaves the path
inline constexpr const char* kPrefFileErr = "aPrefFileErr";    // leaves a second path
inline constexpr const char* kBuildLnFontNoUse = "aBuildLnFontNoUse";
inline constexpr const char* kPutSelectedValue = "putSelectedValue";  // leaves a boolean
inline constexpr const char* kLineUpdateNameArray = "aLineUpdateNameArray";
inline constexpr const char* kAcrUpdateNameArray = "aAcrUpdateNameArray";
inline constexpr const char* kFillUpdateNameArray = "aFillUpdateNameArray";
inline constexpr const char* kCrosshatchUpdateNameArray = "aCrosshatchUpdateNameArray";
inline constexpr const char* kEllipseUpdateNameArray = "aEllipseUpdateNameArray";
inline constexpr const char* kRadialDimUpdateNameArray = "aRadialDimUpdateNameArray";
inline constexpr const char* kLinearDimUpdateNameArray = "aLinearDimUpdateNameArray";
inline constexpr const char* kGroupsUpdateNameArray = "aGroupsUpdateNameArray";
inline constexpr const char* kSymbolsUpdateNameArray = "aSymbolsUpdateNameArray";
inline constexpr const char* kLightsUpdateNameArray = "aLightsUpdateNameArray";
inline constexpr const char* kVolumeUpdateNameArray = "aVolumeUpdateNameArray";
inline constexpr const char* kWallsUpdateNameArray = "aWallsUpdateNameArray";
inline constexpr const char* kBitMapUpdateNameArray = "aBitMapUpdateNameArray";
inline constexpr const char* kTextUpdateNameArray = "aTextUpdateNameArray";
inline constexpr const char* kSplineUpdateNameArray = "aSplineUpdateNameArray";
inline constexpr const char* kAngularDimUpdateNameArray = "aAngularDimUpdateNameArray";
inline constexpr const char* kGdtUpdateNameArray = "aGDTUpdateNameArray";
inline constexpr const char* kBalloonsUpdateNameArray = "aBalloonsUpdateNameArray";
inline constexpr const char* kParamBadRigid = "aParamBadRigid";  // a resolve's rigid group lacks points
// Procedures run with one operand.
inline constexpr const char* kRecentFileAppend = "aRecentFileAppend";  // document name
inline constexpr const char* kAlert = "aAlert";                        // message string
inline constexpr const char* kLoadPrefsHook = "aLoadPrefsHook";        // preferences path
inline constexpr const char* kKillSheet = "aKillSheet";                // sheet
inline constexpr const char* kNewWind = "aNewWind";                    // document window
inline constexpr const char* kMenuExec = "aMenuExec";                  // procedure or null
inline constexpr const char* kMenuExecHelp = "aMenuExecHelp";          // help id
inline constexpr const char* kDialogExec = "aDialogExec";              // item-dictionary entry
// Procedures run with several operands (feProcRunValues).
inline constexpr const char* kSetScrollHook = "aSetScrollHook";  // horizontal, vertical position
inline constexpr const char* kScrollSheet = "aScrollSheet";      // sheet, dx, dy
inline constexpr const char* kOnKey = "onKey";                   // key code, one-character string
// Texts run as they are, or as printf formats.
inline constexpr const char* kIconArrayLength = "aIconArray1 length aSetIconArrayLength";
inline constexpr const char* kMenuUpdateHook = "mark %d aMenuUpdateHook cleartomark";
inline constexpr const char* kClearFeedback = "10 aClearFeedback";
inline constexpr const char* kThermUpdate = "%d aThermUpdate";
// The dimensions': the pointer over a text (1) or not (0); their feedback.
inline constexpr const char* kDimenTrackHook = "%d aDimenTrackHook";
inline constexpr const char* kADimenFeedback = "aADimenFeedback aFeedbackSetup";
inline constexpr const char* kFeedBoxShowDim = "aFeedBoxShowDim";
inline constexpr const char* kOnModifier = "mark  %d %d onModifier cleartomark";  // changed / 8, new / 8
inline constexpr const char* kCursClaw = "3 aCursClaw aUseCursor";
inline constexpr const char* kLStylesReset = "/aLStyles [] adict store";
inline constexpr const char* kSaveWind = "/tempSheet aCurSheet def /tempWind aCurSheet /window get def";
inline constexpr const char* kSetWind = "aCurSheet /window tempWind put";
inline constexpr const char* kLoadWind = "tempSheet /window tempWind put";
inline constexpr const char* kPlotShowOff = "/storedVal aCurDoc /plotshow get def aCurDoc /plotshow false put";
inline constexpr const char* kPlotShowBack = "aCurDoc /plotshow storedVal put";
// The PDF export's: the attachment list, the export with the script's
// settings, and the copy's sheets zoomed about their centre.
inline constexpr const char* kAttachListN = "AttachListN";  // leaves the count
inline constexpr const char* kFileNameAt = "aFileNameAr %d get";                // leaves a path
inline constexpr const char* kFileDescriptionAt = "aFileDescriptionAr %d get";  // leaves a text
inline constexpr const char* kAttachListDown = "/AttachListN AttachListN 1 sub store";
// Its failure is raised inside and reported as any error of a snippet is.
inline constexpr const char* kPdfOut = "/(pdf) aFileName flagsAttach aExportAccuracy aExportSelectOnly aPDFOut";
inline constexpr const char* kFlagsAttachOff = "/flagsAttach 0 store";
inline constexpr const char* kPlotShowOn = "aCurDoc /plotshow true put";
inline constexpr const char* kScaleSheetAtCenter = "1 aSheetCenter aSheetCenter aScaleSheet2";  // sheet zoom --
// A spline refitted without some of its handles, on the operand stack,
// stored in the old one's place; deselected as a whole when the old was not.
inline constexpr const char* kStoreObj = "/obj exch store obj aStore";
inline constexpr const char* kDeselectObj = "obj 0 aSelect";
}  // namespace feproc

// Runs the named procedure; 0 or the error raised inside it.
int feProcRun(const char* name);
// The same with a counted copy of the operand pushed first.
int feProcRunWith(const char* name, const FeObj* operand);
// The same with counted copies of the values pushed first, in order; what it
// leaves above the stack's depth before is cleared afterwards.
int feProcRunValues(const char* name, const FeObj* values, int32_t count);
// Runs the text with the integer put in its one %d.
int feProcRunInt(const char* format, int32_t n);
