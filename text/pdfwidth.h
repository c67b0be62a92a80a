// The glyph-width store: named tables of 256 character widths, kept in the
// order they were made; the PDF writer numbers its fonts by that order.
#pragma once

#include <cstdint>
#include <string>

struct PdfWidths {
  std::string name;
  int32_t number;  // place in the list, from 0
  int32_t widths[256];
};

// Sets one width (truncated to an integer; the code's low 8 bits pick the
// slot), making the font's table, all zero, when it is missing.
void pdfWidthSet(const char* name, int32_t code, double width);
// The table of that font (exact name), or null.
PdfWidths* pdfWidthsFind(const char* name);
// Appends a table with a copy of the widths and of the name; gives it.
PdfWidths* pdfWidthsNew(const int32_t widths[256], const char* name);
// Tables in list order.
int32_t pdfWidthsCount();
PdfWidths* pdfWidthsAt(int32_t index);
// Empties the store at the end of the run.
void pdfWidthsFreeAll();
