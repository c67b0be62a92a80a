#include "exchange/pdfexport.h"

// The export's order: the PDF is begun (as an unfinished sibling of the
// target), the user's document is saved to the per-user "temp_ex.kx6" and
// read back as a document of its own, which becomes current; attachments
// and layers go first, then each sheet of the copy is zoomed so that its
// plot area is large on the screen, cut into page cells, and each cell's
// views are walked through their spatial indexes. Whatever way it ends, the
// copy is closed, the temporary file deleted, the user's document made
// current again with its changed marks, and an unfinished PDF abandoned.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "base/sysbase.h"
#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/exec.h"
#include "fe/obj.h"
#include "fe/script.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/ctab.h"
#include "model/ctm.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "model/units.h"
#include "platform/win/kernel.h"
#include "text/fntsel.h"
#include "view/doc.h"
#include "view/vwioop.h"
#include "view/vwobj.h"
#include "view/vwpage.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace {

uint32_t platformCodePage() { return GetACP(); }
int readWithoutLooking(const char* path, int32_t length) { return fileReadAgain(FeText{path, length}); }
bool perUserTemp(std::string* out) {
  char* temp = nullptr;
  int32_t length = 0;
  const int rc = userHomePath(kPdfTempDoc, static_cast<int32_t>(sizeof kPdfTempDoc - 1), &temp, &length);
  out->assign(temp ? temp : "", static_cast<size_t>(std::max(length, 0)));
  uFree(&temp);
  return rc == 0 && !out->empty();
}

constexpr PdfExportSeams kLeastSeams = {
    .codePage = platformCodePage, .tempPath = perUserTemp, .readCopy = readWithoutLooking};

constexpr uint32_t kCyrillicPage = 1251;
constexpr uint32_t kChangedMarks = kDocDirty | kDocUntitled;

// Runs the text; what it leaves above `depth` is dropped when it failed.
int run(const char* text, int32_t depth) {
  const int rc = feExecute(text);
  if (rc != 0)
    while (feOpStackHeight() > depth) {
      FeObj v;
      fePopOpStack(&v);
      feFree(&v);
    }
  return rc;
}

// Everything the export must undo, whichever way it ends.
struct Export {
  Doc* user = nullptr;
  uint32_t marks = 0;
  Doc* copy = nullptr;
  std::string temp;
  bool written = false;  // the temporary copy exists
  bool finished = false;
  bool substituting = false;  // vector fonts drawn as their system substitutes

  ~Export() {
    if (substituting) fntSubstVector(0);
    if (!finished) pdfAbandon();
    if (copy) {
      vwDocRemove(copy);
      copy = nullptr;
    }
    if (user) {
      vwSetCurDoc(user);
      user->flags = (user->flags & ~kChangedMarks) | marks;
    }
    vwPopView();
    if (written) ::unlink(temp.c_str());
  }
};

bool isEmpty(const RECT& r) { return !(r.left < r.right && r.top < r.bottom); }

// The four edges, dotted black, then the clip to the rectangle.
void frameAndClip(const RECT& r) {
  double a[2], b[2], c[2], d[2];
  pdfScreenToPage(r.left, r.top, a);
  pdfScreenToPage(r.right, r.top, b);
  pdfScreenToPage(r.right, r.bottom, c);
  pdfScreenToPage(r.left, r.bottom, d);
  const PdfRgb black{0, 0, 0};
  pdfStrokeLine(a, b, black, 1, 0, 0);
  pdfStrokeLine(b, c, black, 1, 0, 0);
  pdfStrokeLine(c, d, black, 1, 0, 0);
  pdfStrokeLine(d, a, black, 1, 0, 0);
  pdfObjLayerClose();
  pdfClipRect(std::min(d[0], b[0]), std::min(d[1], b[1]), std::max(d[0], b[0]), std::max(d[1], b[1]));
}

// One sheet of the copy: zoomed, cut into cells, one page per cell.
int exportSheet(Sheet* sheet, bool inverted, int32_t encoding) {
  // The sheet takes the copy's window from whichever sheet the read gave it.
  for (Sheet* s = sheet->doc ? sheet->doc->sheets : nullptr; s; s = s->next)
    if (s->window && s != sheet) vwSetCurSheet(s);
  vwSheetMakeCurrent(sheet);
  const int32_t depth = feOpStackHeight();
  if (int rc = run(feproc::kPlotShowOn, depth)) return rc;
  if (int rc = run(feproc::kZoomAll, depth)) return rc;
  const int32_t across = sheet->pagesAcross, down = sheet->pagesDown;
  const int32_t screenHeight = sheet->screenBox[3] - sheet->screenBox[1];
  if (across <= 0 || down <= 0 || screenHeight <= 0) {
    print("PDF: a sheet without pages or without a screen box to map stops the export\n");
    return FE_RANGECHECK;
  }
  const double e = unitCorrection();
  const double plotW = std::abs(sheet->plotBounds[2] - sheet->plotBounds[0]);
  const double plotH = std::abs(sheet->plotBounds[3] - sheet->plotBounds[1]);
  // Large on the screen, so that integer pixels lose little.
  if (int rc = run("aCurSheet", depth)) return rc;
  feRealPush(plotH * 1000 / e * sheet->scale / down / screenHeight);
  if (int rc = run(feproc::kScaleSheetAtCenter, depth)) return rc;

  const double w = plotW * 72 / e * sheet->scale / across, h = plotH * 72 / e * sheet->scale / down;
  if (!(w >= 1 && h >= 1 && w < 2147483647.0 && h < 2147483647.0)) return FE_RANGECHECK;
  int32_t box[4];
  vwPlotScreenBox(sheet, box);
  const int32_t left = std::min(box[0], box[2]), right = std::max(box[0], box[2]);
  const int32_t top = std::min(box[1], box[3]), bottom = std::max(box[1], box[3]);
  const int32_t cellW = (right - left) / across, cellH = (bottom - top) / down;
  if (cellW <= 0 || cellH <= 0) {
    print("PDF: a page cell of no size stops the export\n");
    return FE_RANGECHECK;
  }
  for (int32_t k = 0; k < across * down; ++k) {
    // With the plot direction set, columns first.
    const int32_t i = sheet->plotDir ? k / down : k % across;
    const int32_t j = sheet->plotDir ? k % down : k / across;
    const PdfPageCell cell{left + i * cellW, top + j * cellH, left + (i + 1) * cellW, top + (j + 1) * cellH,
                           static_cast<int32_t>(w), static_cast<int32_t>(h)};
    pdfObjPageBegin(cell, inverted, encoding);
    pdfDrawSheetViews(sheet, cell);
    if (pdfObjPageEnd() != 0) return FE_IOERROR;
  }
  return 0;
}

// The user's files, then the drawing itself when asked.
int embed(const std::vector<PdfAttachment>& attachments, const Export& x, bool attachDocument,
          const std::string& docName, bool untitled) {
  for (const PdfAttachment& a : attachments) {
    const std::string name = pdfFileName(a.path);
    // Scripts may name the file with "\" separators.
    std::string file = a.path;
    std::replace(file.begin(), file.end(), '\\', '/');
    // A file that cannot be read is left out.
    if (pdfEmbedFile(file.c_str(), name.c_str(), name.c_str(), "") == -2) return FE_IOERROR;
  }
  if (!attachDocument) return 0;
  const std::string date = pdfDateText(static_cast<int64_t>(std::time(nullptr)));
  const std::string name = untitled || docName.rfind("Unt", 0) == 0 ? docName : pdfFileName(docName);
  return pdfEmbedFile(x.temp.c_str(), name.c_str(), name.c_str(), date.c_str()) == 0 ? 0 : FE_IOERROR;
}

void addLayers() {
  pdfObjLayersReset();
  NamedTbl* table = layerCurTable();
  for (int32_t i = 0; table && i < table->count; ++i) {
    const LayerEntry* e = layerEntry(table, i);
    if (!e || !e->head.name || !*e->head.name || e->head.name[0] == '.') continue;
    pdfAddLayer(e->head.name, i, !(layerAttrFlags(e->attrs) & kLayerHidden));
    pdfObjLayerKnown(i);
  }
}

}  // namespace

void pdfDrawSheetViews(Sheet* sheet, const PdfPageCell& page) {
  const RECT cell{page.left, page.top, page.right, page.bottom};
  vwPushView(vwGetCurView());
  for (View* v = sheet->views; v; v = v->next) {
    vwSetCurView(v);
    GxClip clip;
    vwGetViewClip(v, false, &clip);
    const bool own = v == sheet->draftView;
    RECT r = cell;
    if (!own) {
      r.left = std::max(cell.left, clip.rect.left);
      r.top = std::max(cell.top, clip.rect.top);
      r.right = std::min(cell.right, clip.rect.right);
      r.bottom = std::min(cell.bottom, clip.rect.bottom);
    }
    if (isEmpty(r)) continue;
    if (!own) frameAndClip(r);
    // The view's own transform to the screen, whatever the last drawing left.
    ctmPush();
    ctmSet(v->worldToScreen, static_cast<uint32_t>(v->changes));
    if (Sieve* sieve = v->model && v->model->sieve ? v->model->sieve : sieveCurrent())
      sieveEnum(sieve, pdfEmitObject, nullptr, 0, &r, 0, 0);
    ctmPop();
    if (!own) {
      pdfObjLayerClose();
      pdfRestore();
    }
  }
  vwPopView();
}

PdfExportSeams pdfExportSeams = kLeastSeams;
void pdfExportSeamsReset() { pdfExportSeams = kLeastSeams; }

std::string pdfDateText(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string pdfFileName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

int pdfExport(const char* path, const std::vector<PdfAttachment>& attachments, bool attachDocument) {
  Doc* user = vwGetCurDoc();
  if (!user) return kVwNoCurDoc;
  const std::string docName(user->name ? user->name : "", static_cast<size_t>(std::max(user->nameLen, 0)));
  const bool inverted = ctabInverted();
  const int32_t encoding = pdfExportSeams.codePage() == kCyrillicPage ? 1 : 2;
  if (pdfOpen(path) != 1) return FE_IOERROR;

  Export x;
  vwPushView(vwGetCurView());
  x.user = user;
  x.marks = user->flags & kChangedMarks;
  if (!pdfExportSeams.tempPath(&x.temp)) {
    uError(0, " Can not create temp file", nullptr);
    return FE_IOERROR;
  }

  x.written = true;
  if (int rc = fileWrite(FeText{x.temp.data(), static_cast<int32_t>(x.temp.size())})) {
    print("PDF: the document could not be saved to %s\n", x.temp.c_str());
    return rc < 0 ? FE_IOERROR : rc;
  }
  // Saving took the marks off the user's document.
  user->flags = (user->flags & ~kChangedMarks) | x.marks;
  // Vector text reaches the PDF as the system text it stands for.
  fntSubstVector(1);
  x.substituting = true;
  const int readRc = pdfExportSeams.readCopy(x.temp.data(), static_cast<int32_t>(x.temp.size()));
  Doc* copy = vwGetCurDoc();
  if (readRc != 0 || !copy || copy == user) {
    print("PDF: the saved copy could not be opened as a document of its own\n");
    return FE_IOERROR;
  }
  x.copy = copy;

  if (int rc = embed(attachments, x, attachDocument, docName, x.marks & kDocUntitled)) return rc;
  addLayers();
  for (Sheet* s = copy->sheets; s; s = s->next)
    if (int rc = exportSheet(s, inverted, encoding)) return rc;
  x.finished = true;
  return pdfFinish() == 0 ? 0 : FE_IOERROR;
}
