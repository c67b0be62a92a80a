#include "view/vwops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "base/log.h"
#include "fe/argcode.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "gx/gx.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "view/doc.h"
#include "view/tball.h"
#include "view/vdef.h"
#include "view/vdefop.h"
#include "ui/wind.h"
#include "view/vwdraw.h"
#include "view/vwevent.h"
#include "view/vwimport.h"
#include "view/vwioop.h"
#include "view/vwobj.h"
#include "view/vwpage.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "view/vwviewop.h"
#include "view/wplane.h"
#include "view/wplaneop.h"

namespace {

// --- Handlers --------------------------------------------------------------------

int pushRecord(void* rec) {
  FeObj v;
  feFobMake(&v, rec);
  if (fePushFree(&feOperandStack, &v) != 0) {
    feFree(&v);
    return FE_LIMITCHECK;
  }
  return 0;
}

// aCurDoc (0) and aDefaultDoc (2).
int opCurDoc(int32_t which) {
  Doc* doc = which == 2 ? vwGetDefaultDoc() : vwGetCurDoc();
  if (!doc) return kVwNoCurDoc;
  return pushRecord(doc);
}

// Having no document is an answer here, not an error: pushed becomes false and nothing goes on the
// stack, whereas opCurDoc returns kVwNoCurDoc.
int opCurDocX(int32_t, int32_t* pushed) {
  Doc* doc = vwGetCurDoc();
  *pushed = doc != nullptr;
  return doc ? pushRecord(doc) : 0;
}

// Pushes one string for each document and counts those that went on, so two documents give two
// strings and a count of 2. An error part way leaves the earlier strings on the stack.
int opDocNames(int32_t* count) {
  *count = 0;
  for (Doc* d = vwGetDocList(); d; d = d->next) {
    FeObj v;
    if (int rc = feMakeString(&v, d->name, d->nameLen)) return rc;
    if (fePushFree(&feOperandStack, &v) != 0) {
      feFree(&v);
      return FE_LIMITCHECK;
    }
    ++*count;
  }
  return 0;
}

int opNewDoc(void* window) {
  vwNewDocument(docUiSeams.windowOf(window));
  return 0;
}

int opRemoveDoc(void* doc) { return vwDocRemove(static_cast<Doc*>(doc)); }

// The box is changed in place, so the four slots are copied to plain integers and back.
int opOffsetWindowBox(const FeArgSlot* in, FeArgSlot* out) {
  int32_t box[4];
  for (int i = 0; i < 4; ++i) box[i] = in[i].i;
  vwOffsetWindowBox(box);
  for (int i = 0; i < 4; ++i) out[i].i = box[i];
  return 0;
}

// The copy is handed out even when rc is not 0, because aModelCopy can return an error after
// making a model.
int opModelCopy(void* model, void** out) {
  Model* copy = nullptr;
  int rc = aModelCopy(static_cast<Model*>(model), &copy);
  *out = copy;
  return rc;
}

int opSaveAllUntitled() {
  vwSaveAllUntitled();
  return 0;
}
int opAutoSaveAll() { return vwAutoSaveAll(); }
int opAutoSaveConfig(int32_t kind, int32_t value) {
  vwAutoSaveConfig(kind, value);
  return 0;
}
int opCloseAllUntitled() {
  vwCloseAllUntitled();
  return 0;
}
// The name arrives as the install parameter that vwInit gives to kLast. It is the string "docAll",
// under which enumDocAll is registered.
int opDocAll(intptr_t name, void** out) {
  return opGroup(reinterpret_cast<const char*>(name), reinterpret_cast<Group**>(out));
}

int opUnfoldTrack(const FeArgSlot* start, int32_t* done) {
  const int32_t at[2] = {start[0].i, start[1].i};
  *done = 0;
  return vwToolOps.unfoldTrack(at, done);
}

int opGetUnfoldInfo(FeArgSlot* first, FeArgSlot* second, FeArgSlot* normal) {
  // Starts as zeros because the slots are filled whatever the tool returns; a tool that fails
  // without writing gives three zero vectors.
  double p[3][3] = {};
  const int rc = vwToolOps.unfoldInfo(p[0], p[1], p[2]);
  for (int i = 0; i < 3; ++i) first[i].r = p[0][i], second[i].r = p[1][i], normal[i].r = p[2][i];
  return rc;
}

int opViewFlattenEx(void* view, void* sheet, void** out) {
  Group* made = nullptr;
  const int rc = vwToolOps.flatten(static_cast<View*>(view), static_cast<Sheet*>(sheet), &made);
  *out = made;
  return rc;
}

// Passes no view and no sheet, leaving the choice of both to the flatten tool.
int opViewToSheet(void** out) { return opViewFlattenEx(nullptr, nullptr, out); }

// The three numbers and the number after the rectangle are not used.
int opClipCorners(void* group, const FeArgSlot* rect, const FeArgSlot*, double, void** out) {
  const double box[4] = {rect[0].r, rect[1].r, rect[2].r, rect[3].r};
  Group* made = nullptr;
  const int rc = vwToolOps.clipCorners(static_cast<const Group*>(group), box, &made);
  *out = made;
  return rc;
}

int enumDocAll(GrpEnumCb cb, void* data, int32_t) {
  sieveEnumDoc(cb, data);
  return 0;
}

// --- The registration table ------------------------------------------------------

struct Row {
  const char* name;
  const char* signature;
  FeThunk thunk;  // null: not available yet
  const FeSlotKind* kinds;
};

// The handler is a template argument, so its calling adapter and the list of its slot kinds both
// come from its own type. The signature is written by hand and has to agree with that type.
template <auto F>
constexpr Row op(const char* name, const char* signature) {
  return {name, signature, FeHandler<F>::call, FeHandler<F>::kinds};
}
constexpr Row later(const char* name, const char* signature) { return {name, signature, nullptr, nullptr}; }

// A constant in angle brackets after a lower-case i is supplied by the row, which lets one handler
// serve several names: aPlaneToWorld, aPlaneToWorldV, aWorldToPlane and aWorldToPlaneV all reach
// vwOpWPXVect, with 0, 1, 2 and 3.
constexpr Row kBuiltins[] = {
    op<vwOpViewOrder>("aBringViewToFront", "Q[view]i<0>"),
    op<vwOpChangeScale>("aChangeScale", "I<0>RI<0>"),
    op<vwOpCreatPlot>("aCreatPlot", "!A{II}"),
    op<opCurDoc>("aCurDoc", "i<0>#"),
    op<opCurDocX>("aCurDocX", "!i<1>#B"),
    op<opCurDoc>("aDefaultDoc", "i<2>#"),
    op<vwOpCurModelX>("aCurModelX", "!#B"),
    op<aCurSheet>("aCurSheet", "#Q"),
    op<vwOpCurView>("aCurView", "#Q"),
    op<vwOpCurWPlane>("aCurWPlane", "#Q"),
    op<opDocNames>("aDocNames", "#I"),
    // The document reader and writer's seven.
    op<fileRead>("aEdit", "S"),
    op<fileReadAgain>("aFileRead", "S"),
    op<aFileIsUnique>("aFileIsUnique", "S#B"),
    op<aExportTarvin>("aExportTarvin", "SQ[group]Bii"),
    op<vwOpFitPlot>("aFitPlot", "#R"),
    op<vwOpGetViewScale>("aGetViewScale", "i<1>#R"),
    op<vwOpGetWindowName>("aGetWindowName", "#S"),
    op<vwOpGraphicCenter>("aGraphicCenter", "#II"),
    op<vwOpGraphicsBox>("aGraphicsBox", "#IIII"),
    op<vwOpGraphicsExtent>("aGraphicsH", "I<1>#I/- # height/"),
    op<vwOpGraphicsExtent>("aGraphicsW", "I<0>#I/- # width/"),
    op<aImportOmbrel>("aImportOmbrel", "Si#Q"),
    op<aImportViews>("aImportViews", "SQ[group]R"),
    op<vwOpInvalAll>("aInvalAll", "!"),
    op<vwOpModelWithName>("aModelWithName", "S#Q"),
    op<opNewDoc>("aNewDoc", "Q"),
    op<opOffsetWindowBox>("aOffsetWindowBBox", "A{IIII}#A{IIII}"),
    op<vwOpWPXVect>("aPlaneToWorld", "!i<0>A{DDD}I<0>#A{DDD}"),
    op<vwOpWPXVect>("aPlaneToWorldV", "!i<1>A{DDD}I<0>#A{DDD}"),
    op<vwOpWPXVect>("aWorldToPlane", "!i<2>A{DDD}I<0>#A{DDD}"),
    op<vwOpWPXVect>("aWorldToPlaneV", "!i<3>A{DDD}I<0>#A{DDD}"),
    op<vwOpPostMesgEvent>("aPostMesgEvent", "!I"),
    op<vwOpPullString>("aPullString", "!S#S"),
    op<opRemoveDoc>("aRemoveDoc", "Q[document]"),
    op<vwOpRollSheet>("aRollSheet", "I"),
    op<vwOpRollView>("aRollView", "I"),
    op<vwOpScaleSheet2>("aScaleSheet2", "Q[sheet]RIIIII"),
    op<vwOpScaleView2>("aScaleView2", "Q[view]RIIIII"),
    op<vwOpScrollAdjust>("aScrollAdjust", "!II"),
    op<vwOpScrollSheet>("aScrollSheet", "Q[sheet]II"),
    op<vwOpScrollView>("aScrollView", "Q[view]II"),
    op<vwOpViewOrder>("aSendViewToBack", "Q[view]i<1>"),
    op<vwOpSetScrollBars>("aSetScrollBars", "!"),
    op<vwOpSetViewModel>("aSetViewModel", "Q[view]Q[model]"),
    op<vwOpSheetCorners3>("aSheetCorners3", "A{4I}A{4I}"),
    op<vwOpSheetToScreen>("aSheetToScreen", "RR#II"),
    op<vwOpSheetWithName>("aSheetWithName", "S#Q"),
    op<vwOpSortNames>("aSortNames", "O#O"),
    op<vwOpSwitchViewIndices>("aSwitchViewIndices", ""),
    op<opUnfoldTrack>("aUnfoldTrack", "A{II}#B"),
    op<vdefOpToView>("aVDefToView", "Q[vdefs]B"),
    op<vwOpView>("aView", "R#B"),
    op<vwOpViewAllView>("aViewAllView", "I"),
    op<vwOpViewBox>("aViewBox", "i<0>#IIII"),
    op<vwOpViewCenter>("aViewCenter", "i<1>#II"),
    op<vwOpViewCorners3>("aViewCorners3", "A{4I}A{4I}"),
    op<vdefOpDirFind>("aViewDirFind", "S#B"),
    op<vdefOpToView>("aViewDirSet", "Q[vdefs]B<false>"),
    op<vwOpViewExtent>("aViewHeight", "i<3>#I"),
    op<opViewToSheet>("aViewToSheet", "#Q"),
    op<vwOpViewTrack>("aViewTrack", "!A{II}RB#B"),
    op<vwOpViewTrackBox>("aViewTrackBox", "!A{II}#A{DDDD}B"),
    op<vwOpViewExtent>("aViewWidth", "i<2>#I"),
    op<vwOpWPlaneFind>("aWPlaneFind", "S#Q"),
    op<vwOpWPlaneNames>("aWPlaneNames", "!#I"),
    op<vwOpWPlaneTrack>("aWPlaneTrack", "A{II}i#B"),
    op<fileWrite>("aWrite", "S"),
    op<vwOpViewTrackPan>("aViewTrackPan", "!A{II}Q[view]"),
    op<vwOpCurViewX>("aCurViewX", "!#B"),
    op<vwOpSetWPlane>("aSetWPlane", "!Q[wplane]"),
    op<vwOpSheetCopy>("aSheetCopy", "!Q[sheet]Q[document]#Q"),
    op<opViewFlattenEx>("aViewFlattenEx", "Q[view]Q[sheet]#Q"),
    op<opClipCorners>("aClipCorners", "Q[group]A{4R}A{3R}R#Q"),
    op<opModelCopy>("aModelCopy", "Q[model]#Q"),
    op<opGetUnfoldInfo>("aGetUnfoldInfo", "!#A{RRR}A{RRR}A{RRR}"),
    op<aSetCurViewIndex>("aSetCurViewIndex", "Q"),
    op<aSetDrawLayerPriority>("aSetDrawLayerPriority", "!O#l"),
    op<aStartLayerSortDraw>("aStartLayerSortDraw", "!"),
    op<aEndLayerSortDraw>("aEndLayerSortDraw", "!"),
    // The periodic and batch saves.
    op<opSaveAllUntitled>("aSaveAllUntitled", ""),
    op<opAutoSaveAll>("autoSaveAllDoc", ""),
    op<opAutoSaveConfig>("aAutoSaveConfig", "II"),
    op<opCloseAllUntitled>("aCloseAllUntitledDocs", "!"),
};

// Kept out of kBuiltins because aDocAll needs a parameter other than 0 and its enumerator defined
// beforehand. These two names are therefore absent from vwBuiltinNames.
constexpr Row kLast[] = {
    {"aDocAll", "!P#Q", FeHandler<opDocAll>::call, FeHandler<opDocAll>::kinds},
    {"aInvertDisplay", "!B", FeHandler<windInvertDisplay>::call, FeHandler<windInvertDisplay>::kinds},
};

// Table and index are template arguments, so each row gets a function of its own that knows which
// name to print without being passed anything.
template <const Row* Table, size_t I>
int notYet(FeArgSlot*) {
  print("[vwInit] %s is not available yet\n", Table[I].name);
  return FE_UNIMPLEMENTED;
}

// The parameter kinds a stand-in takes are whatever its signature gives.
void installLater(const Row& row, FeThunk thunk) {
  FeArgCode code;
  std::vector<FeSlotKind> kinds;
  // An empty signature, or one that does not compile, leaves just the End marker in the list.
  if (row.signature[0] && feArgCompile(row.signature, &code) == 0) kinds = feArgSlotKinds(code);
  kinds.push_back(FeSlotKind::End);
  feInstallOpDictRaw(&feSystemDict, row.name, thunk, kinds.data(), row.signature, 0);
}

void installRow(const Row& row, FeThunk standIn, intptr_t param) {
  if (row.thunk)
    feInstallOpDictRaw(&feSystemDict, row.name, row.thunk, row.kinds, row.signature, param);
  else
    installLater(row, standIn);
}

// Expands to one installRow call for each row, in table order. The index must be known at compile
// time because notYet takes it as a template argument.
template <const Row* Table, size_t... I>
void installAll(std::index_sequence<I...>, intptr_t param) {
  (..., installRow(Table[I], notYet<Table, I>, param));
}

struct ErrName {
  int32_t code;
  const char* name;
};
// The names scripts see for the error codes, defined by vwInit. The numbering has gaps: -210, for
// one, has no name here.
constexpr ErrName kViewErrNames[] = {
    {-202, "ViewNotFound"},  {-205, "WPlaneNotFound"}, {-206, "NoCurSheet"},    {-207, "NoCurView"},
    {-208, "NoModDraftView"}, {-209, "BadKey"},        {-212, "NoCurDoc"},      {-213, "NoCurModel"},
    {-214, "BadObject"},     {-217, "BadViewLimits"},  {-218, "BadValue"},      {-219, "NoCurPlane"},
    {-221, "TitleNotUnique"}, {-222, "BadTitle"},      {-223, "Locked"},        {-224, "CannotDeleteWP"},
    {-225, "BadScale"},      {-226, "NoOwner"},        {-227, "NotInList"},     {-229, "AlreadyOwned"},
    {-230, "TooFarOut"},     {-231, "BadWP"},          {-232, "BadArg"},        {-233, "OutOfRange"},
    {-234, "ScaleTooBig"},   {-235, "ScaleTooSmall"}};

// Declines every message, so the class "file" exists by name without any behaviour of its own.
int32_t fileMethod(void*, int32_t, intptr_t, intptr_t, intptr_t) { return OBJ_NOT_APPLICABLE; }

// Built from kBuiltins at compile time, so the published names and signatures cannot drift from
// what is installed.
constexpr auto kNames = [] {
  std::array<VwOpName, std::size(kBuiltins)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = {kBuiltins[i].name, kBuiltins[i].signature};
  return names;
}();

// The output window ActivateCurView replaced.
HWND savedOutput{};

// The current sheet's window drawing rectangle; kVwNoCurSheet without a
// sheet or when it has no window.
int curGraphicsBox(int32_t box[4]) {
  const Sheet* s = vwGetCurSheet();
  if (!s || !s->window) return kVwNoCurSheet;
  vwGetWindowBox(s->window, 1, box);
  return 0;
}

}  // namespace

// Remembers the output window even when there is no view to switch to, so vwRestoreWindow can
// follow in either case. There is one place to remember it, so pairs must not be nested: a second
// call would overwrite the window saved by the first.
void ActivateCurView() {
  gxGetWindow(&savedOutput);
  if (const View* v = vwGetCurView(); v && v->sheet) gxSetWindow(v->sheet->window);
}

void vwRestoreWindow() { gxSetWindow(savedOutput); }

// The view's scale on the sheet times the sheet's zoom in its window: 0.5 on a sheet zoomed to 3
// gives 1.5. Without a current view or sheet the result is 1 and the scale 0.
int vwGetZoomScale(double* scale) {
  const View* v = vwGetCurView();
  const Sheet* s = vwGetCurSheet();
  if (!v || !s) {
    *scale = 0;
    return 1;
  }
  *scale = v->zoom[0].scale * s->zoom;
  return 0;
}

// An empty group gives six zeros. Each envelope holds its low corner in the first three numbers
// and its high corner in the last three, and the box is stretched to take in both.
void vwListEnvelope(const Group* group, double box[6]) {
  std::fill_n(box, 6, 0.0);
  bool first = true;
  grpForEach(group, [&](GObj* obj) {
    double b[6] = {0, 0, 0, 0, 0, 0};
    objEnvelope(obj, b);
    // The first envelope replaces the zeros. Stretching them instead would draw the origin in, so
    // a single object from 5 to 7 would come out as 0 to 7.
    if (first) {
      std::copy_n(b, 6, box);
      first = false;
    } else {
      vectExpand3(b, box, box + 3);
      vectExpand3(b + 3, box, box + 3);
    }
    return 0;
  });
}

// Kind 1 asks for the drawing rectangle, kind 2 for the client rectangle in screen pixels, and
// other kinds for the client rectangle as it is. Kind 1 also ends with the plain client rectangle
// when the window has no Wind record. A null window returns -1 with a box one pixel wide and high,
// not an empty one.
int vwGetWindowBox(HWND window, int32_t kind, int32_t out[4]) {
  if (!window) {
    out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 1;
    return -1;
  }
  Wind* w = nullptr;
  if (kind == 1) windFromHwnd(window, &w);
  if (w) {
    windDrawRect(w, out);
    return 0;
  }
  RECT r{};
  GetClientRect(window, &r);
  if (kind == 2) {
    // Through the output window, as every other screen conversion here goes.
    HWND before{};
    // The conversion works on the output window, so that is switched for the two corners and then
    // put back for the caller. A client area of 800 by 600 whose corner lies at (100, 50) on the
    // screen becomes 100, 50, 900, 650.
    gxGetWindow(&before);
    gxSetWindow(window);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    gxClientToScreen(&a);
    gxClientToScreen(&b);
    gxSetWindow(before);
    r = RECT{a.x, a.y, b.x, b.y};
  }
  out[0] = r.left, out[1] = r.top, out[2] = r.right, out[3] = r.bottom;
  return 0;
}

int vwOpGraphicsBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  int32_t r[4];
  if (int rc = curGraphicsBox(r)) return rc;
  *left = r[0], *top = r[1], *right = r[2], *bottom = r[3];
  return 0;
}

// Halves in whole pixels: edges at 0 and 801 give 400.
int vwOpGraphicCenter(int32_t* x, int32_t* y) {
  int32_t r[4];
  if (int rc = curGraphicsBox(r)) return rc;
  *x = (r[0] + r[2]) / 2;
  *y = (r[1] + r[3]) / 2;
  return 0;
}

// Uses the box stored in the sheet, so unlike vwOpGraphicsBox it also answers for a sheet without
// a window. A which of 0 gives the width and 1 the height.
int vwOpGraphicsExtent(int32_t which, int32_t* out) {
  const Sheet* s = vwGetCurSheet();
  if (!s) return kVwNoCurSheet;
  if (which != 0 && which != 1) return -1;
  *out = which == 0 ? s->screenBox[2] - s->screenBox[0] : s->screenBox[3] - s->screenBox[1];
  return 0;
}

std::span<const VwOpName> vwBuiltinNames() { return kNames; }

void vwBuiltinsInit() { installAll<kBuiltins>(std::make_index_sequence<std::size(kBuiltins)>{}, 0); }

// Fills the table through which the model code calls the views. vwInit does not do this, so
// start-up has to call both.
void vwConnectModelSeams() {
  viewSeams.vwGetCurDoc = [] { return static_cast<void*>(vwGetCurDoc()); };
  viewSeams.vwForEachModel = vwForEachModel;
  viewSeams.vwModelSieve = vwModelSieve;
  viewSeams.vwGetCurView = vwGetCurView;
  viewSeams.vwGetCurSheet = vwGetCurSheet;
  viewSeams.vwFirstSheetView = vwFirstSheetView;
  viewSeams.vwNextSheetView = vwNextSheetView;
  viewSeams.vwPushView = vwPushView;
  viewSeams.vwPopView = vwPopView;
  viewSeams.vwSetCurView = vwSetCurView;
  viewSeams.vwGetCurViewBox = vwGetCurViewBox;
  viewSeams.vwGetCurModelNo = vwGetCurModelNo;
  // vwModelNoIsCur answers 0 for yes, which is turned into true here.
  viewSeams.vwModelNoIsCur = [](int32_t n) { return vwModelNoIsCur(n) == 0; };
  viewSeams.vwScreenToWorld = [](const int32_t pixel[2], double world[3]) {
    // A pixel has no depth, so the point is given a z of 0 before it is transformed.
    const double p[3] = {static_cast<double>(pixel[0]), static_cast<double>(pixel[1]), 0.0};
    vwScreenToWorld(p, world);
  };
  vwViewConnectSeams();
}

// The order matters at the end: the "docAll" enumerator is defined before kLast installs the
// operator that refers to it by name. The error names are defined before the classes are set up.
void vwInit() {
  vwBuiltinsInit();
  for (const ErrName& e : kViewErrNames) feDefError(e.code, e.name);
  docUiSeams.setPrintHook(vwPrintPage);
  vwViewObjClassesInit();
  vwDocClassInit();
  vwWPlaneClassInit();
  tballInit();
  vdefClassInit();
  objClassDefD("file", 0, fileMethod);
  // Registered once with a null argument, the page grid hook then runs at each vwRunRedraws until
  // the list is cleared.
  vwAddRedraw(vwPageGridHook, nullptr);
  grpDefEnum("docAll", enumDocAll, 0);
  installAll<kLast>(std::make_index_sequence<std::size(kLast)>{}, reinterpret_cast<intptr_t>("docAll"));
}
