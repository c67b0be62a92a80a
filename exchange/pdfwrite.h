// The PDF writer: one PDF 1.5 file at a time. Object numbers are computed
// from the counts of embedded files, pages, width tables and layers, so a
// page can name its fonts and layers before they are written. A page's
// content goes to a scratch file and is deflated into the output when the
// page ends. The output is a sibling of the target, renamed over it by
// pdfFinish, so a failed export leaves the old file.
#pragma once

#include <cstdint>

// Font numbers of the glyph-width store: 1, 2, ... in list order once
// numbered, 0 for a name without a table or a table made since.
int32_t pdfFontNumber(const char* name);
// Numbers every table and sets the writer's font count to 4 per table.
void pdfNumberFonts();

// 1 when the file is begun, -1 when it cannot be created.
int pdfOpen(const char* path);
// Before the first page. 0; -1 (nothing written) when `path` cannot be read
// or a page was already begun; -2 when compression fails (the export fails).
int pdfEmbedFile(const char* path, const char* name, const char* fileName, const char* date);
// A layer as an optional-content group; its content is marked with the
// layer's number (pdfLayerBegin).
void pdfAddLayer(const char* name, int32_t number, bool visible);
// 1 Cyrillic, 2 Western, else the Mac Roman encoding for every font.
void pdfSetEncoding(int32_t selector);
// A page of that size in points; the content operators draw into it. A size
// that is not finite fails the export.
void pdfBeginContent(double width, double height);
// 0; -1 when the page could not be written (the export then fails).
int pdfEndContent();
// Writes fonts, layers, catalog, pages, cross references and trailer, and
// puts the file in place. 0, or -1 when anything failed: the target is then
// left as it was. Also abandons a file left open (a page still begun fails).
int pdfFinish();
// Abandons the file being written: nothing is put in place.
void pdfAbandon();

// Makes the font variant current (a missing table is made, all widths 0).
void pdfSelectFont(const char* name, double size, bool bold, bool italic);

// Content operators. A call with a number that is not finite writes nothing.
void pdfMoveTo(double x, double y);
void pdfLineTo(double x, double y);
void pdfCurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
void pdfStroke();
void pdfFillStroke();
void pdfSave();
void pdfRestore();
// Saves the state ("q") and clips to the rectangle.
void pdfClipRect(double x0, double y0, double x1, double y1);
void pdfLineWidth(double width);
void pdfSolidLine();
void pdfDash(const double* dashes, int32_t count, double phase);
// 16-bit components, for stroking and filling.
void pdfColor(uint16_t red, uint16_t green, uint16_t blue);
void pdfFillColor(uint16_t red, uint16_t green, uint16_t blue);
// Rotation by the angle's cosine and sine, then the offset.
void pdfTransform(double cosine, double sine, double x, double y);
void pdfLayerBegin(int32_t number);
void pdfLayerEnd();
// The bytes in the current font at (x, y).
void pdfShowText(double x, double y, const char* text, int32_t length);
