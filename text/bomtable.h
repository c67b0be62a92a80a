// Bill-of-materials tables: the rows of the tagged parts of a document
// (identical items merged with summed quantities, mass properties from the
// parts' geometry), drawn as a clump of grid lines and text cells or
// exported as tab-separated text; and attribute tables of name/value pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fe/argcode.h"
#include "fe/obj.h"
#include "model/gobj.h"

// The options dictionary; a missing key leaves its zero, false or empty.
struct BomOptions {
  std::string positionHeader;
  bool positionNumber = false;
  std::string sortby;
  std::string sorttype;
  bool drawDir = false;
  double height = 0;
  double margin = 0;
  bool fixedWidths = false;
  std::vector<double> widths;
  bool header = false;
  std::string headlineColor;
  double tolerance = 0;
  double weight = 0;
  bool bDoSelected = false;
  bool balloonedonly = false;
  std::string attribute;
  std::string value;
};

struct BomRow {
  int32_t posno = -1;  // -1: the part has no balloon
  std::string signature;
  GObj* balloon = nullptr;
  GObj* object = nullptr;
  std::vector<std::string> cells;  // one per layout column
  std::vector<bool> present;       // the part has the column's tag
  std::vector<double> mass;        // mass-property columns' values, summed when merged
};

struct BomTable {
  bool attributeTable = false;
  int32_t rowCount = 0;
  int32_t columnCount = 0;
  std::vector<std::string> columnNames;
  std::vector<int32_t> columnTypes;  // kBomString, kBomReal, kBomQuantity
  std::vector<bool> columnMass;
  std::vector<GObj*> candidates;
  std::vector<BomRow> rows;
  BomOptions options;
  // One more than the columns: the shown columns in order, the position
  // column first when shown (so that without it the last stays 0).
  std::vector<double> widths;
  // One more than the rows: the header row first (0 when not drawn).
  std::vector<double> heights;
  double totalWidth = 0;
  double totalHeight = 0;
  int32_t cellColour = 0;
  int32_t headerColour = 0;
};

// 0, or 269 for an options value of the wrong type.
int bomReadOptions(const FeObj* options, BomOptions* out);
// Columns, candidates, merged and sorted rows of a BOM table; 0 or an error.
int bomTableSetup(BomTable* t, const FeObj* options, const FeObj* db, const FeObj* layout);
// The same for an attribute table of name/value pairs.
int bomSymbolSetup(BomTable* t, const FeObj* options, const FeObj* pairs);
// Merges the row into an identical item's (equal signature, quantities in
// the same columns) or inserts it, keeping the rows ordered by signature
// and object id.
void bomAddRow(BomTable* t, BomRow row);
// Column widths, row heights and totals from measured cells.
void bomTableMeasure(BomTable* t);
// A cell's text object at the corner (top-left) of a column width and row
// height (0 when measuring); a null w keeps it unmeasured. Referenced once.
GObj* bomMakeCell(const BomTable* t, const std::string& text, const double corner[3], double width, double height,
                  bool header, double* measuredWidth, double* measuredHeight);
// The grid and the cells as a clump, not yet stored.
GObj* bomTableDraw(const BomTable* t, const double origin[3]);
// The tab-separated text of the table: LF line ends, every field followed
// by a tab.
std::string bomTableText(const BomTable* t);
// "[" then "[(name)(value)]" per row and "]", "(", ")" and "\" escaped as
// the scanner reads strings.
std::string bomAttributeTableText(const BomTable* t);

// Built-ins.
int aBOMTable(const FeArgSlot* origin, const FeObj* options, const FeObj* db, const FeObj* layout, int32_t* rows,
              int32_t* success);
int aBOMTableSymbol(const FeArgSlot* origin, const FeObj* options, const FeObj* pairs, int32_t* rows,
                    int32_t* success);
// 273 when the rows cannot be built, the file cannot be made or a write
// fails; the file is replaced whole or left as it was.
int aExportBOMTable(FeText path, const FeObj* options, const FeObj* db, const FeObj* layout);
