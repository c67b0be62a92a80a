// Documents: the list of open drawings, the current one and the preferences
// document they are made from; naming, view numbers, undo-file numbers, the
// window cascade and the automatic-save paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fe/class.h"
#include "platform/win/types.h"

struct Sheet;
struct Model;
struct VDef;
struct DocData;

inline constexpr uint32_t kDocDirty = 0x1;
inline constexpr uint32_t kDocUntitled = 0x2;
inline constexpr uint32_t kDocShowPlane = 0x4;
inline constexpr uint32_t kDocAlignPlane = 0x8;
inline constexpr uint32_t kDocPlotShow = 0x20;
inline constexpr uint32_t kDocPreview = 0x40;
inline constexpr uint32_t kDocAutoDirty = 0x80;  // changed since the last automatic save
inline constexpr uint32_t kDocInherited = 0xF00;  // carried from the current document to new ones

// View-object errors.
enum VwErr : int32_t {
  kVwViewNotFound = -202,
  kVwNoCurSheet = -206,
  kVwBadKey = -209,
  kVwNoCurDoc = -212,
  kVwNoCurModel = -213,
  kVwBadObject = -214,
  kVwTitleNotUnique = -221,
  kVwBadArg = -232,
  kVwOutOfRange = -233,
};

// No undo-file numbers.
inline constexpr int32_t kDocNoUndo = -1;

struct Doc {
  ObjHeader head;
  uint32_t flags;
  char* name;  // owned; "" at creation
  int32_t nameLen;
  Sheet* sheets;
  Model* models;
  Doc* next;
  VDef* vdefs;
  uint8_t* printer[2];  // printer setup blocks
  int32_t printerSize[2];
  uint32_t* numbers;  // view numbers in use; bit 0 always set
  int32_t numberWords;
  DocData* data;
  void* undo;          // the undo record, made when first current after another
  int32_t undoNo[2];   // undo-file numbers, kDocNoUndo without
  uint8_t tag;         // 1..255, names the document to records that outlive it
};

// Services above the document module. Least defaults: undo off, no windows,
// nothing drawn, the menu state a plain word.
struct DocUndoSeams {
  // Makes the undo record from the two file names; null: no undo.
  void* (*create)(Doc* doc, const char* file1, const char* file2);
  void (*store)(Doc* doc);
  void (*load)(Doc* doc);
  void (*free)(Doc* doc);
  // Records a call of fn(object, value, second) for the undo step; the
  // objects are referenced by the entry.
  void (*rememberFn)(void (*fn)(void* obj, int32_t value, void* second), void* obj, int32_t value, void* second);
};
extern DocUndoSeams docUndoSeams;

struct DocUiSeams {
  // The command end (aCmdEnd) and closing the tool windows.
  void (*cmdEnd)();
  void (*closeToolWindows)();
  // Top-left corners of the client areas of every sheet window of every
  // document, through fn.
  void (*forEachWindowCorner)(void (*fn)(POINT corner, void* data), void* data);
  // The window of a script's window record (aNewDoc's argument).
  HWND (*windowOf)(void* record);
  // Brings a document window to the front as the active one.
  void (*activateWindow)(HWND window);
  // Fills the current view's window with its background, so that the next
  // paint redraws everything.
  void (*eraseCurView)();
  // Installs the page step of printing, called as hook(window record, page
  // number, data object, port record).
  void (*setPrintHook)(int (*hook)(void* window, int32_t page, void* data, void* port));
};
extern DocUiSeams docUiSeams;

// The document reader and writer. Least defaults: nothing to read (so no
// preferences file), writing not available yet (275).
struct DocFileSeams {
  int (*read)(Doc* doc, const char* path, int32_t openFlags);
  int (*write)(Doc* doc, const char* path);
};
extern DocFileSeams docFileSeams;

// Open flag of the reader: the preferences document (global settings read
// and applied).
inline constexpr int32_t kDocOpenPrefs = 0x100;

// The per-document grid, units and snap objects (keys "grid", "units",
// "snap"); a null owner answers 275.
struct DocSliceOwners {
  int (*grid)(Doc* doc, FeObj* out);
  int (*units)(Doc* doc, FeObj* out);
  int (*snap)(Doc* doc, FeObj* out);
};
extern DocSliceOwners docSliceOwners;

// The document's view definitions. Least defaults: none are made, none to
// free.
struct DocVdefSeams {
  // Copies of the source list's definitions, or the standard ones without.
  void (*initDoc)(Doc* doc, VDef* source);
  void (*freeAll)(Doc* doc);
};
extern DocVdefSeams docVdefSeams;

void docSeamsReset();
// Gives printing the current document's printer set-up block to read and
// replace.
void vwDocConnectPrint();


uint16_t vwDocClass();
void vwDocClassInit();

extern "C" Doc* vwGetCurDoc();
Doc* vwGetDocList();
// The open document whose name has this length and equals it in any case.
extern "C" Doc* vwFindDoc(void* ignored, const char* name, int32_t length);
Doc* vwDocNew();
// References the document, names an untitled one "Document n", puts it at
// the head of the list.
void vwDocLink(Doc* doc);
extern "C" int vwSetCurDoc(Doc* doc);
// The preferences document, made and read on first use; never in the list.
Doc* vwGetDefaultDoc();
// The preferences document when it has been read, without reading it.
Doc* vwDefaultDocIfRead();
// A copy of the source: its models (without objects), printer setup,
// inherited flags and sheets.
Doc* vwDocCopy(Doc* source);
// aNewDoc: a new listed document from the preferences document, its first
// sheet shown in the window when one is given.
Doc* vwNewDocument(HWND window);
// While set, the current document does not change.
bool vwDocSwitchLock(bool on);
// Sets the name; kVwTitleNotUnique when another open document has it.
int vwDocSetTitle(Doc* doc, const char* name, int32_t length);
// aRemoveDoc: closes the sheets, deletes sheets and models, takes the
// document out of the list and frees it when unreferenced.
int vwDocRemove(Doc* doc);
void vwDocSetModified();
void vwUpdateDocState();
// Makes the view of the first sheet with a window current and active and
// brings that window forward; -1 when no sheet has a window.
extern "C" int vwDocMakeActive(Doc* doc);
// Hands out the document's drawing settings (when out is given), then
// replaces them (when replacement is given); references move with them.
void vwDocDx(Doc* doc, DocData** replacement, DocData** out);
// Makes the current sheet's window the drawing port when it has one; the
// previous drawing window.
HWND vwSetSheetPort();
// The print hook: page `page` (from 1) of a sheet, or of a document's sheets
// in order; kVwNoCurSheet when the page lies beyond them or no sheet is
// given.
int vwPrintPage(void* window, int32_t page, void* data, void* port);
// Does nothing; also the handler of built-ins that do nothing.
int uNoOp();

// View numbers: 1 to kVwMaxViewNumber, an object binds to one in a byte. The
// wanted number when it is free, else the lowest free one that no object of
// the document's models still carries; kVwOutOfRange (shown) when none is.
inline constexpr int32_t kVwMaxViewNumber = 255;
int32_t vwAllocNumber(Doc* doc, int32_t wanted);
void vwFreeNumber(Doc* doc, int32_t number);

// The save path of an automatic save, from a document's name.
std::string vwAutoSavePath(std::string_view name);
// Cascades a box away from the document windows; the box is left, top,
// right, bottom.
void vwOffsetWindowBox(int32_t box[4]);
// aAutoSaveConfig: kinds 1, 2, 9 with 1..3600 minutes set the interval, 5
// switches it off. The interval in minutes, 0 when off.
void vwAutoSaveConfig(int32_t kind, int32_t value);
int32_t vwAutoSaveMinutes();
// autoSaveAllDoc: 0 or the first failed save's code.
int vwAutoSaveAll();
// aSaveAllUntitled: runs "aAutoSaveAs" with each untitled document current.
void vwSaveAllUntitled();
// aCloseAllUntitledDocs: closes the untitled documents that are not modified.
void vwCloseAllUntitled();

// Closes every document and forgets the module's state (tests and shutdown).
void vwDocClose();
