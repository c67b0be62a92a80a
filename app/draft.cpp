#include "app/draft.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/errnames.h"
#include "app/misc.h"
#include "app/objattr.h"
#include "app/objops.h"
#include "app/pmw.h"
#include "app/queryop.h"
#include "app/tarvin.h"
#include "app/ticket.h"
#include "app/translateop.h"
#include "app/uistart.h"
#include "base/alloc.h"
#include "base/ini.h"
#include "base/log.h"
#include "base/message.h"
#include "base/sysbase.h"
#include "base/translate.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/arrow.h"
#include "classes/chain.h"
#include "classes/clstool.h"
#include "classes/contain.h"
#include "classes/ellipse.h"
#include "classes/fill.h"
#include "classes/grid.h"
#include "classes/hatch.h"
#include "classes/instanc.h"
#include "classes/light.h"
#include "classes/line.h"
#include "classes/point.h"
#include "classes/pcurve.h"
#include "classes/ptmark.h"
#include "classes/surface.h"
#include "classes/symb.h"
#include "classes/ver2d.h"
#include "classes/volume.h"
#include "classes/wall.h"
#include "classes/walljoin.h"
#include "dimension/adimen.h"
#include "dimension/ldimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimen.h"
#include "dimension/gdt.h"
#include "dimension/parstore.h"
#include "dimension/resolve.h"
#include "exchange/clip.h"
#include "exchange/defdir.h"
#include "exchange/pdfexportop.h"
#include "exchange/picture.h"
#include "exchange/xlate.h"
#include "freeform/loop.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/splclass.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/conwin.h"
#include "fe/exec.h"
#include "fe/newbio.h"
#include "fe/obj.h"
#include "model/ctab.h"
#include "model/ctabc.h"
#include "model/ctabop.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/event.h"
#include "model/docdict.h"
#include "model/expr.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/layer.h"
#include "model/layerop.h"
#include "model/lnfont.h"
#include "model/lnfontop.h"
#include "model/pen.h"
#include "model/penop.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/style.h"
#include "model/styleop.h"
#include "model/tbl.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "model/vertexop.h"
#include "text/balloon.h"
#include "text/bom.h"
#include "text/fntmeasure.h"
#include "text/font.h"
#include "text/txobj.h"
#include "tools/chamfer.h"
#include "tools/clip.h"
#include "tools/constr.h"
#include "tools/dafeed.h"
#include "tools/fillet.h"
#include "tools/iehover.h"
#include "tools/info.h"
#include "tools/ietrack.h"
#include "tools/nearest.h"
#include "tools/plotdrag.h"
#include "tools/polysel.h"
#include "tools/ptsel.h"
#include "tools/sel.h"
#include "tools/snap.h"
#include "tools/subdiv.h"
#include "tools/trace.h"
#include "tools/track.h"
#include "tools/tracksnap.h"
#include "tools/trim.h"
#include "tools/unfold.h"
#include "tools/vwflat.h"
#include "tools/viewtrack.h"
#include "ui/cursor.h"
#include "ui/etxtctl.h"
#include "ui/event.h"
#include "ui/filepicker.h"
#include "ui/files.h"
#include "ui/menu.h"
#include "ui/menucmd.h"
#include "ui/picctl.h"
#include "ui/plugin.h"
#include "ui/print.h"
#include "ui/splash.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"
#include "ui/wind.h"
#include "ui/windproc.h"
#include "gx/dpmouse.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/forms.h"
#include "gx/gx.h"
#include "gx/gxcore.h"
#include "gx/gxplot.h"
#include "view/preview.h"
#include "view/vdef.h"
#include "view/vwdraw.h"
#include "view/vwevent.h"
#include "view/vwframe.h"
#include "view/vwio.h"
#include "view/undo.h"
#include "view/vc.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwpage.h"
#include "view/vwprint.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

// The Windows user interface starts before the interpreter's own built-ins
// are registered.
void apiStep() {
  appSeams.uiInit();
  feApiInit();
}
void uiExitStep() { appSeams.uiExit(); }

constexpr DraftStep kGroup5[] = {{"feApiInit", apiStep}, {"translateInit", translateOpsInit}};
void programDictStep() { programDictInit(); }

constexpr DraftStep kGroup6[] = {
    {"programDictInit", programDictStep}, {"errNamesInit", errNamesInit}, {"hitRadInit", hitRadInit}};
constexpr DraftStep kGroup7[] = {{"miscOpsInit", miscOpsInit}};
constexpr DraftStep kGroup9[] = {{"createAttrInit", createAttrInit}, {"ctabInit", ctabInit}, {"layerInit", layerInit},
                                 {"objInit", objInit}, {"vertexInit", vertexInit}, {"styleInit", styleInit}};
constexpr DraftStep kGroup10[] = {{"gridInit", gridInit}, {"ctmInit", ctmInit},       {"penInit", penInit},
                                  {"sieveInit", sieveInit}, {"trackInit", trackInit}, {"vwInit", vwInit},
                                  {"nearestInit", nearestInit}};
constexpr DraftStep kGroup11[] = {{"vcInit", vcInit},       {"selInit", selInit},    {"unitInit", unitInit},
                                  {"chamferInit", chamferInit}, {"filletInit", filletInit}, {"trimInit", trimInit}};
constexpr DraftStep kGroup12[] = {{"arrowInit", arrowInit}, {"exprInit", exprInit},  {"ptSelInit", ptSelInit},
                                  {"undoInit", undoInit},  {"docInit", docInit},   {"traceInit", traceInit},
                                  {"selPolyInit", selPolyInit}};
constexpr DraftStep kGroup13[] = {{"ieInit", ieInit}, {"subDivideInit", subDivideInit}, {"constrInit", constrInit}};
constexpr DraftStep kGroup14[] = {{"ver2DInit", ver2DInit}, {"hatchInit", hatchInit}, {"fillInit", fillInit},
                                  {"daInit", daInit}};
constexpr DraftStep kGroup15[] = {
    {"winClassInit", winClassInit}, {"ballInit", ballInit},     {"bomInit", bomInit},       {"gdtInit", gdtInit},
    {"userFolderInit", userFolderInit}, {"isAnyObjInit", isAnyObjInit}, {"ticketInit", ticketInit},   {"lnfontPicInit", lnfontPicInit},
    {"envelopeInit", envelopeInit},   {"docdictInit", docdictInit},  {"lightClassInit", lightClassInit}, {"volumeInit", volumeInit},
    {"formsInit", formsInit}};
constexpr DraftStep kGroup16[] = {{"resolveInit", resolveInit}};
constexpr DraftStep kGroup17[] = {{"linefontInit", linefontInit}};

// Group 8 (the FE path) runs between groups 7 and 9; see draftInit.
constexpr std::array<std::span<const DraftStep>, 12> kGroups = {
    kGroup5, kGroup6, kGroup7, kGroup9, kGroup10, kGroup11, kGroup12, kGroup13, kGroup14, kGroup15, kGroup16, kGroup17};

// The styles', layers' and colours' tables and lists go with the object model.
void objCloseStep() {
  // The classes whose tables the object model's own close does not reach.
  gdtClose();
  fillExit();
  winClassExit();
  arcExit();
  lineExit();
  styleClose();
  layerClose();
  ctabOpClose();
  ctabClose();
  unitClose();  // its table and check lists are made again by the next start
  objClose();
  // The scripts' event procedures are values of the interpreter, which goes later.
  queryOpsClose();
  // The modules subscribe again when the program starts again in the same
  // process; the table holds only twelve.
  eventClose();
}

// The hover assistant, the snap feedback and the info palette let go of the
// objects and view they hold before the documents go.
void docCloseStep() {
  ieHoverClose();
  daClose();
  ptSelClose();
  selClose();
  infoClose();
  loopClose();  // the last loop graph holds counts on curves and faces
  docClose();
}

constexpr DraftStep kClose[] = {
    {"linefontClose", linefontClose}, {"lightExit", lightExit}, {"ballClose", ballClose},
    {"docClose", docCloseStep},      {"vwFreeViewStack", vwDocClose}, {"ctmClose", ctmClose},
    {"objClose", objCloseStep},  {"translateClose", translateClose}, {"uiExit", uiExitStep},
    {"feClose", nullptr},       {"gxExit", gxExit},         {"consoleClose", consoleClose}};

// The interpreter's and the services' messages reach the user through
// uError, and out-of-memory scripts run under the interpreter's catcher. Set
// before the interpreter starts, so that an unreadable image is reported.
void showFeMessage(const char* text) { uError(0, text, nullptr); }
void vectMessage(int32_t id, const char* text, const char* arg) { uError(id, text, arg); }
int translateRun(const char* text, int32_t length) {
  std::string line(text, static_cast<size_t>(length));
  return feExecute(line.c_str());
}
void showBusy() { dpShowSpin(); }
void busyCursor(bool on) {
  if (on) dpShowSpin();
  else dpHideSpin();
}
void deviceMoveTo(int32_t x, int32_t y) { gxMoveTo(POINT{x, y}); }
void deviceLineTo(int32_t x, int32_t y) { gxLineTo(POINT{x, y}); }
int64_t deviceLimit() { return gxCore.limitK; }
// The dash engine scales patterns by the current sheet's drawing scale.
const char* linefontName(int32_t font) {
  const char* text = nullptr;
  int32_t length = 0;
  return linefontNumToName(font, &text, &length) == 0 ? text : nullptr;
}
double screenPixelsPerInch() {
  double x = 0, y = 0, mean = 0;
  gxGetResolution(&x, &y, &mean);
  return x;
}
uint16_t* docArrowBits() {
  DocData* data = docDataCur();
  return data ? &data->arrowBits : nullptr;
}
const char* linefontNames() { return linefontTable() ? tblNameList(linefontTable()) : nullptr; }
bool curDocLayers(LayerDocRef* ref) {
  DocData* dd = docDataCur();
  if (!dd) return false;
  ref->table = &dd->layerTable;
  ref->workLayer = &dd->workLayer;
  return true;
}
void* docLayersCopy(const void* from) {
  return from ? layerTblCopy(static_cast<NamedTbl*>(const_cast<void*>(from))) : layerTblNew(1);
}
void docLayersFree(void* table) { layerTblFree(static_cast<NamedTbl*>(table)); }
void* docColorsNew() { return ctabNew(); }
// Scripts may hold the table too: the document drops only its reference.
void docColorsFree(void* table) { ctabRelease(static_cast<ColorTable*>(table)); }
void docColorsCurrent(void* table) { ctabSetCur(static_cast<ColorTable*>(table)); }
void docColorsIO(IOStream* s, void** table) { ctabIO(static_cast<ColorTable*>(*table), s); }
void docColorsCopy(void* to, const void* from) {
  auto* dst = static_cast<ColorTable*>(to);
  ctabCopy(static_cast<const ColorTable*>(from), &dst);
}
ColorTable* defaultDocColors() {
  Doc* doc = vwGetDefaultDoc();
  DocData* dd = doc ? docDataOf(doc) : nullptr;
  return dd ? static_cast<ColorTable*>(dd->colorTable) : nullptr;
}

bool idColor(int32_t id, uint16_t rgb[3]) {
  const uint16_t* c = GetIDColor(id);
  if (!c) return false;
  std::copy_n(c, 3, rgb);
  return true;
}

// The window procedure reaches the cursors through the frame's seams, so
// that each has one owner.
void connectWindowProcedure() {
  uiSeams.uiHelpMode = [](int32_t request) { return appSeams.uiHelpMode(request); };
  uiSeams.uiSetCursor = [](int32_t id) { appSeams.uiSetCursor(id); };
  uiSeams.uiRecordEvent = [](const MSG* msg) { appSeams.uiRecordEvent(msg); };
  uiSeams.menuOwnerDraw = menuOwnerDraw;
  uiSeams.menuSelectItem = menuSelectItem;
  uiSeams.menuExecCmd = menuExecCmd;
  uiSeams.appActivated = appRequestPickerNotTopmost;
  uiSeams.blinking = selBlinking;
}

// A document read with a windowed sheet opens its window through the
// script's "aNewWind"; a window that cannot be made leaves no record.
HWND openDocWindow(Doc* doc, Sheet*, const RECT* r) {
  const int32_t rect[4] = {r->left, r->top, r->right, r->bottom};
  Wind* w = nullptr;
  windNewDocWindow(rect, doc && doc->name ? doc->name : "", &w);
  if (!w) return HWND{};
  if (!w->hwnd) {
    windRelease(w);
    return HWND{};
  }
  return w->hwnd;
}

// Drawing takes the interface's colours, brushes and fonts; the interface
// takes its colours from the current document's table.
void connectWindows() {
  uiColorSeams.idColor = idColor;
  uiColorSeams.inverted = ctabInverted;
  uiColorSeams.setInverted = ctabSetInverted;
  uiColorSeams.monochrome = [](bool on) { ctabMonochrome(on ? 1 : 0); };
  uiConnectFrame();
  splashSeams.showSpin = dpShowSpin;
  splashSeams.hideSpin = dpHideSpin;
  splashSeams.pumpMessages = [] { appPumpMessages(0); };
  gxSeams.colorRef = uiColorRef;
  gxSeams.docBrush = uiDocBrush;
  gxSeams.getFont = uiGxFont;
  exprSeams.uiSysInfo = uiSysInfo;
  achklSeams.uiValString = uiValString;
  connectWindowProcedure();
  docUiSeams.setPrintHook = uiSetPrintHook;
  vwIoSeams.printerBlockOk = uiPrintSetupCheck;
  printSeams.setAttn = evSetAttn;
  printSeams.setModeless = evSetModeless;
  vwDocConnectPrint();
  // Menus and pictures draw by the icon size the splash reads.
  menuSeams.largeIcons = [] { return largeIconsSetting != 0; };
  picSeams.largeIcons = [] { return largeIconsSetting; };
  picSeams.dibToBitmap = uiDibToBitmap;
  picSeams.drawIcon = [](HDC dc, int32_t x, int32_t y, HICON icon) { DrawIcon(dc, x, y, icon); };
}

// The input tracking and the current objects: the classes' last values, the
// object model's current-object list, the end of a command, undo's look at
// the point buffer.
void connectTools() {
  classToolSeams.setLastPt = setLastPt;
  classToolSeams.setLastLen = setLastLen;
  classToolSeams.setLastAng = setLastAng;
  objSeams.curObjRemove = [](GObj* obj) { curObjRemove(obj); };
  objSeams.modelVarsChanged = curObjChanged;
  viewSeams.modelChanged = curObjsChanged;
  viewSeams.aCmdEnd = [] { aCmdEnd(); };
  docUiSeams.cmdEnd = [] { aCmdEnd(); };
  undoSeams.inputPoints = [] {
    int32_t count = 0;
    ieGetPtBuf(nullptr, &count);
    return count;
  };
  undoSeams.ieClear = ieClear;
  // The snap feedback, settings and alignment directions; the selection.
  daConnect();
  selConnect();
  // The info palette's field list and its refresh after each command.
  infoConnect();
  ieHoverConnect();
}

// The drawing classes reach the model's init and close tables, the point
// markers and the arrowhead style words; the busy cursor is the frame's.
void connectClasses() {
  gobjectSeams.lineInit = lineInit;
  gobjectSeams.pointInit = pointInit;
  gobjectSeams.arcInit = arcInit;
  gobjectSeams.ellipseInit = ellipseInit;
  gobjectSeams.chainInit = chainInit;
  gobjectSeams.textInit = txInit;
  txConnect();
  fntConnectStyles();
  fntConnectMeasure();
  gobjectSeams.dimInit = dimInit;
  gobjectSeams.dimClose = dimClose;
  dimSubclassSeams.ldimenInit = ldimenInit;
  dimSubclassSeams.adimenInit = adimenInit;
  dimSubclassSeams.arclendiInit = arclendiInit;
  dimConnect();
  // The free-form curves under "curve", and the splines lines, arcs and
  // ellipses turn into.
  gobjectSeams.myCurveInit = myCurveInit;
  splineSeams.MakeSpline = splMakeSplineObj;
  splineSeams.splMakeSegment = splMakeSegmentObj;
  arcGeomSeams.curveIntersect = mcArcIntersect;
  objSeams.splineClose = splineExit;
  selPolySeams.splineFirstPt = splineFirstPt;
  objSeams.ellipseClose = ellipseExit;
  objSeams.chainClose = chainExit;
  arcGeomSeams.ellipseArc = elMakeEllipseArc1;
  gobjectSeams.containerInit = containerInit;
  gobjectSeams.surfaceInit = surfaceInit;
  surfaceSeams.pcurveInit = pcurveInit;
  surfaceSeams.pcurveExit = pcurveExit;
  // NURBS surfaces, and the surfaces of revolution "aRSweep" makes of them.
  surfaceSeams.nurbsurfInit = nurbsurfInit;
  surfaceSeams.nurbsurfExit = nurbsurfExit;
  objOpsSeams.revolve = nurbSurfRevolve;
  objSeams.surfaceClose = surfaceExit;
  objSeams.pointClose = pointExit;
  objSeams.ptDraw = ptDraw;
  lineArrowSeams.styleWord = arcOrLineStyleWord;
  objSeams.arrowAllowance = arcArrowAllowance;
  lineSeams.arcCentreCount = arcCentreCount;
  arcGeomSeams.lineMake = lineMake;
  classToolSeams.spin = dpSpin;
  classToolSeams.busy = busyCursor;
  classToolSeams.dxMode = dxModeGet;
  // The snap assistant and the pick hooks classes draw through.
  snapConnect();
  // The grid: each document's slice, its "grid" key, a view's grid toggle.
  docDataOwners.gridSlice = gridDocEvent;
  docSliceOwners.grid = gridOfDocument;
  vwViewSeams.gridToggle = gridToggleView;
  // Placed symbols answer the object model and the reader; masters go with
  // their document.
  objSeams.instEnumMembers = instSeamMembers;
  objSeams.instPlacement = instSeamPlacement;
  ioSeams.dropsQuietly = instDropsQuietly;
  docDataOwners.symbolsFree = symbFreeAll;
  // Walls: their place in the container init, the instances holding walls,
  // and the idle pass recomputing the marked ones.
  containSeams.wallInit = wallInit;
  containSeams.wallExit = wallExit;
  instWallSeams.update = wallMarkInBox;
  selIdleSeams.wallUpdateOpenings = wallUpdateOpenings;
  connectTools();
}

// Every seam a lower floor offers and start-up fills, in one place. Two are
// filled where they must be: the product texts at the very start of WinMain
// (messages may be shown before this runs), and the image module takes the
// translation table's block store when it starts (feImageInit).
void connectServices() {
  feSeams.message = showFeMessage;
  feSeams.showBusy = showBusy;
  feSeams.pollAttn = evPollAttn;
  feSeams.attnPending = evAttnPending;
  allocSeams.runScript = feExecuteX;
  translateSeams.error = uError;
  // A panic is offered to the interface's event hook before its box.
  logSeams.uiEvent = [](int32_t kind, int64_t a, int64_t b, void* data) {
    return static_cast<int>(uiEventHook(kind, static_cast<intptr_t>(a), static_cast<intptr_t>(b), data));
  };
  translateSeams.runScript = translateRun;
  vectSeams.userError = vectMessage;
  feExecSeams.imageRead = feBReadPath;
  objSeams.checkAttn = evCheckAttn;
  vwConnectModelSeams();
  vwWPlaneConnectSeams();
  vdefConnectSeams();
  vwConnectDrawSeams();
  vwSheetConnectSeams();
  vwEventConnectSeams();
  gxSeams.isPrinting = vwIsPrinting;
  vwPageConnectSeams();
  vwToolOps.creatPlot = plotCreate;
  vwToolOps.view = viewFromPoints;
  vwToolOps.viewTrack = viewTrack;
  vwToolOps.viewTrackBox = viewTrackBox;
  vwToolOps.wplaneTrack = wplaneTrack;
  vwToolOps.unfoldTrack = unfoldTrack;
  vwToolOps.unfoldInfo = unfoldInfo;
  vwToolOps.flatten = vwViewFlatten;
  vwToolOps.clipCorners = vwClipCorners;
  viewSeams.vwIsPrinting = [] { return vwIsPrinting() != 0; };
  penViewSeams.isPrinting = [] { return vwIsPrinting() != 0; };
  ioSeams.unitsCode = unitGetMetric;
  unitsSeams.prefVarsDefine = docDefineUnitVars;
  unitsSeams.docSetMetric = docSetMetric;
  docSliceOwners.units = docUnitsSlice;
  docdictSeams.params = docParamsOf;
  docDataConnectOwners();
  ioSeams.styleRelease = styleIOClose;
  lnfontViewSeams.gxMoveTo = deviceMoveTo;
  lnfontViewSeams.gxLineTo = deviceLineTo;
  lnfontViewSeams.gxLineStyle = gxLineStyle;
  lnfontViewSeams.deviceLimit = deviceLimit;
  lnfontViewSeams.sheetScale = vwGetCurSheetScale;
  objSeams.linefontSelect = linefontSelect;
  objSeams.linefontNameToNum = linefontNameToNum;
  objSeams.linefontNumToName = linefontName;
  objSeams.lineFontNames = linefontNames;
  penViewSeams.screenRes = screenPixelsPerInch;
  penViewSeams.gxPenWidth16 = gxPenWidth16;
  objSeams.penSelect = penSelect;
  objSeams.penSizeGet = PenWidth;
  objSeams.penSizeSet = penNearest;
  objSeams.widestPen = penMaxWidth;
  objSeams.penNames = penSizeListShown;
  gxSeams.ctabInverted = ctabInverted;
  ctabSeams.defaultDocTable = defaultDocColors;
  ctabConnectObjSeams();
  layerSeams.curDoc = curDocLayers;
  layerConnectObjSeams();
  docDataOwners.layerTableCopy = docLayersCopy;
  docDataOwners.layerTableFree = docLayersFree;
  docDataOwners.colorTableNew = docColorsNew;
  docDataOwners.colorTableFree = docColorsFree;
  docDataOwners.colorTableSetCurrent = docColorsCurrent;
  docDataOwners.colorTableCopy = docColorsCopy;
  docDataOwners.colorTableIO = docColorsIO;
  lineArrowSeams.docArrowBits = docArrowBits;
  connectClasses();
  consoleSeams.owner = appMainWnd;
  appSeams.menuOwnerDraw = menuOwnerDraw;
  // A language switch copies from the program folder start-up provisions
  // from, and closes the frame to restart in the new language.
  feLangSeams.programFolder = [] { return uiPgmFolder(); };
  feLangSeams.mainWindow = [] { return appMainWnd().v; };
  filePickerSeams.owner = appMainWnd;
  filePickerSeams.pumpPaint = [] { appPumpPaint(0); };
  filePickerSeams.dirPathGet = defDirPathGet;
  consoleSeams.instance = appResInstance;
  docFileSeams.read = vwDocFileRead;
  docFileSeams.write = vwDocFileWrite;
  vwIoSeams.spin = dpSpin;
  vwIoSeams.busy = busyCursor;
  vwIoSeams.interrupted = evCheckAttn;
  vwIoSeams.translating = dxModeSet;
  // Translators run with the mode word set; a plug-in's go before it is freed.
  xlateSeams.modeSet = dxModeSet;
  uiPluginSeams.unloading = xlateUnloading;
  vwIoSeams.newDocWindow = openDocWindow;
  ioDefSegment(6, vwVdefSegment);
  ioSeams.previewStart = previewStart;
  ioSeams.preview = previewStep;
  undoConnectSeams();
  undoSeams.showBusy = [](bool on) { on ? dpShowSpin() : dpHideSpin(); };
  undoSeams.deleteFile = [](const char* path) {
    int32_t error = 0;
    uiDeleteFile(path, static_cast<int32_t>(std::strlen(path)), &error);
    return error;
  };
  connectWindows();
}

void runStep(const DraftStep& step) {
  appSeams.trace(step.name);
  if (step.fn) step.fn();
}

void checkInterrupt() {
  if (!evCheckAttn()) return;
  appSeams.bootWindow(0);
  std::exit(0);
}

void runFePath(uint32_t modifiers, bool imageLoaded) {
  appSeams.feExecute("/aFEPath {} def");
  if (modifiers & 2) return;
  std::string folder = appIniString("/Defaults/FEPath", uiPgmFolder().c_str());
  appSeams.fePushString(folder.data(), static_cast<int32_t>(folder.size()));
  appSeams.feExecute("/aFEPath exch def /aFEPath {//aFEPath exch aCat} def");
  if (imageLoaded) return;
  std::string lang = appIniString("/Defaults/LangFile", "");
  if (lang.empty()) {
    appSeams.feExecute("(lang.fe) aFEPath");
  } else {
    appSeams.fePushString(lang.data(), static_cast<int32_t>(lang.size()));
  }
  if (appSeams.feExecute("aTransRun") != 0) appSeams.feExecute("$error:ostack ==");
}

}  // namespace

std::span<const std::span<const DraftStep>> draftInitGroups() { return kGroups; }
std::span<const DraftStep> draftCloseChain() { return kClose; }

int draftInit() {
  std::string image = appProgramFileIn("feb");
  uint32_t modifiers = appSeams.curModifiers() | (dpMouseDown() ? 0x100u : 0u);
  connectServices();
  appSeams.trace("gxInit");
  gxInit();
  // The image is read before the inits register their classes: the classes
  // whose instances it can hold are known first.
  cursorClassDeclare();
  bool imageLoaded = false;
  if (appSwitch('f')) {
    consoleOpen();
    appSeams.feInitFresh();
    print("[draftInit] modifiers=%lx\n", static_cast<unsigned long>(modifiers));
  } else {
    appSeams.bootWindow(1);
    int rc = appSeams.feInit(image.c_str(), static_cast<int32_t>(image.size()));
    imageLoaded = rc == 0;
    // The image's systemdict already names every built-in: until start-up
    // ends, registration only checks that each gets the index it had.
    if (imageLoaded) appSeams.feSetFresh(false);
    // A missing image leaves the text sources to run; a damaged one has been
    // reported and deleted, and the next start copies a fresh one.
    if (rc != 0 && rc != FE_INVALIDFILEACCESS) {
      appSeams.bootWindow(0);
      return 2;
    }
  }
  // The translation tables keep their blocks in the image.
  appSeams.trace("feImageInit");
  feImageInit();
  checkInterrupt();
  for (size_t g = 0; g < kGroups.size(); ++g) {
    for (const DraftStep& step : kGroups[g]) runStep(step);
    if (g == 2) {  // after miscOpsInit: the script folder and the translations
      checkInterrupt();
      runFePath(modifiers, imageLoaded);
    }
    if (g + 1 < kGroups.size()) checkInterrupt();
  }
  // The image must have been made for exactly the built-ins just registered.
  // Checked on every start: it also marks where the list an image written in
  // this run carries ends.
  if (appSeams.imageCheck(image.c_str()) != 0) {
    appSeams.bootWindow(0);
    return 2;
  }
  if (!imageLoaded) {
    print("[draft.c] draftInit: (draft.fe) run [start]\n");
    int r = appSeams.feExecute("(draft.fe) aFEPath dup == run");
    print("[draft.c] draftInit: (draft.fe) run [e n d]\n");
    // The error that stopped the script, as the interpreter reports it.
    if (r != 0) appSeams.feExecute("handleerror");
    if (r == FE_INVALIDFILENAME || r == FE_INVALIDFILEACCESS) uError(3, "SCannot find '^0'.", "draft.fe");
    if (r != 0) {
      uError(104, "WError reading startup file.", "draft.fe");
      appSeams.bootWindow(0);
      return 1;
    }
  }
  appSeams.feSetFresh(true);
  appSeams.trace("defaultDirInit");
  defaultDirInit();
  appSeams.feExecute("aIconArray1 length aSetIconArrayLength");
  appSeams.feRunStart();
  appSeams.bootWindow(0);
  appSeams.trace("aPasteMenu");
  clipPasteMenu();
  appSeams.feExecute("aPostToolPalette");
  return 0;
}

void appDisconnectServices() {
  allocSeamsReset();
  logSeamsReset();
  translateSeamsReset();
  messageSeamsReset();
  feLangSeamsReset();
  consoleSeamsReset();
  feExecSeamsReset();
  feApiSeamsReset();
  feSeamsReset();
  feInstOps = {};
  feFileOps = {};
  tblSeamsReset();
  viewSeamsReset();
  lnfontViewSeamsReset();
  layerSeamsReset();
  layerViewSeamsReset();
  vectSeamsReset();
  gobjectSeamsReset();
  styleFontSeamsReset();
  fontSeamsReset();
  exprSeamsReset();
  docdictSeamsReset();
  ctabSeamsReset();
  unitsSeamsReset();
  objSeamsReset();
  penViewSeamsReset();
  lineArrowSeamsReset();
  ioSeamsReset();
  achklSeamsReset();
  gxSeamsReset();
  menuSeamsReset();
  eventSeamsReset();
  uiSeamsReset();
  uiPluginSeamsReset();
  picSeamsReset();
  printSeamsReset();
  uiFileSeamsReset();
  splashSeamsReset();
  etxtSeamsReset();
  windFrameSeamsReset();
  uiColorSeamsReset();
  filePickerSeamsReset();
  vwIoSeamsReset();
  vwViewSeamsReset();
  vwEventReset();
  docSeamsReset();
  vwSheetSeamsReset();
  vwSnapFeedbackSeamsReset();
  vwToolOpsReset();
  undoSeamsReset();
  docDataOwnersReset();
  vwTextWidthSeamReset();
  formsSeamsReset();
  previewSeamsReset();
  surfaceSeamsReset();
  containSeamsReset();
  arcGeomSeamsReset();
  lineSeamsReset();
  instWallSeamsReset();
  symbSolverSeamsReset();
  parSeamsReset();
  gridAlignSeamsReset();
  classToolSeamsReset();
  splineSeamsReset();
  selPolySeamsReset();
  selIdleSeamsReset();
  trackSnapSeamsReset();
  ptSelSeamsReset();
  objOpsSeamsReset();
  ticketSeamsReset();
  xlateSeamsReset();
  defDirSeamsReset();
  // The start-up's own services are the caller's to choose; only what
  // connectServices put there goes back.
  const AppSeams kept = appSeams;
  appSeamsReset();
  const auto menuOwnerDraw = appSeams.menuOwnerDraw;
  appSeams = kept;
  appSeams.menuOwnerDraw = menuOwnerDraw;
}

void appCloseModules() {
  for (const DraftStep& step : kClose) {
    if (std::strcmp(step.name, "feClose") == 0) {
      appSeams.trace(step.name);
      appSeams.feClose();
      feImageClose();
      continue;
    }
    runStep(step);
  }
}
