// The drawing settings each document carries (DocData): created and released
// with the document, made current with it, and stored in the variable
// section of its file together with the preference variables and the
// document's own values of the saved script variables.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fe/obj.h"
#include "model/units.h"

struct AttrList;
struct Doc;
struct GObj;
struct IOStream;

inline constexpr int32_t kDocPenWeights = 8;
inline constexpr int32_t kDocViewControlBytes = 16;
inline constexpr int32_t kDocLightBytes = 368;
inline constexpr int32_t kDocGridBytes = 12;
inline constexpr int32_t kDocSnapBytes = 44;
inline constexpr int32_t kDocFirstTool = 20;  // tool number of tool-type byte 0
inline constexpr int32_t kDocToolTypesDefault = 48;
inline constexpr uint8_t kDocToolTypeDefault = 2;

struct DocData {
  uint8_t ref;  // saturates at 255
  Doc* doc;
  uint32_t docId;   // tag | tag << 24
  uint32_t objTag;  // tag << 24: the top byte of the document's new object ids
  int32_t hitRadius;
  std::vector<FeObj> saved;  // parallel to the saved-variable list
  uint8_t selColor, selPattern, selWeight;
  uint8_t workLayer;
  GObj* defaultObj;  // owned: the template of new objects' headers
  AttrList* params;  // "$PARAMS"
  uint16_t units;    // 0 inches, 1 millimetres
  uint16_t arrowBits;
  void* layerTable;
  void* symbols;
  void* charStyle;
  void* colorTable;
  void* held;
  uint8_t grid[kDocGridBytes];
  Units* unitSlice;  // referenced: scripts may hold it beyond the document
  uint8_t snap[kDocSnapBytes];
  double penWeights[kDocPenWeights];
  uint8_t viewControls[kDocViewControlBytes];
  std::vector<uint8_t> toolTypes;
  uint8_t lights[kDocLightBytes];
};

// What other modules own inside the record. Least defaults: no tables, no
// styles, no symbols (all null), zero pen weights applied nowhere, the grid
// and snap slices left as they are.
struct DocDataOwners {
  void* (*layerTableCopy)(const void* from);  // from null: the standard layers
  void (*layerTableFree)(void* table);
  void* (*colorTableNew)();
  void (*colorTableFree)(void* table);
  void (*colorTableSetCurrent)(void* table);
  // Makes `to` hold the entries of `from` (a new document's copy).
  void (*colorTableCopy)(void* to, const void* from);
  // The colour table's record in document files: written, or read into it.
  void (*colorTableIO)(IOStream* s, void** table);
  void* (*charStyleCurrent)();  // a reference to the program's default style
  void (*charStyleRelease)(void* style);
  void (*charStyleSetCurrent)(void* style);
  // "$CHSTYLE": reads or writes the document's default style in place,
  // inside the stream's style bracket (begin 1, end 0).
  void (*charStyleIO)(IOStream* s, void** style);
  int32_t (*styleBracket)(IOStream* s, int32_t begin);
  void (*penWeightsDefault)(double weights[kDocPenWeights]);
  void (*penWeightsApply)(const double weights[kDocPenWeights]);
  void (*symbolsFree)(void* symbols);
  void (*heldFree)(void* held);
  // The grid and snap slices on every document event (its low 16 bits).
  void (*gridSlice)(int32_t op, uint8_t* slice);
  void (*snapSlice)(int32_t op, uint8_t* slice);
};
extern DocDataOwners docDataOwners;
void docDataOwnersReset();
// Connects the owners that exist (styles, pen widths), the pen module's view
// of the current document's widths and the object model's of the records
// (id tags, default object, work layer, selection bytes).
void docDataConnectOwners();

// The program's default view-control (16 bytes) and light (368 bytes)
// blocks (kept by view/vc); the size argument is not used.
const uint8_t* vcGetDefaults(int32_t size);
const uint8_t* vcGetDefLights(int32_t size);

DocData* docDataCur();
DocData* docDataOf(const Doc* doc);

// The current document's template of new objects (class gobject,
// permanent, pen 2), and its work layer; both need a current document.
GObj* docDefaultObj();
void docSetWorkLayer(int32_t layer);
// Copies count (cut to 0..8) pen weights into the current document.
void vwDocSetPenWeights(int32_t count, const double* weights);
// A new document takes the source's colour table when both have one.
void docDataCopyColors(const Doc* from, Doc* to);
// A document's grid settings as they stand, kept apart from the document
// (empty without a drawing record), and given to another document.
std::vector<uint8_t> docDataGrid(const Doc* doc);
void docDataSetGrid(Doc* doc, const std::vector<uint8_t>& grid);

// The saved-variable list: flag 0 a document variable, 1 a global one.
inline constexpr uint8_t kVarSaveDocument = 0;
inline constexpr uint8_t kVarSaveGlobal = 1;
inline constexpr int32_t kVarSaveImageMax = 255;
void docVarSave(const char* name, int32_t length, uint8_t flag);
int32_t docVarSaveCount();
// The list in the compiled image's "varsave" block: a little-endian u16
// count n, n name lengths, n flags, the names one after another and a NUL.
// Reading replaces the list; false (list empty) when the block does not fit
// its size.
std::vector<uint8_t> docVarSaveBlock();
bool docReadVarSaveBlock(std::span<const uint8_t> block);

// The handler of the variable section (segment 4): 0, or errNoDoc without a
// current document.
int32_t docVarIO(IOStream* s, int32_t op);

// Tool types of the current document; a number outside it does nothing.
void docSetToolType(int32_t tool, int32_t value);
void docGetToolType(int32_t tool, int32_t* out);
void docSetToolTypeCount(int32_t count);
int32_t docToolTypeCount();

// The "$PARAMS" list of the live document with this id, or null.
AttrList** docParamsOf(uint32_t docId);
// The live drawing record of the document with this id, or null.
DocData* docDataById(uint32_t docId);
// The document's own unit settings as a "units" object (its "units" key).
int docUnitsSlice(Doc* doc, FeObj* out);

// The units module's preference variables ("$UNITS" ...), registered with
// the document variables, and the stored unit system of the current document.
void docDefineUnitVars(std::span<const char* const> names);
void docSetMetric(int32_t metric);

// aSetCurObj: makes a copy of the group the current-object group of the
// current model's record; the same objects in the same order change nothing.
int aSetCurObj(void* group);
// aRegen: every object of the current model recomputes what depends on its
// geometry, then the current view is erased for a full repaint.
int aRegen();

// Document events, this module's preference variables, segment 4; and
// their undoing at shutdown.
void docInit();
void docClose();
