// Shape-table fonts (".QVX"): the loader, the index with its lookup cache,
// and the shape interpreter that runs a character's byte program, arcs
// included, through the same pen callbacks as stroke fonts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/font.h"

inline constexpr int32_t kShapeHeaderSize = 30;
inline constexpr int32_t kShapeCountOffset = 28;
inline constexpr int32_t kShapeEntryMax = 16368;
// A block takes shapes until it holds more than this many bytes.
inline constexpr uint32_t kShapeBlockFill = 32767;
inline constexpr int32_t kShapeDescriptionMax = 24;
inline constexpr int32_t kShapeCacheSize = 128;
inline constexpr int32_t kShapeStackMax = 6;
// Subshape calls nest at most this deep; a deeper call stops the glyph.
inline constexpr int32_t kShapeDepthMax = 16;
// Commands one glyph may run, subshapes included: a table whose shapes call
// each other many times over would otherwise take for ever.
inline constexpr int32_t kShapeCommandBudget = 1 << 16;
// Neither side of the scale ratio grows past this; scaled lengths then fit
// 32 bits with room to spare.
inline constexpr int64_t kShapeScaleMax = 1 << 16;
// Arc radii in internal units are cut to this.
inline constexpr int32_t kShapeRadiusMax = 1 << 24;
// fntBulgeSplit's depth in fntBulge: at most 32 chords.
inline constexpr int32_t kShapeBulgeDepth = 5;
inline constexpr int32_t kShapeBulgeOutMax = 2 << kShapeBulgeDepth;

struct ShapeEntry {
  int32_t number;
  uint16_t block;
  uint16_t length;  // of the shape, its name included
  uint32_t offset;  // of the shape (its name first) in the block
};

// A block's bytes lie in the table's one buffer of shapes.
struct ShapeBlock {
  uint32_t size;
  const uint8_t* data;
};

// Leaves what it makes uninitialised: the loader fills the whole index at
// once and a value-initialising resize first would cost as much again.
template <class T>
struct ShapeUninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = ShapeUninitAllocator<U>;
  };
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

// The shape-table fields of a FontRec (FontRec::shape points at them).
struct ShapeTable {
  std::string description;  // the name of shape 0, at most 24 characters
  uint16_t entryCount;
  std::vector<ShapeEntry, ShapeUninitAllocator<ShapeEntry>> entries;  // ascending by shape number
  // Per code below 128: 0 not looked up yet, -1 no shape, else an entry index.
  int32_t cache[kShapeCacheSize];
  std::vector<ShapeBlock> blocks;
  std::unique_ptr<uint8_t[]> bytes;  // every block, one behind the other
  int8_t extent[kShapeCacheSize][4];  // measured at load, codes below 128
};

// The interpreter's state: one for the whole program, handed from glyph to
// glyph and from font to font, never reset (only tests reset it).
struct ShapeState {
  int32_t x = 0, y = 0;
  int32_t pen = 0;  // 1 moves draw
  int64_t num = 1, den = 1;
  bool scaled = false;  // the ratio is not 1:1
  int32_t depth = 0;    // points on the stack
  int32_t stack[kShapeStackMax][2] = {};
};
extern ShapeState fntShapeState;
void fntShapeStateReset();

// The current style is underlined (font selection sets it).
extern bool fntShapeUnderline;

inline const ShapeTable* fntShapeTable(const FontRec* rec) { return static_cast<const ShapeTable*>(rec->shape); }

// Reads a shape table into the record (kind 2, above, below, advances, digit
// height): 0, or FE_IOERROR with nothing kept. The file is always closed.
int32_t fntLoadShapeFile(const char* path, FontRec* rec);
// The same from an open file, which the caller closes; path is for messages.
int32_t fntReadShape(std::FILE* file, const char* path, FontRec* rec);
// The entry index of the code's shape, or -1.
int32_t fntShapeFind(const FontRec* rec, int32_t code);
// Runs the shape of a character code through the pen.
void fntACRender(const FontRec* rec, int32_t code, FntPen pen);
// An arc of `sweep` from angle `start` (both in 1/2048 turn) around a centre
// `radius` away from the current point, which moves to the arc's end.
void fntOctantArc(int32_t start, int32_t sweep, int32_t radius, FntPen penCb, int32_t pen, int32_t* x, int32_t* y);
// One bulge arc over the chord (dx, dy) as chords; bulge 1016 is a half circle
// (negative: clockwise).
void fntBulge(int32_t dx, int32_t dy, int32_t bulge, FntPen penCb, int32_t pen);
// The chords of a bulge arc, split `depth` times at most (no more than
// kShapeBulgeDepth), as pairs into out; gives the count of values written.
int32_t fntBulgeSplit(int32_t dx, int32_t dy, int32_t bulge, int32_t depth, int32_t* out);
// Frees the shape-table fields of the record.
void fntFreeShape(FontRec* rec);
