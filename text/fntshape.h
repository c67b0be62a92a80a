// Shape-table fonts (".QVX"): the loader, the index with its lookup cache,
// and the shape interpreter that runs a character's byte program, arcs
// included, through the same pen callbacks as stroke fonts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "text/font.h"

inline constexpr int32_t kShapeHeaderSize = 30;
inline constexpr int32_t kShapeCountOffset = 28;
inline constexpr int32_t kShapeEntryMax = 16368;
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

// One shape's place in its table: its number, and its bytes (the name
// first) among the table's shapes.
struct ShapeEntry {
  int32_t number;
  uint16_t length;
  uint32_t offset;
};

// The shape-table fields of a FontRec (FontRec::shape points at them).
struct ShapeTable {
  std::string description;  // the name of shape 0, at most 24 characters
  uint16_t entryCount;
  // The file as read: the header, the index, then the shapes.
  std::unique_ptr<uint8_t[]> bytes;
  // The index entries in use, 4 bytes each: the shape's number and its byte
  // length, little-endian. Kept as read: a table of its own would cost the
  // load as much again as the read.
  const uint8_t* index;
  const uint8_t* shapes;  // every shape, one behind the other
  // Where each shape starts in `shapes`, by its place in the index: each
  // the sum of the lengths before it, summed on first need up to `placed`.
  mutable std::unique_ptr<uint32_t[]> offsets;
  mutable int32_t placed;
  // Places in the index in ascending order of number, when the file's index
  // runs backwards somewhere; empty when it never does.
  std::vector<uint16_t> order;
  // Per code below 128: 0 not looked up yet, -1 no shape, else an entry index.
  int32_t cache[kShapeCacheSize];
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
// The entry index of the code's shape, or -1. Entries are numbered in
// ascending order of shape number, 0 to entryCount - 1.
int32_t fntShapeFind(const FontRec* rec, int32_t code);
ShapeEntry fntShapeEntry(const ShapeTable* t, int32_t at);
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
