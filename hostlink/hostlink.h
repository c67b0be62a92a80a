/* The program's functions as plug-ins call them: plain C, fixed-width types,
   points, axes and matrices as pointers to doubles (a 4 x 4 matrix is 16
   doubles, row-major). Plug-ins link against Hostlink.so; each call reaches
   the function of that name in the running program. Records are opaque
   unless a plug-in must hold one itself. Functions that allocate never
   answer failure: when memory runs out the program abandons the operation
   through the plug-in's frames (what the plug-in holds then stays held), so
   a plug-in keeps unwind tables (in C, build with -fexceptions). */
#ifndef KX_HOSTLINK_HOSTLINK_H
#define KX_HOSTLINK_HOSTLINK_H

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KX_PRINTF(f, a)
#endif

/* A script value: 16 bytes, read and written only through the fe
   functions below (a plug-in keeps them on its stack or in its records). */
typedef struct FeObj {
  uint64_t value;
  uint16_t start, len, flags, spare;
} FeObj;

/* A text passed by value: bytes (no NUL needed) and their count. */
typedef struct FeText {
  const char* text;
  int32_t length;
} FeText;

/* One converted input, or one output's storage, of a built-in a plug-in
   registers with feInstallOpDS: the handler gets one slot per signature
   item, inputs first, in signature order, and writes its outputs into the
   output slots (a text it returns is allocated with uAlloc or strMake and
   freed by the program). 16 bytes, as the program's marshaller lays them. */
typedef union FeArgSlot {
  int32_t i;                                         /* B I L l i */
  double r;                                          /* R D */
  intptr_t param;                                    /* P */
  FeText s;                                          /* S */
  struct { char* text; int32_t length; } sout;       /* #S */
  const char* c;                                     /* C */
  char* cout;                                        /* #C */
  void* q;                                           /* Q, #Q */
  const FeObj* o;                                    /* O */
  FeObj obj;                                         /* #O */
  struct { int32_t count; const int32_t* values; } ai; /* AI AL Al */
  struct { int32_t count; const double* values; } ar;  /* AR AD */
  struct { int32_t count; const FeText* texts; } as;   /* AS */
  union FeArgSlot* group;                            /* A{...}: one slot per item */
} FeArgSlot;

/* One line family of a hatch pattern, 64 bytes whose fields plug-ins read
   through the getHatchStyle functions. */
#ifndef KX_MODEL_STYLEC_H
typedef struct HatchLineSet {
  unsigned char bytes[64];
} HatchLineSet;
#endif

/* The program's records, reached only through its functions. */
typedef struct GObj GObj;
typedef struct Group Group;
typedef struct Doc Doc;
typedef struct Model Model;
typedef struct Sheet Sheet;
typedef struct View View;
typedef struct WPlane WPlane;
typedef struct Style Style;
typedef struct NamedTbl NamedTbl;
typedef struct LnfontDash LnfontDash;
typedef struct ColorEntry ColorEntry;
typedef struct ArcObj ArcObj;
typedef struct IsectReq IsectReq;
typedef struct AChklEntry AChklEntry;
typedef struct AChklValue AChklValue;
typedef struct IePoint IePoint;
typedef struct FeStack FeStack;
typedef struct Spline Spline;
typedef struct XPolyLine XPolyLine;
typedef struct TrimRegion TrimRegion;
typedef struct Para Para;

/* Callbacks plug-ins hand to the program. */
/* A translator: the path as bytes and length (no NUL; copy it to keep it),
   the option word, and io (a reader's result slot, or the group a writer
   writes). 0 is success; any other value is raised as the built-in's
   error. */
typedef int32_t (*XlateProc)(const char* path, int32_t length, uint32_t option, void* io);
/* A plug-in's built-in: its slots as FeArgSlot describes; a non-zero result
   is raised as the built-in's error. */
typedef int32_t (*FeOpProc)(FeArgSlot* slots);
typedef int32_t (*ObjMethodFn)(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
typedef int32_t (*ObjPtFn)(const double* point, void* data);
typedef int32_t (*FillXlateFn)(const double* bl, const double* br, const double* tr, const double* tl, int32_t color,
                               const char* layer);
typedef int32_t (*IeStepFn)(IePoint* buffer, int32_t count, const IePoint* previous, int32_t flag, void* data);
typedef void (*IeFeedbackFn)(int32_t mode);
/* One laid-out piece: the text, its style, the characters and their count,
   the piece's x and depth, width, ascent and descent, and the text's 4 x 4
   placement (the program calls it with exactly these types). */
typedef int32_t (*TxDxfLineFn)(GObj* text, Style* style, const char* chars, int32_t count, double x, double depth,
                               double width, double ascent, double descent, const double* matrix);
/* The Custom edition's shaded drawing: the per-object callback runs after
   the object's colour is set (for a line between glBegin and glEnd, where
   OpenGL takes only vertices and colours), the scene callback in place of
   the default set-up, the light callback in place of each light's own
   (glSendLightSetup runs that). */
typedef void (*GobjGLFn)(GObj* object);
typedef void (*SceneGLFn)(void);
typedef void (*LightGLFn)(GObj* light, int32_t number);
/* Custom edition: the track-move callback (the point in client pixels and
   the track value), a sheet-event handler (the event is the program's own
   record: pass it on to the handler replaced) and a call of three words. */
typedef void (*IeTrackMoveFn)(const int32_t* point, void* value);
typedef struct SheetEvent SheetEvent;
typedef int32_t (*SheetEventFn)(Sheet* sheet, SheetEvent* event);
typedef intptr_t (*UProc3Fn)(intptr_t a, intptr_t b, intptr_t c);

/* The library's own: a message box "Test" with OK. */
void xtest2(void);

/* Dimensions */
GObj* adimflags(GObj* dimension, uint16_t bits);
GObj* ldimflags(GObj* dimension, uint16_t bits);
GObj* dimDXFIn(int32_t type, const char* text, int32_t length, int32_t pointCount, const double* points, int32_t a, int32_t b, int32_t c);
GObj* MakeLinearDimension(const char* templ, const double* first, const double* second, const double* linePoint, const double* textPoint);
void SetTextWorkPlane(GObj* dimension);

/* Curves and surfaces */
void FreeSpline(Spline* spline);
Spline* MakeSpline(int32_t order, int32_t count, int32_t throughPoints, const double* x, const double* y, const double* z, const double* w, const double* knots);
Spline* SetSplinePointers(Spline* spline);
int32_t SplineData(Spline* spline, int32_t* count, int32_t* rowCapacity, int32_t* order, double** x, double** y, double** z, double** w, double** knots);
double getControlX(const Spline* spline, int32_t i);
double getControlY(const Spline* spline, int32_t i);
double getControlZ(const Spline* spline, int32_t i);
int32_t getNControl(const Spline* spline);
int32_t FPCmp(double a, double b);
Spline* MakeInterpolatingSpline(XPolyLine* points, int32_t a);
int32_t AddPointToXPolyLine(XPolyLine* buffer, const double* point);
XPolyLine* AllocXPolyLine(int32_t pointCapacity, int32_t markCapacity);
void FreeXPolyLine(XPolyLine* buffer);
int32_t MakeSplineControl(Spline* spline);
int32_t nurbSurfMake(int32_t orderU, int32_t orderV, int32_t nu, int32_t nv, const double* points, const double* weights, const double* uKnots, const double* vKnots, int32_t iu, int32_t iv, GObj** result);
void FreeRegions(TrimRegion** regions, int32_t count);
Spline* IGES112toTarvinSpline(int16_t segments, const double* breakpoints, const double* coefficients);
Spline* IGES126toTarvinSpline(int16_t upperIndex, int32_t degree, int32_t prop1, int32_t prop2, int32_t polynomial, const double* knots, const double* weights, const double* points, double v0, double v1);
int32_t getNurbSurfData(GObj* surface, double* x, double* y, double* z, double* w, double* uKnots, double* vKnots);
int32_t getNurbSurfInfo(GObj* surface, int32_t* nu, int32_t* nv, int32_t* orderU, int32_t* orderV);
int32_t igesNurbSurfTrim(Group* surface, int32_t count, Group** boundaries);
int32_t igesNurbSurfKeepRegion(GObj* surface, int32_t index);
int32_t igesNurbSurfUntrim(GObj* surface);

/* Translators and assertions */
int32_t xlateLoad(const char* descriptor, XlateProc proc, int32_t flags);
char* uAssertMesg(const char* a, const char* b, int32_t n);

/* The script interpreter, memory, messages and start-up */
int32_t alphacmp(const char* a, const char* b);
int32_t ClearFeObj(FeObj* v);
int32_t dpHideSpin(void);
int32_t dpShowSpin(void);
bool dpSpin(int32_t units);
void dxModeSet(int32_t mode);
void evAllowDifficultActions(int32_t value);
void evSetAttn(int32_t value);
int32_t feArrayLength(const FeObj* a);
char* feCString(char** out, const char* bytes, int32_t length);
int32_t feExecf(const char* format, ...) KX_PRINTF(1, 2);
int32_t feExecute(const char* text);
int32_t feExecuteX(const char* text);
int32_t feFobConvert(const FeObj* v, const char* name, void** rec);
void feFobMake(FeObj* v, void* rec);
int32_t feFobPush(void* rec);
void feFree(FeObj* v);
FeStack* feGetOpStack(void);
FeObj* feGetPtr(const FeObj* a, int32_t index);
int32_t feInstallOpDS(const char* name, FeOpProc handler, const char* signature, intptr_t param);
int32_t feLength(const FeObj* v, int32_t* n);
int32_t feLongPop(int32_t* out);
int32_t feLongPush(int32_t n);
void feMakeBool(FeObj* v, int32_t b);
void feMakeInt(FeObj* v, int32_t n);
int32_t feMakeName(FeObj* v, const char* text, int32_t length);
void feMakeReal(FeObj* v, double d);
int32_t feMakeRealArray(FeObj* out, const double* values, int32_t count);
int32_t feMakeString(FeObj* v, const void* bytes, int32_t length);
int32_t feOpStackHeight(void);
void fePop(FeStack* s, FeObj* out);
int32_t fePopBool(void);
void fePopOpStack(FeObj* out);
int32_t fePushFree(FeStack** var, const FeObj* v);
int32_t fePushOpStack(const FeObj* v);
int32_t feStrPush(const char* text, int32_t length);
double feValReal(const FeObj* v);
void feValString(const FeObj* v, const char** bytes, int32_t* length);
FILE* mi_fopen(const char* path, int32_t length, const char* mode);
uint16_t objClassDefD(const char* name, uint16_t parent, ObjMethodFn method);
char* objClassName(const void* rec, char* buffer, int32_t size);
uint16_t objClassParent(uint16_t cls);
uint16_t objFindClass(const char* name);
int32_t objGetAttr(void* obj, const char* name, int32_t kind, void* out, int32_t* length);
int32_t objInClass(const void* rec, const char* name);
int32_t objMeth(uint16_t cls, int32_t msg, void* rec, intptr_t a, intptr_t b, intptr_t c);
int32_t objPutAttr(void* obj, const char* name, int32_t kind, ...);
int32_t panic(const char* format, ...) KX_PRINTF(1, 2);
int32_t print(const char* format, ...) KX_PRINTF(1, 2);
int32_t safediv(double a, double b, double* quotient);
void strFree(char** slot);
char* strMake(const char* text, int32_t length, char** slot);
int32_t translate(int32_t direction, const char* text, const char** out);
void* uAlloc(void* slot, uint32_t* capacity, int32_t count, int32_t size);
int32_t uError(int32_t id, const char* text, const char* arg);
void uFree(void* slot);
int32_t UTF8ToUTF16(const char* source, int32_t sourceLength, char* destination, int32_t destinationSize);
int32_t xTranslate(const char* text, int32_t length, const char** out, int32_t* outLength);

/* Objects, groups, layers, line fonts, colours, styles, vectors and matrices */
double aCnvtInternal(double value, double* result);
void aCTab_E_Select(int32_t index);
ColorEntry* aCTabGetEntryPtr(void);
int32_t aGetIDColorInCurCTab(int32_t id, uint16_t* rgb);
int32_t aGetMM(int32_t* metric);
int32_t aLayerDefine(const char* name, int32_t length);
int32_t aLayerGet(int32_t layer, const char** name, int32_t* visible);
int32_t aLayerHide(const char* name, int32_t length, int32_t mode);
int32_t CountGroup(const Group* g);
uint32_t ctmClear(void);
void ctmKeep(int32_t mode);
void ctmPop(void);
double* ctmPush(void);
void defaultStyle(void);
void distPt(const double* a, const double* b, double* d);
NamedTbl* dxLayerTbl(void);
int32_t fileRead(FeText path);
int32_t fileWrite(FeText path);
int32_t FindColor(const uint8_t* rgb);
void GetCurDush(int32_t* n);
int32_t getCurLayerNo(void);
void GetCurPhase(float* phase);
const uint16_t* GetIDColor(int32_t id);
int32_t GetLineStyleData(int32_t index, uint8_t* kind, double* pointSize, double* normal);
GObj* getObj(const Group* chunk, int32_t i);
int32_t GetPointInter(const double* p1, const double* p2, const double* p3, const double* p4, double* out);
void GetTwoMax(const double* p1, const double* p2, const double* p3, const double* p4, const double* ref, double* far1, double* far2);
Group* glistCut(GObj* obj, Group** slot);
GObj* gobjFlatten(GObj* obj);
void grpAdd(GObj* obj);
Group* grpAppend(Group* a, Group* b);
int32_t grpBegin(void);
Group* grpCopy(const Group* g, int32_t dup);
int32_t grpCount(const Group* g, int32_t* out);
Group* grpEnd(void);
Group* grpObj(GObj* obj);
int32_t intersect(IsectReq* req);
int32_t LayerDataGet(int32_t layer, int32_t* flags, int32_t* color, int32_t* pen, int32_t* font);
int32_t LayerIdToName(int32_t layer, const char** text, int32_t* length);
int32_t layerLookup(const char* name, int32_t flags);
int32_t LayerNameToId(const char* name, int32_t length);
int32_t layerNoSet(void* object, int32_t layer, int32_t redraw);
int32_t LayersCount(void);
LnfontDash* linefontGet(int32_t number, LnfontDash** out);
int32_t linefontNumToName(int32_t number, const char** text, int32_t* length);
LnfontDash* lnfontAlloc(int32_t count);
void lnfontFree(LnfontDash* dash);
void lnfontSet(LnfontDash* dash);
void lnfontSetPhase(float x);
void lnfontSetSpacing(float x);
LnfontDash* lnfontSum(LnfontDash* dash);
int32_t objChanged(GObj* obj, int32_t queue);
int32_t objCopy(GObj* obj, GObj** slot);
int32_t objDelete(GObj* obj, int32_t damage);
void objDeRef(void* slot);
int32_t objEnvelope(GObj* obj, double* box);
int32_t objEval(GObj* obj, double t, int32_t order, int32_t flag, double* out);
int32_t objEvalPt(GObj* obj, double t, double* point);
int32_t objFlatten(GObj* obj, GObj** slot);
int32_t objFree(void* obj);
int32_t objGetStyleChar(GObj* obj, void* out);
int32_t objGetStylePara(GObj* obj, void* out);
int32_t objGetStyleText(GObj* obj, void* out);
int32_t objLength(GObj* obj, double t0, double t1, double tol, double* out);
int32_t objLinearize(GObj* obj, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data);
int32_t objNearest2d(GObj* obj, const double* point, void* a, void* b, double* out1, double* out2, void* e);
int32_t objPerp(GObj* obj, const double* in1, const double* in2, double* out1, double* out2, int32_t options);
int32_t objPutStyleChar(GObj* obj, const void* style, intptr_t a);
int32_t objPutStylePara(GObj* obj, const void* style, intptr_t a);
int32_t objPutStyleText(GObj* obj, const void* style, intptr_t a);
int32_t objReParam(GObj* obj, double t0, double t1, GObj** slot);
int32_t objSelect(GObj* obj, int32_t mode);
int32_t objStore(GObj* obj);
int32_t objXform(GObj* obj, const double* matrix, GObj** slot, int32_t mode);
int32_t opGroup(const char* name, Group** out);
void penSizeSet(GObj* obj, double width);
double PenWidth(int32_t number);
double* planeDirPt(const double* direction, const double* point, double* plane);
double PtDistance3(const double* a, const double* b);
void SetCurDush(int32_t n);
Group* SetGroupFE(Group* g);
double sqr(double x);
const double* stQueryExtendedP(const Style* style, int32_t code, uint32_t defaultLow, uint32_t defaultHigh, int32_t* status);
void stQueryHatchLineSet(const Style* style, int32_t index, HatchLineSet* out);
int32_t stQueryLong(const Style* style, int32_t code, int32_t fallback, int32_t* status);
const char* stQueryStr(const Style* style, int32_t code, const char* fallback, int32_t* status);
int32_t styleMakeHatch(const void* pairs, Style** out);
int32_t SuperLength(GObj* curve, double t0, double t1, double tol, double* length);
int32_t tblName2Num(NamedTbl* tbl, const char* name, int32_t length, int32_t create, int32_t* out);
int32_t tblReName(NamedTbl* tbl, const char* oldName, int32_t oldLength, const char* newName, int32_t newLength);
int32_t uACos(double a, double r, double* t);
void uCosSin(double t, double* c, double* s);
int32_t uiAChkl(const AChklEntry* list, const FeObj* key, const FeObj* value, AChklValue* rec);
int32_t uiAIdl(const AChklEntry* list, const FeObj* key, AChklValue* rec);
int32_t uiASetl(const AChklEntry* list, int32_t id, FeObj* out, AChklValue* rec);
AChklEntry* uiDefAChkl(AChklEntry** slot, ...);
void undoRemember(GObj* obj, int32_t damage);
double unitCorrection(void);
double unitDefault(int32_t dimension);
double* vectAdd(int32_t n, const double* a, const double* b, double* out);
double* vectAdd3(const double* a, const double* b, double* out);
double* vectCopy(int32_t n, const double* src, double* dst);
double* vectCopy3(const double* src, double* dst);
double* vectCross(const double* a, const double* b, double* out);
double vectDot(int32_t count, const double* a, const double* b);
double vectDot3(const double* a, const double* b);
int32_t vectEq3(const double* a, const double* b);
void vectExpand3(const double* p, double* lo, double* hi);
double* vectExtrapolate3(double s, const double* a, const double* b, double* out);
double* vectInterpolate(int32_t n, double t, const double* a, const double* b, double* out);
double* vectISet(int32_t n, double* out, ...);
double vectMag(int32_t n, const double* a);
double vectMag3(const double* a);
double* vectNeg3(const double* a, double* out);
double* vectNorm(int32_t n, double s, const double* v, double* out);
double* vectNorm3(const double* v, double* out);
double* vectNorm3Scale(double s, const double* v, double* out);
void vectOrder(int32_t n, double* lo, double* hi);
double* vectScale(int32_t n, double s, const double* a, double* out);
double* vectScale3(double s, const double* a, double* out);
double* vectSet(int32_t n, double* out, ...);
double* vectSet3(double* out, double x, double y, double z);
double* vectSub(int32_t n, const double* a, const double* b, double* out);
double* vectSub3(const double* a, const double* b, double* out);
double* vectXform0(const double* v, const double* m, double* out);
double* vectXform3(const double* p, const double* m, double* out);
double* vectZero(int32_t n, double* out);
double* vectZero3(double* out);
int32_t vwDocMakeActive(Doc* doc);
Doc* vwFindDoc(void* ignored, const char* name, int32_t length);
Doc* vwGetCurDoc(void);
int32_t vwSetCurDoc(Doc* doc);
int32_t wpLineToPlane(const double* direction, const double* point, const double* plane, double* out);
double* wpMakePlane(const double* normal, const double* point, double* plane);
double* xformIdentN(int32_t n, double* m);
double* xformMult(int32_t n, const double* a, const double* b, double* c);
double* xformTranspose(int32_t n, const double* a, double* out);

/* Files, folders, time and text extents */
void extract_name(const char* path, char* name, char* folder);
int32_t uiCreateFile(const char* path, int32_t length, const char* type, int32_t typeLength, const char* creator, int32_t creatorLength, int32_t* error);
int32_t uiDeleteFile(const char* path, int32_t length, int32_t* error);
void uiPgmPath(const char* name, char* buffer);
int32_t uiSecs(int32_t* now);
void uiSecsToDate(int32_t time, int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute, int32_t* second, int32_t* weekday);
int32_t uiStrSize(FeText font, FeText style, int32_t size, FeText text, int32_t* width, int32_t* ascent, int32_t* descent, int32_t* leading);
int32_t uiTmpPath(const char* name, char* buffer);
int32_t userHomePath(const char* name, int32_t length, char** out, int32_t* outLength);

/* Views, sheets, work planes and drawing */
void ActivateCurView(void);
int32_t aCurSheet(void** out);
int32_t aCurWPlane(WPlane** out);
void disableDrawingDeferlist(int32_t value);
int32_t dpGetMouse(int32_t* point);
void fLineTo(const double* point);
void fMoveTo(const double* point);
void gxMode(int32_t mode);
void gxNormal(void);
void gxPopState(void);
void gxPushState(void);
void loadWind(void);
const char* ParaText(Para* paragraph);
void saveWind(void);
void setWind(Sheet* sheet);
Model* vwGetCurModel(void);
double* vwGetCurOut(void);
Sheet* vwGetCurSheet(void);
double vwGetCurSheetScale(void);
View* vwGetCurView(void);
void vwGetCurWindow(void** out);
View* vwGetNewView2(Model* model, Sheet* sheet, const double* box, bool draft);
int32_t vwGetPlotLimits(double* bounds, double* scale);
void vwGetVecXform2(const double* eye, const double* up, double* matrix, double* inverse);
Model* vwGetViewModel(View* view);
double vwGetViewScale(View* view);
int32_t* vwGetViewScreenbox(View* view);
Sheet* vwGetViewSheet(View* view);
double* vwGetViewSheetbox(View* view);
int32_t vwModelStore(Model* model, Doc* doc);
int32_t vwNewModel(Model** out);
int32_t vwNewSheetMeth(uint16_t cls, Sheet** out);
void vwPlaneXforms(double* toPlane, double* toWorld);
void vwSetCurModel(Model* model);
void vwSetCurSheet(Sheet* sheet);
void vwSetCurView(View* view);
void vwSetModelTitle(Model* model, const char* title);
void vwSetSheetTitle(Sheet* sheet, const char* title, int32_t length);
int32_t vwSetViewScale(View* view, double scale);
void vwSetViewSheetbox(View* view, double left, double bottom, double right, double top);
void vwSetViewXforms(View* view, bool recentre);
void vwSheetBoxToScreenBox2(const Sheet* sheet, const double* box, int32_t* out);
View* vwSheetGetDraftView(Sheet* sheet);
void vwSheetMakeCurrent(Sheet* sheet);
void vwSheetSetDraftView(Sheet* sheet, View* view);
int32_t vwShStore(Sheet* sheet, Doc* doc, int32_t append);
int32_t vwStoreView(View* view, Sheet* sheet, Model* model);
void vwViewActivate(View* view);
int32_t vwViewDirSet(View* view, const double* centre, const double* eye, const double* up, bool redraw);
void vwViewSetModel(View* view, Model* model);
void vwWinActivate(Sheet* sheet);
void vwWorldToScreen(const double* point, double* out);
void vwWPVect(int32_t which, double* out);
int32_t vwWPXforms(const double* normal, const double* origin, const double* y, double* toPlane, double* toWorld);
double* vwWPXVect(int32_t kind, const double* in, WPlane* plane, double* out);
void zoomAll(void);

/* Drawing object classes */
void arcData(const ArcObj* arc, double* centre, double* start, double* end, double* normal, double* startTangent, double* endTangent);
int32_t arcInfo(const ArcObj* arc, double* centre, double* radius, double* startAngle, double* sweep);
int32_t arcLineIntersect2(const ArcObj* arc, const double* p, const double* d, double* arcT, double* lineU, double* points);
GObj* arcMake3Pt(const double* start, const double* middle, const double* end, int32_t full);
int32_t arrowGetClosedAttr(int32_t kind);
int32_t arrowGetPoints(int32_t kind, const double* tip, const double* towards, double size, const double* side, double* out);
void arrowSize(int32_t kind, double size, double* out);
GObj* circle2Pt(const double* centre, const double* point, const double* normal);
int32_t clumpMake(void* group, const FeObj* attrs, void** out);
GObj* clumpMake2(Group* group);
GObj* constrLine(const double* point, double angle, double offset, const FeObj* attrs);
GObj* elMakeEllipseArc1(int32_t centred, const double* point, const double* a, const double* b, double t0, double t1);
int32_t fillMakeA(Group* group, double tolerance, GObj** slot);
GObj* fillXlateIn(Group* group);
int32_t fillXlateOut(GObj* fill, FillXlateFn fn);
Group* getGroup(GObj* obj);
const HatchLineSet* getHatchLine(GObj* hatch, int32_t i);
const char* getHatchName(GObj* hatch);
int16_t getHatchNameLen(GObj* hatch);
int16_t getHatchNumLines(GObj* hatch);
float getHatchRotation(GObj* hatch);
float getHatchScale(GObj* hatch);
float getHatchStyleLinephase(const HatchLineSet* set);
int16_t getHatchStyleLines(const HatchLineSet* set);
float getHatchStyleLineSpace(const HatchLineSet* set);
int16_t getHatchStyleNumPattern(const HatchLineSet* set);
float getHatchStyleOffset(const HatchLineSet* set);
float getHatchStylePattern(const HatchLineSet* set, int32_t i);
float getHatchStylePhaseAngle(const HatchLineSet* set);
float getHatchStyleRotation(const HatchLineSet* set);
float getHatchStyleSpacing(const HatchLineSet* set);
Group* getObjs(GObj* obj);
int32_t hatchChange(GObj* hatch);
int32_t hatchMakeGrp(Group* group, Style* style, Group** slot);
GObj* lineMake(const double* p0, const double* p1);
int32_t lineReMake(GObj** slot, const double* p0, const double* p1, const GObj* templ);
GObj* makeArc(const double* start, const double* centre, const double* end, const double* normal);
GObj* ptObjMake(const double* point);
void symbOffsetXform(const void* symbol, double* matrix);

/* Tools, tracking and editing */
int32_t aDelete(void* obj);
int32_t doReParam(GObj* curve, double t0, double t1, GObj** slot);
void ieClear(void);
void ieGetPtBuf(IePoint** buffer, int32_t* count);
int32_t ieTrack(const int32_t* screen, IeStepFn step, void* data, int32_t minCount, IeFeedbackFn feedback);
void ieTrackMode(int32_t mode);
void ptDrawMode(const double* point, int32_t kind, int32_t mode);
void setLastLen(double length);
void setLastPt(const double* point);
void setLenAng(const double* a, const double* b);
int32_t xformRotate(const double* m, const double* centre, const double* axis, double c, double s, double* out);

/* Text and fonts */
void addrListFont(char** names, int32_t* count);
int32_t CreateSysFont(void* dc, const char* face, int32_t length, int32_t flags);
void* CurFont(void);
int32_t feValInt(const FeObj* v);
Para* FirstPara(GObj* text);
const char* FirstParaText(GObj* text);
int32_t fntQuerySize(GObj* text, void* charStyle, double left, double right, const char* chars, int32_t count, double* result);
void fntSize(void* ignored, const char* text, int32_t* count, double* width, void* ignored2);
Para* getNext(Para* paragraph);
void GetPropPara(Para* paragraph, int32_t* bold, int32_t* italic, int32_t* underline, double* size, char* fontName, int32_t* changed, int32_t* notSystem, int32_t first);
int32_t GetTextFlag(GObj* text);
double getTextScale(GObj* text);
Para* nextObj(Para* paragraph);
Para* NextPara(Para* paragraph);
int32_t ParaTextLen(Para* paragraph);
Para* PrevPara(Para* paragraph);
void textCorners(GObj* text, double* corners, const double* margin);
int32_t textGetAttr(GObj* text, ...);
GObj* textMake(int32_t key, ...);
double* textSetAttr(GObj* text, int32_t code, ...);
void txCorners(GObj* text, double* corners);
Para* txCreatePara(GObj* text, Para* before, void* paraStyle, const char* chars, int32_t length, const void* runs, int32_t runCount);
void txDeleteLinePos(Para* paragraph);
void txDeletePara(GObj* text, Para* paragraph);
void txDelText(GObj* text, Para* paragraph, int32_t index, int32_t count);
void txDispPara(GObj* text, Para* paragraph, double* position);
int32_t txDxfText(GObj* text, TxDxfLineFn callback);
int32_t txGetMaxParaWidth(GObj* text, Para** slot);
void txInsertPara(GObj* text, Para* paragraph, Para* other, int32_t index);
void txInsertText(GObj* text, Para* paragraph, int32_t index, const char* chars, int32_t count, void* style);
GObj* txMakeTextBox(const char* chars, int32_t length, double width, double height, const double* origin, Group** slot);
void txRemoveSel(GObj* text, int32_t from, int32_t to);
void txSplitPara(GObj* text, Para* paragraph, int32_t position);
void xGetStringWidth(const char* text, int32_t count, double* width);

/* Callbacks of the Custom edition (answered by the library in the standard edition) */
GobjGLFn SetGobjectOpenGLCallback(GobjGLFn callback);
SceneGLFn SetInitializeOpenGLCallback(SceneGLFn callback);
LightGLFn SetInitializeOpenGLLightCallback(LightGLFn callback);

/* Further functions of the Custom edition (only its library has them) */
int32_t glSendLightSetup(GObj* light, int32_t number);
int32_t fePushExecStack(const FeObj* value);
int32_t fePushExecStop(void);
int32_t feExecStackHeight(void);
void* ieSetTrackData(void* value);
IeTrackMoveFn ieGetTrackMoveProc(void);
void* ieGetTrackData(void);
SheetEventFn ieSetSheetEventFn(SheetEventFn handler);
intptr_t uCallProc3(UProc3Fn fn, intptr_t a, intptr_t b, intptr_t c);
double* vwCurXform4(const double* point, double* out);
int32_t vwGetCurWindowRect2(int32_t* topLeft, int32_t* bottomRight);

/* Answered by the library in both editions */
int32_t IsJISMSByte(int32_t byte);

#ifdef __cplusplus
}
#endif

#endif
