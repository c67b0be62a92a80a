// The class registry: named classes with a parent and one method function
// that answers numbered messages, and the interpreter values holding records.
#pragma once

#include <cstdint>

#include "fe/obj.h"

// The first fields of every record an interpreter value can hold.
struct ObjHeader {
  uint16_t cls;
  uint8_t ref;  // 255 is permanent
};

// Message numbers the interpreter sends to a record's class.
enum ObjMethod : int32_t {
  objmFree = 100,
  objmFeGetc = 101,
  objmFeUngetc = 102,
  objmFeHash = 103,
  objmAttrGet = 107,
  objmAttrPut = 108,
  objmFeAGet = 109,
  objmFeAPut = 110,
  objmFeLength = 112,
  objmFeMaxLength = 113,
  objmFeForAll = 119,
  objmFeBWrite = 122,
  objmNew = 300,
  objmDraw = 302,
  objmErase = 303,
  objmRangeEnvelope = 304,
  objmEnvelope = 306,
  objmEvalPt = 307,
  objmEval = 308,
  objmNearest3d = 309,
  objmReParam = 310,
  objmIntersect = 311,
  objmIO = 312,
  objmCopy = 313,
  objmLength = 314,
  objmLength2 = 315,
  objmSetLength = 316,
  objmCurve317 = 317,
  objmNearest2d = 318,
  objmPickTest = 319,
  objmChanged = 320,
  objmXform = 321,
  objmEnumPts = 323,
  objmRelinkVerts = 324,
  objmEnumMembers = 325,
  objmIsClosed = 326,
  objmIsCompound = 327,
  objmSelect = 328,
  objmBoxTest = 329,
  objmPtSelect = 330,
  objmPtLock = 331,
  objmPtMove = 332,
  objmPtXform = 333,
  objmPtEnumSel = 334,
  objmEditBegin = 335,
  objmEditEnd = 336,
  objmLinearize = 337,
  objmFlatten = 338,
  objmStore = 344,
  objmDelete = 345,
  objmInfo = 346,
  objmTypeName = 347,
  objmViewBound = 348,
  objmPerp = 349,
  objmTanParallel = 350,
  objmTanFromPt = 351,
  objmIsFlat = 352,
  objmValidFlags = 355,
  objmEnumSnapPts = 356,
  objmToSpline = 357,
  objmEnumEdges = 358,
  objmConvertUnits = 361,
  objmPtDelMark = 371,
  objmPtDelCheck = 372,
  objmPtDelBegin = 373,
  objmPtDelApply = 374,
  objmTrack = 401,
  objmCreate = 402,
  objmUpdateStyle = 403,
  objmSignature = 404,
  objmParamRange = 405,
  objmEnumAttrs = 406,
  objmNameToNum = 407,
  objmNumToName = 408,
  objmNameList = 409,
  objmMerge = 410,
  objmCarrierHash = 411,
  objmGlLight = 412,
  objmDrawGL = 413,
  objmFeedbackSetup = 415,
  objmFeBPrepare = 500,
  // The edit-object tool (class "getinfo") that shows the info palette.
  objmInfoNew = 600,
  objmInfoClear = 601,
  objmInfoShow = 602,
  objmInfoText = 603,
  objmInfoIsOpen = 604,
  objmInfoAddField = 605,
  objmInfoClose = 606,
  objmCompare = 703,
  objmDimValue = 901,
  objmExtremeParams = 704,
  // Text editing of text objects.
  objmTextSetSel = 800,
  objmTextDblSel = 801,
  objmTextAllSel = 802,
  objmTextClrSel = 803,
  objmTextIns = 804,
  objmTextDel = 805,
  objmTextCopySel = 806,
  objmTextPaste = 807,
  objmTextGetString = 808,
  objmGetStyleText = 809,
  objmGetStylePara = 810,
  objmGetStyleChar = 811,
  objmPutStyleText = 812,
  objmPutStylePara = 813,
  objmPutStyleChar = 814,
  objmTextCursCtl = 815,
};

constexpr int32_t OBJ_NOT_APPLICABLE = -1;
constexpr int32_t OBJ_BAD_CLASS = -302;
constexpr int32_t OBJ_NO_ANSWER = -303;

using ObjMethodFn = int32_t (*)(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

struct ObjClass {
  uint16_t stamp;
  char name[8];  // NUL-padded, not terminated at 8 characters
  uint16_t parent;
  uint16_t next;  // the class registered before this one
  ObjMethodFn method;
};

// Registers a class (or, for a known name, replaces its method) and returns
// its index. A null method takes the parent's current method.
extern "C" uint16_t objClassDefD(const char* name, uint16_t parent, ObjMethodFn method);
// The same without the registry's built-in "aObjInClass", which the first
// objClassDefD installs: for the classes whose instances an image holds,
// declared before the image is read.
uint16_t objClassDeclare(const char* name, uint16_t parent, ObjMethodFn method);
extern "C" int32_t objMeth(uint16_t cls, int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0);
// 1 when the record's class or an ancestor (not the root) has the name.
extern "C" int objInClass(const void* rec, const char* name);
extern "C" char* objClassName(const void* rec, char* buffer, int32_t size);
extern "C" uint16_t objFindClass(const char* name);
extern "C" uint16_t objClassParent(uint16_t cls);
int32_t objClassCount();
int objClassCheck(const void* rec);
// Frees the registry; the next registration starts it again.
void objClassClose();

// Sends an interpreter operation's message to the instance's class. A chain
// that does not serve the operation (-1, -303) gives FE_UNIMPLEMENTED;
// every other result, the class's own errors included, passes unchanged.
int objFeMessage(const FeObj* inst, int32_t msg, intptr_t a = 0, intptr_t b = 0);

extern "C" void feFobMake(FeObj* v, void* rec);
extern "C" int feFobConvert(const FeObj* v, const char* name, void** rec);
