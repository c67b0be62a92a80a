// The IGES reader's state: one record for the import that runs, reset at
// each call and released by the clean-up. The record's fields are what the
// entity readers share (line index, delimiters, global settings, the
// current Directory Entry, the transform stack, the view table).
#pragma once

#include <cstdint>
#include <cstdio>

struct NamedTbl;

// Every line buffer holds the longest line read (257 characters) and a NUL.
constexpr int32_t kIgesLineMax = 257;
constexpr int32_t kIgesLineBuf = kIgesLineMax + 1;
// Fixed fields are taken from lines padded with blanks to this width.
constexpr int32_t kIgesRecord = 80;
// One free-format parameter, without its terminator.
constexpr int32_t kIgesParamMax = 320;
constexpr int32_t kIgesParamBuf = kIgesParamMax + 1;
// Line offsets per index block, and the block's bytes in its file.
constexpr int32_t kIgesBlockSlots = 1600;
constexpr int32_t kIgesBlockBytes = kIgesBlockSlots * 4;
constexpr int32_t kIgesStackMax = 10;
// Bounds of counted lists (views, pointers).
constexpr int32_t kIgesListMax = 3000;

// Line-end types as igesDetectLineEnd reports them (10 * CR-first + LF).
enum IgesLineEnd : int32_t {
  kIgesCR = 0,
  kIgesLF = 1,
  kIgesCRLF = 10,
  kIgesLFCR = 11,
  kIgesNoLineEnd = 99,
};

// Index streams.
enum : int32_t { kIgesDE = 0, kIgesPD = 1 };

// One stream of the line index: its temporary file and one cached block.
struct IgesIndex {
  FILE* file;
  char path[1024];
  int32_t* block;   // kIgesBlockSlots offsets
  int32_t blockNo;  // the block the cache holds
  int32_t base;     // always 0
  int32_t count;    // lines stored
};

// The current Directory Entry.
struct IgesEntry {
  int32_t type, param, font, level, view, xform, blank, subord, use, seq;
  int32_t weight, color, lineCount, form;
};

struct IgesView {
  int32_t pointer;
  double x, y, scale;
  bool transformed;
  double xform[16];
};

// A subfigure instance as the transform stack names it (-level): its own
// transformation pointer (0: none), translation and scale.
struct IgesInstance {
  int32_t xform;
  double x, y, z, scale;
};
constexpr int32_t kIgesInstanceMax = 5;

struct IgesReader {
  char* path;         // the terminated copy of the callback's path
  FILE* in;           // the IGES file
  // The file's bytes, read whole at the first random read: a line by its
  // offset is then copied out, not sought and read through the stream.
  char* image;
  int64_t imageSize;
  int32_t lineEnd;    // IgesLineEnd
  IgesIndex index[2];

  char paramDelim, recordDelim;
  int32_t columnLimit;
  int32_t nextOffset;  // the line after the last one read
  int32_t lastLength;  // characters of that line, -1 at the end of the file

  int32_t globalOffset;   // -1: no Global line
  int32_t firstDEOffset;  // the main pass's read cursor starts here
  int32_t drawingOffset;  // first Directory Entry of type 404, -1: none
  int32_t deLines, pdLines;
  int32_t cursor;

  int32_t unitsFlag;
  double unitScale;   // s of the matrix
  double unitXform[16];
  bool applyScale;    // the scale differs from 1
  double penStep;
  bool quirkM, quirkC;

  IgesEntry entry;
  int32_t stack[kIgesStackMax];
  int32_t depth;
  int32_t instanceDepth;
  IgesInstance instances[kIgesInstanceMax + 1];  // by level, 1 to 5

  // Curves of a trimmed surface go into its parameter square, not the model.
  bool paramSpace;
  bool singleCurve;  // a boundary that may be one curve
  bool arrowDrawing;  // placement suppressed while a leader draws its head
  double u0, u1, v0, v1;  // the last surface's parameter range

  IgesView* views;
  int32_t viewCount;
  int32_t viewState, viewIndex;
  int32_t* visible;
  int32_t visibleCount;

  int32_t* levelNames;
  int32_t levelNameCount, levelNameCap;

  FILE* log;
  int32_t logEntities, logErrors;

  bool skipAnnotation;
  NamedTbl* layers;
};

// The import that runs.
extern IgesReader igesState;

// Sets the record to its start values (nothing open, default delimiters,
// units flag 1 and scale 1). Frees nothing: the clean-up does.
void igesStateReset();
