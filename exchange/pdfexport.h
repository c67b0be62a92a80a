// PDF export: every sheet of the current document as vector PDF pages, one
// or more per sheet, each view framed and clipped, the document's layers as
// optional content, the drawing itself and the user's files attached. It
// works on a copy of the document read back from a temporary file, so the
// zooming it does never touches the user's document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/pdfobj.h"

// A file the user chose to attach; the description is kept, not written.
struct PdfAttachment {
  std::string path;
  std::string description;
};

// The temporary copy of the document in the per-user folder.
inline constexpr char kPdfTempDoc[] = "temp_ex.kx6";

// Writes the PDF at `path`: 0, or the error that stopped it (nothing is left
// at `path` then): FE_IOERROR when the file cannot be created or written,
// or the temporary copy cannot be saved or read back; FE_RANGECHECK for a
// sheet without pages or without a screen box to map. The temporary copy
// is deleted on every way out, and the user's document keeps its changed
// marks, current sheet and view.
int pdfExport(const char* path, const std::vector<PdfAttachment>& attachments, bool attachDocument);

struct Sheet;
// The objects of each view of the sheet that fall in the cell, drawn into
// the open page at the views' present transforms: the draft view over the
// whole cell, each other view framed and clipped to its part of it.
void pdfDrawSheetViews(Sheet* sheet, const PdfPageCell& cell);

// What the export needs of the interface. Least defaults: the code page of
// the platform, the per-user folder and the document reader of the view
// layer; tests replace them.
struct PdfExportSeams {
  uint32_t (*codePage)();
  // The path of kPdfTempDoc in the per-user folder; false without one.
  bool (*tempPath)(std::string* out);
  // Opens the saved copy as the current document: 0 or an error.
  int (*readCopy)(const char* path, int32_t length);
};
extern PdfExportSeams pdfExportSeams;
void pdfExportSeamsReset();

// The 14 digits of the UTC time: year, month, day, hour, minute, second.
std::string pdfDateText(int64_t unixSeconds);
// The text behind the last "/" or "\" (the whole text without one).
std::string pdfFileName(const std::string& path);
