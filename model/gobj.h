// The graphic-object header every drawable record begins with, reference
// counting, and the wrappers through which modules send graphic-object
// messages without knowing an object's class.
#pragma once

#include <cstdint>

#include "fe/class.h"
#include "fe/obj.h"
#include "model/achkl.h"
#include "model/cbox.h"

struct AttrList;
struct Sieve;

// Header flag bits.
inline constexpr uint16_t kGobjSelected = 0x0001;
inline constexpr uint16_t kGobjInSieve = 0x0002;
inline constexpr uint16_t kGobjStored4 = 0x0004;  // kept and saved, meaning is the classes'
inline constexpr uint16_t kGobjCurObj = 0x0008;
inline constexpr uint16_t kGobjDragged = 0x0010;
inline constexpr uint16_t kGobjCtlPtsShown = 0x0020;
inline constexpr uint16_t kGobjPtsSelected = 0x0040;
inline constexpr uint16_t kGobjChanged = 0x0100;
inline constexpr uint16_t kGobjHidden = 0x0200;
inline constexpr uint16_t kGobjSetMark = 0x0800;  // the set operations' mark, never left set
inline constexpr uint16_t kGobjDamagePending = 0x1000;
inline constexpr uint16_t kGobjLocked = 0x2000;
inline constexpr uint16_t kGobjMasked = 0x4000;
// What objCopyHeader carries over from the source.
inline constexpr uint16_t kGobjCopiedFlags = kGobjHidden | kGobjPtsSelected | kGobjCtlPtsShown | kGobjStored4;

inline constexpr uint8_t kRefPermanent = 255;

struct GObj {
  ObjHeader head;
  uint8_t undoMark;
  GObj* next;  // chain of one spatial-index bin
  uint16_t flags;
  uint8_t style;  // line font in the low 5 bits, pen weight in the top 3
  uint8_t color;
  CompactBox box;
  Sieve* sieve;
  uint8_t viewNo;
  uint8_t layer;
  AttrList* attrs;
  uint32_t id;  // 24-bit id, document tag in the top byte
  uint32_t reserved[3];
  uint8_t reservedBytes[13];
};

// A group (model/group.h); declared here for the wrappers that take one.
struct Group;

// Message parameter blocks, in the order the classes read them.
using ObjPtFn = int (*)(const double* point, void* data);
using ObjEnumFn = int (*)(void* item, void* data);

struct ObjEvalBlock {
  double t;
  int32_t order;  // 0 the point, 1 the first derivative ...
  int32_t flag;
  double* out;    // 3 doubles
};
struct ObjNearest3dBlock {
  const double* point;
  void* a;
  void* b;
  void* c;
  void* d;
  void* e;
};
struct ObjNearest2dBlock {
  const double* point;
  void* a;
  void* b;
  double* out1;  // preset to -1.0 when given
  double* out2;  // preset to -1.0 when given
  void* e;
};
struct ObjLengthBlock {
  double t0;
  double t1;
  double tol;
  double* out;
};
struct ObjLinearizeBlock {
  double tol;
  ObjPtFn moveTo;
  ObjPtFn lineTo;
  void* data;
};
struct ObjTangentBlock {
  const double* in1;
  const double* in2;
  double* out1;
  double* out2;
  int32_t options;
};

// Reference counting. objDeRef always clears the slot.
extern "C" void objDeRef(void* slot);
template <class T>
void objDeRefT(T** slot) {
  objDeRef(static_cast<void*>(slot));
}
void objRef(void* obj);
// 0 for null; a curve still in a spatial index stays (the error box's
// result); else message 100's result.
extern "C" int objFree(void* obj);

// Wrappers: one message each, through the object's class.
int objSend(const void* obj, int32_t msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0);
GObj* objNew(uint16_t classId);
extern "C" int objCopy(GObj* obj, GObj** slot);
GObj* objDup(GObj* obj);
// 0, -1 (no copy made) or -2 (the transform gave no object).
int objCopyXform(GObj* obj, const double* matrix, GObj** out);
extern "C" int objXform(GObj* obj, const double* matrix, GObj** slot, int32_t mode);
extern "C" int objStore(GObj* obj);
extern "C" int objDelete(GObj* obj, int32_t damage);
// mode 0 deselect, 1 select, 2 toggle.
extern "C" int objSelect(GObj* obj, int32_t mode);
extern "C" int objEnvelope(GObj* obj, double* box);
// The envelope without the pen allowance curves add for screen damage, which
// depends on the zoom the object was boxed at; fitting a view wants this one.
int objGeomEnvelope(GObj* obj, double* box);
bool objEnvelopeIsBare();
int objRangeEnvelope(GObj* obj, double t0, double t1, double* box);
extern "C" int objEvalPt(GObj* obj, double t, double* point);
extern "C" int objEval(GObj* obj, double t, int32_t order, int32_t flag, double* out);
int objNearestPt(GObj* obj, const double* point, void* a, void* b, void* c, void* d, void* e);
extern "C" int objReParam(GObj* obj, double t0, double t1, GObj** slot);
extern "C" int objLength(GObj* obj, double t0, double t1, double tol, double* out);
int objSetLength(GObj* obj, double length, GObj** slot);
extern "C" int objNearest2d(GObj* obj, const double* point, void* a, void* b, double* out1, double* out2, void* e);
int objPick(GObj* obj);
extern "C" int objChanged(GObj* obj, int32_t queue);
int objEnumPts(GObj* obj, ObjEnumFn fn, void* data, intptr_t a);
int objRelinkVerts(GObj* obj, intptr_t a);
int objEnumMembers(GObj* obj, ObjEnumFn fn, void* data, intptr_t a);
int objIsClosed(GObj* obj);
int objIsCompound(GObj* obj);
int objBoxTest(GObj* obj, const void* box);
int objPtSelect(GObj* obj, intptr_t a, int32_t clear, intptr_t b);
int objPtSelectOne(GObj* obj, intptr_t a, intptr_t b, intptr_t c);
int objPtMove(GObj* obj, const double* vec, intptr_t a, intptr_t b);
int objPtXform(GObj* obj, const double* matrix, intptr_t q);
int objPtEnumSel(GObj* obj, ObjEnumFn fn, void* data, intptr_t a);
int objEditBegin(GObj* obj, intptr_t q);
int objEditEnd(GObj* obj, intptr_t p);
extern "C" int objLinearize(GObj* obj, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data);
extern "C" int objFlatten(GObj* obj, GObj** slot);
// *out is "???" unless the class names the type; then translated.
int objTypeName(GObj* obj, const char** out);
extern "C" int objPerp(GObj* obj, const double* in1, const double* in2, double* out1, double* out2, int32_t options);
int objTanParallel(GObj* obj, const double* in1, const double* in2, double* out1, double* out2, int32_t options);
int objTanFromPt(GObj* obj, const double* in1, const double* in2, double* out1, double* out2, int32_t options);
int objEnumSnapPts(GObj* obj, ObjEnumFn fn, void* data, intptr_t a);
int objToSpline(GObj* obj, double tol, GObj** slot);
int objEnumEdges(GObj* obj, ObjEnumFn fn, void* data);
int objConvertUnits(GObj* obj, intptr_t a, intptr_t b, intptr_t c);
int objPtDelMark(GObj* obj, intptr_t a);
// Always 0; out holds the class's signature or the weighted sum of the box keys.
int objSignature(GObj* obj, uint32_t* out);
int objAttrGet(GObj* obj, const FeObj* key, FeObj* value);
int objAttrPut(GObj* obj, const FeObj* key, const FeObj* value);
int objErase(GObj* obj);

// Text editing of text objects.
int objTextSetSel(GObj* obj, double* x, double* y);
int objTextDblSel(GObj* obj, double* x, double* y);
int objTextAllSel(GObj* obj);
int objTextClrSel(GObj* obj);
int objTextIns(GObj* obj, const char* text, int32_t length);
int objTextDel(GObj* obj);
int objTextCopySel(GObj* obj, GObj** slot);
int objTextPaste(GObj* obj, GObj* textObj);
int objTextGetString(GObj* obj, char** text, int32_t* length, intptr_t a);
int objTextCursCtl(GObj* obj, int32_t code);
extern "C" int objGetStyleText(GObj* obj, void* out);
extern "C" int objGetStylePara(GObj* obj, void* out);
extern "C" int objGetStyleChar(GObj* obj, void* out);
extern "C" int objPutStyleText(GObj* obj, const void* style, intptr_t a);
extern "C" int objPutStylePara(GObj* obj, const void* style, intptr_t a);
extern "C" int objPutStyleChar(GObj* obj, const void* style, intptr_t a);

// Other object operations.
// Alternating keys and values; 269 for a non-array, 280 for an odd length.
int objAttrPutList(GObj* obj, const FeObj* array);
int objCopyHeader(const GObj* src, GObj* dst);
void objFreeAttrs(GObj* obj);
int32_t objStyleHash(const GObj* obj);
int objSelectPen();
// The previous nesting count.
int32_t objColorLock(int32_t delta);
using ObjAttrNameFn = int (*)(const FeObj* name, void* data);
int objEnumAttrs(ObjAttrNameFn fn, void* data, const char* keys, const AChklEntry* checkList, uint16_t classId,
                 GObj* obj);
int objInfoFields(GObj* obj, uint32_t what);
void objDrawAllViews(GObj* obj);
// The flattened group or object (the slot of message 338).
extern "C" GObj* gobjFlatten(GObj* obj);
int objLinearizeWorld(GObj* obj, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data);

// Module start-up and shutdown, and the start-up step of "aGetEnvelope".
void objInit();
void objClose();
void envelopeInit();
// The base attribute check list ({1, "B", "locked"}).
const AChklEntry* objBaseChkl();

// Services of later modules: the drawing record, layers, colours, line
// fonts, pen weights and the selection. Each default is the least the
// object model needs when the module is missing.
struct ObjSeams {
  // The selection colour of the default document's drawing record; false
  // without one.
  bool (*selectionColor)(int32_t* color);
  // The eight pen weights of the current drawing record; false without one.
  bool (*penWeights)(double weights[8]);
  // The layer number of a name, made when create is set and it is missing;
  // -1 when there is none.
  int32_t (*layerLookup)(const char* name, int32_t create);
  // ";"-joined names of the current document's layers, colours, line fonts
  // and pen weights; null when there are none. Valid until the next call.
  const char* (*layerNames)();
  const char* (*layerIdToName)(int32_t layer);
  const char* (*colorNames)();
  // The position of a colour id in the colour table, or a negative value.
  int32_t (*colorPosition)(int32_t colorId);
  const char* (*lineFontNames)();
  const char* (*penNames)();
  // The selection services.
  bool (*selChanged)();
  void (*aResetSelection)();
  bool (*selByColor)();
  void (*aIEReset)();
  // The info palette's field list.
  void (*infoAddText)(const char* name, const char* text, int32_t length, int32_t edit);
  void (*infoAddChoice)(const char* name, int32_t index, char type, int32_t edit, const char* choices);
  void (*infoAddChoiceMore)(const char* name, int32_t index, char type, int32_t edit, const char* choices,
                            int32_t more);
  // The info palette's typed fields: a length, a text size, an angle in
  // turns, a number, and a world point shown as three plane coordinates.
  void (*infoAddLength)(const char* name, double length, int32_t edit);
  void (*infoAddTextSize)(const char* name, double size, int32_t edit);
  void (*infoAddAngle)(const char* name, double turns, int32_t edit);
  void (*infoAddReal)(const char* name, double value, int32_t edit);
  void (*infoAddPoint)(const char* name, const double point[3], int32_t edit);
  // Sorts a ";"-joined list in place.
  void (*strListSort)(char* list);
  // A pending user interruption, and whether polling is suspended.
  bool (*checkAttn)();
  bool (*attnSuspended)();
  // A placed symbol instance's members, its symbol origin and placement.
  int (*instEnumMembers)(GObj* inst, ObjEnumFn fn, void* data);
  bool (*instPlacement)(GObj* inst, double origin[3], double matrix[16]);
  // The drawing record's document tag and object-id counter; false without
  // a record.
  bool (*docIds)(void* doc, uint8_t* tag, uint32_t** counter);
  // How far an arc's arrow ends reach beyond its envelope in x and y (the
  // largest size of its line style); 0 for anything else.
  double (*arrowAllowance)(GObj* obj);
  // Undo: an entry whose undo sends msg to the object (holding references to
  // it and the sieve), and a saved state before an edit.
  void (*undoRememberFn)(int32_t msg, GObj* obj, Sieve* sieve);
  void (*undoRemember)(GObj* obj);
  // Layers: moving an object (also its hidden flag), a name's move (the
  // lookup's negative result when unknown), the query of what 4 (non-zero
  // when the layer exists and has a name), the work layer.
  void (*layerNoSet)(GObj* obj, int32_t layer);
  int32_t (*layerNameSet)(GObj* obj, const char* name, int32_t length);
  int32_t (*layerNoQuery)(int32_t layer, int32_t what);
  int32_t (*workLayer)();
  void (*setWorkLayer)(int32_t layer);
  // Colours and line fonts: names to numbers (negative when unknown) and back.
  int32_t (*colorNameToIndex)(const char* name, int32_t length);
  const char* (*colorIndexToName)(int32_t color);
  int32_t (*linefontNameToNum)(const char* name, int32_t length);
  const char* (*linefontNumToName)(int32_t font);
  void (*linefontSelect)(int32_t font);
  // Pens: the weight in the top 3 bits of a style byte, a weight's width,
  // the weight nearest a width, the widest pen of the table.
  void (*penSelect)(uint8_t style);
  double (*penSizeGet)(int32_t weight);
  int32_t (*penSizeSet)(double width);
  double (*widestPen)();
  // The current drawing record's default object; null without a record.
  GObj* (*defaultObject)();
  // The selection bytes (colour, pen weight, line font) of the current
  // drawing record (doc 0) or the default document's (doc 1); null without.
  uint8_t* (*selectionBytes)(int32_t doc, int32_t which);
  bool (*selByStyle)();
  bool (*selByWeight)();
  // The current-object list, the model variables' changed flag, point markers.
  void (*curObjRemove)(GObj* obj);
  void (*modelVarsChanged)();
  int (*ptDraw)(const double* point, int32_t value);
  // The point class's close, at its place in the chain (nothing until the
  // class module is there).
  void (*pointClose)();
  // The ellipse's and the chain's closes, likewise.
  void (*ellipseClose)();
  void (*chainClose)();
  // The spline class's close, likewise.
  void (*splineClose)();
  // The surface base class's close, first in the chain.
  void (*surfaceClose)();
};
extern ObjSeams objSeams;
void objSeamsReset();
