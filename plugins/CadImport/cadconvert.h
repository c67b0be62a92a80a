// Claris CAD import, the conversion: the walked records turned into the
// program's lines, points, circles, ellipses, arcs, texts and clumps on
// named layers, added to the group being built.
#pragma once

#include <cstdint>

#include "plugins/CadImport/cadobj.h"

struct GObj;

// What one import converts with: the document and, by layer index, the
// layer each index names (index 0 is the layer listed last).
struct CadConvert {
  const CadDocument* doc;
  const CadLayer** layerByIndex;
  int32_t layerCount;
};

// Converts the top-level list from the last record to the first into the
// group being built (between grpBegin and grpEnd).
void cadConvertAll(const CadDocument* doc);
// One record by its type; a record that does not convert adds nothing.
void cadConvertObject(const CadConvert* c, const CadObject* record);
// Defines the record's layer by name and puts the object on it; an index
// without a layer, or a layer without a name, leaves the object where it is.
void cadApplyLayer(const CadConvert* c, const CadObject* record, GObj* object);
// Line width, line font, colour and lock.
void cadApplyAttributes(const CadObject* record, GObj* object);

// The maps of the conversion, for the attributes above and the texts.
int32_t cadLineWidthIndex(double inches);
int32_t cadLineFontNo(const CadObject* record);
int32_t cadColorNo(int32_t colour);
int32_t cadArrowType(int32_t kind);
int32_t cadJustification(int32_t t1);

// A text's characters as the program takes them: carriage returns and
// line feeds become spaces, tabs spaces; `breaks` receives the position
// after each line end (the start of a new paragraph), as many as there are
// line ends (at most `length`). `out` holds `length` bytes.
int32_t cadTextPrepare(const char* chars, int32_t length, char* out, int32_t* breaks);
