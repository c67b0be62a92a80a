// Layers: each document's table of up to 256 named layers with a hidden flag
// and the drawing attributes objects take over, the layer number of every
// object, and the layer segment of document files that renumbers objects
// into the document being read.
#pragma once

#include <cstdint>

#include "model/layerc.h"
#include "model/tbl.h"

struct GObj;
struct Group;
struct IOStream;

inline constexpr int32_t kLayerMax = 256;
inline constexpr uint8_t kLayerHidden = 0x01;
inline constexpr uint8_t kLayerNotSubstitute = 0x02;  // never chosen as a substitute work layer
inline constexpr uint16_t kLayerNoMap = 0xFFFF;       // stream map: no layer yet
inline constexpr uint16_t kLayerCountMax = 0xFFFF;
inline constexpr uint16_t kLayerSegmentVersion = 1;
// Open flags the layer segment reads (model/stream.h names them).
inline constexpr uint32_t kLayerMerge = 0x01;
inline constexpr uint32_t kLayerOntoWork = 0x04;

// The four bytes after the name: flags (low byte), colour, pen, line font.
struct LayerEntry {
  TblEntryHead head;
  uint32_t attrs;
};
constexpr uint8_t layerAttrFlags(uint32_t w) { return static_cast<uint8_t>(w); }
constexpr uint8_t layerAttrColor(uint32_t w) { return static_cast<uint8_t>(w >> 8); }
constexpr uint8_t layerAttrPen(uint32_t w) { return static_cast<uint8_t>(w >> 16); }
constexpr uint8_t layerAttrFont(uint32_t w) { return static_cast<uint8_t>(w >> 24); }
constexpr uint32_t layerAttrWord(uint8_t flags, uint8_t color, uint8_t pen, uint8_t font) {
  return uint32_t{flags} | uint32_t{color} << 8 | uint32_t{pen} << 16 | uint32_t{font} << 24;
}

// Where the current document record keeps its layers.
struct LayerDocRef {
  void** table;        // the record's layer table slot
  uint8_t* workLayer;
};

// Services of the document records. Least default: no current document.
struct LayerSeams {
  bool (*curDoc)(LayerDocRef* out);
};
extern LayerSeams layerSeams;
void layerSeamsReset();

// Services of the views and the selection. Least defaults do nothing.
struct LayerViewSeams {
  // Every view of every sheet of the current document that has a window
  // draws the layer's objects: mode 1 erase, 0 copy. With the clump flag on,
  // clumps off the layer are drawn element by element.
  void (*drawLayer)(int32_t layer, int32_t mode, bool clumps);
  // Deselects the objects.
  void (*deselect)(Group* objects);
};
extern LayerViewSeams layerViewSeams;
void layerViewSeamsReset();

// Tables. A null table stands for the current document's.
NamedTbl* layerTblNew(int32_t seed);
// Same numbers, names and attribute words; freed entries stay freed.
NamedTbl* layerTblCopy(NamedTbl* table);
void layerTblFree(NamedTbl* table);
NamedTbl* layerCurTable();
// The current document's table, else a table of the standard layers made on
// first use and kept for the run (freed by layerClose). Plug-ins call it.
extern "C" NamedTbl* dxLayerTbl(void);
void layerStandInFree();
LayerEntry* layerEntry(NamedTbl* table, int32_t layer);
// map[i] = B's number of A's entry i, created in B when missing; 0 where
// A's entry is freed or B cannot take the name. The map is new[]'d.
int layerTblMap(NamedTbl* a, NamedTbl* b, int32_t** map, int32_t* count);

int32_t objLayerNo(const void* obj);
int32_t layerNameSet(GObj* obj, const char* name, int32_t length, int32_t redraw);
int32_t layerNoSetStyle(GObj* obj, int32_t layer);
int32_t layerNoQuery(int32_t what, int32_t layer);
int32_t layerQuery(int32_t what, const char* name, int32_t length);
int32_t objLayerVisible(const GObj* obj, int32_t* visible);
int32_t layerClumpHideOn();
void layerSetClump(bool on);
// The current document's work layer (0 without a document) and setting it.
int32_t layerWork();
void layerSetWork(int32_t layer);

// The operations behind the built-ins.
int32_t layerObjects(int32_t layer, Group** out);
int32_t layerDelete(const char* name, int32_t length);
int32_t layerRename(const char* oldName, int32_t oldLength, const char* newName, int32_t newLength);
int32_t layerSetWorkByName(const char* name, int32_t length);
// The work layer, re-chosen when it is missing or hidden; -4146 without a
// document (layer 0 then).
int32_t layerCurrent(int32_t* layer);
void layerMatch(Group* a, Group* b);

// Document files.
int32_t MakeZombieLayer(IOStream* s, NamedTbl* table);
int32_t layerNumIO(IOStream* s, GObj* obj);
int32_t layerSegment(IOStream* s, int32_t op);
// The 'L' field and segment 2 in the stream engine's tables.
void layerIoInit();

// Fills the object model's layer services.
void layerConnectObjSeams();
