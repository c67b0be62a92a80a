// Feature-control frames: the record of class "gdt", the program-wide frame
// settings, the symbol glyphs, building a frame's rows and members from the
// settings, laying them out again from stored cell strings, and reading the
// settings back from a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/gobj.h"

struct Group;

// Symbol codes inside cell strings: 128 to 160.
inline constexpr uint8_t kGdtSeparator = 128;
inline constexpr uint8_t kGdtMmc = 144;
inline constexpr uint8_t kGdtLmc = 145;
inline constexpr uint8_t kGdtRfs = 146;
inline constexpr uint8_t kGdtProjected = 147;
inline constexpr uint8_t kGdtDiameter = 148;
inline bool gdtIsSymbol(uint8_t b) { return (b & 0x80) && (b & 0x7f) <= 32; }

inline constexpr int32_t kGdtRows = 5;
inline constexpr int32_t kGdtSlots = 11;
inline constexpr int32_t kGdtTextMax = 79;  // bytes a settings text keeps
inline constexpr int32_t kGdtRowMax = 512;  // bytes of a row's cell string

struct GdtCell {
  char* text;  // owned, NUL-terminated; a symbol cell holds its code byte
  int32_t length;
  double width;  // a symbol cell's glyph width, 0 for text cells
};

enum GdtRowKind : uint8_t { kGdtRowTolerance = 0, kGdtRowText = 1, kGdtRowProjected = 2, kGdtRowDatum = 3 };

struct GdtRow {
  double start[3];  // left edge, and the base line of its texts and glyphs
  double cursor[3];  // after the last cell, cursor.x - 0.25h is the right edge
  GdtCell* cells;
  int32_t cellCount;
  int32_t capacity;
  uint8_t kind;
};

struct GdtFrame {
  GObj g;  // the contain part
  GdtRow rows[kGdtRows];
  int32_t rowCount;
  double height;
  double origin[3];  // O, the start of row 0 in local coordinates
  Group* members;  // null while empty
  double placement[16];  // P: local to world
  double localXform[16];  // L: applied to the members since they were built
};

struct GdtSettings {
  char* texts[kGdtSlots];  // owned; null = unset
  uint8_t symbol[2];
  uint8_t diameter[2];
  uint8_t modifier[8];  // row * 4 + cell
  GObj* editedFrame;  // one reference while set
  GObj* editedLabel;
};

// The one set of the program.
GdtSettings& gdtSettings();
// Frees the texts, clears symbols, diameter signs and modifiers; the edited
// objects stay.
void gdtSettingsClear(GdtSettings& s);
// Stores a copy cut to kGdtTextMax bytes; empty clears the slot.
void gdtSettingsSetText(GdtSettings& s, int32_t slot, const char* text, int32_t length);
// The template of the datum-identifier row, translated once.
const std::string& gdtDatumTemplate();
void gdtForgetTemplate();

// The class index of "gdt", 0 until registered; set by the class module.
uint16_t gdtClass();
void gdtSetClass(uint16_t cls);

// Draws one glyph at the cursor c for height h, adding its objects to the
// group being built; the width the cursor advances by, before the gap.
double gdtGlyph(uint8_t code, const double c[3], double h, bool draw);
// The advance of a code without drawing it.
double gdtGlyphWidth(uint8_t code, double h);

// Message 300 of "gdt": a new zero-filled frame when *slot is null.
int gdtNew(GdtFrame** slot);
// Builds a frame from the settings with its top-left corner at (x, y, z) in
// local coordinates; null when the settings hold nothing to show. The edited
// frame is not looked at.
GdtFrame* gdtBuild(const GdtSettings& s, double x, double y, double z, double h, int32_t color);
// Row boxes and the member group's end; xc the composite symbol's right edge.
void gdtBoxes(GdtFrame* f, double h, double xc);
// Loads the settings the frame has; the rest keep their values.
void gdtParse(const GdtFrame* f, GdtSettings& s);

// A row as stored: its kind and its cell string.
struct GdtStoredRow {
  uint8_t kind;
  std::string bytes;
};
// Lays out the frame's rows (rowCount of them) from the stored rows, and the
// boxes; the frame's height and origin are set.
void gdtLayoutRows(GdtFrame* f, const std::vector<GdtStoredRow>& rows);
// A row's cell string.
std::string gdtRowString(const GdtRow& row);
// Frees the cells and the member group; rowCount 0.
void gdtFreeRows(GdtFrame* f);
// The colour byte of the frame and of every member.
void gdtSetColor(GdtFrame* f, uint8_t color);
