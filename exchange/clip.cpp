#include "exchange/clip.h"

// A copy leaves two things. In this instance, the scratch group: duplicates
// of the copied objects with the layer table and unit system of their
// document, pasted as transformed copies while this instance owns the
// clipboard. On the clipboard, for everyone else: a metafile picture, a
// bitmap of small selections, and the marker text, put only when the copy
// also wrote the scratch document another instance reads on seeing it.
// Whoever empties the clipboard next sends its owner WM_DESTROYCLIPBOARD,
// which drops the scratch group ("aObjScratchReset"); so a copy empties the
// clipboard before it keeps its new group.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/alloc.h"
#include "base/message.h"
#include "base/sysbase.h"
#include "exchange/dib.h"
#include "exchange/pictfile.h"
#include "exchange/picture.h"
#include "fe/obj.h"
#include "fe/exec.h"
#include "model/damage.h"
#include "model/docvar.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/stream.h"
#include "model/units.h"
#include "platform/win/clipboard.h"
#include "platform/win/gdi.h"
#include "platform/win/metafile.h"
#include "text/txapic.h"
#include "text/txedit.h"
#include "text/txline.h"
#include "text/txobj.h"
#include "ui/menucmd.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwioop.h"
#include "view/vwobj.h"
#include "view/vwsheet.h"

namespace {

Group* scratch = nullptr;
NamedTbl* scratchLayers = nullptr;
bool scratchMetric = false;
bool toWorkLayer = false;

constexpr uint32_t kChangedMarks = kDocDirty | kDocUntitled;
constexpr double kMetricFactor = 25.4;
constexpr double kDefaultInches = 4;
// Text insertion modes of the edited text: pasted, then typed.
constexpr int32_t kInsertPasting = 3;
constexpr int32_t kInsertTyping = 1;

bool perUserScratch(std::string* out) {
  char* path = nullptr;
  int32_t length = 0;
  const int rc = userHomePath(kClipScratchDoc, static_cast<int32_t>(sizeof kClipScratchDoc - 1), &path, &length);
  out->assign(path ? path : "", static_cast<size_t>(std::max(length, 0)));
  uFree(&path);
  return rc == 0 && !out->empty();
}

constexpr ClipSeams kLeastSeams = {.scratchPath = perUserScratch};

int noTempFile() {
  uError(0, " Can not create temp file", nullptr);
  return kClipNoTempFile;
}

bool textEdited() { return txSelGroup() != nullptr; }

void dropScratch() {
  if (scratch) objDeRef(&scratch);
  if (scratchLayers) layerTblFree(scratchLayers);
  scratchLayers = nullptr;
}

// The group becomes the scratch group, with the current document's layers
// and unit system.
void keepScratch(Group* g) {
  dropScratch();
  objRef(g);
  scratch = g;
  scratchLayers = layerTblCopy(layerCurTable());
  scratchMetric = unitGetMetric() != 0;
}

// The union of the members' envelopes: low corner, then high.
bool envelopeOf(const Group* g, double box[6]) {
  bool any = false;
  grpForEach(g, [&](GObj* obj) {
    double e[6];
    if (objGeomEnvelope(obj, e) != 0) return 0;
    for (int i = 0; i < 3; ++i) {
      box[i] = any ? std::min(box[i], e[i]) : e[i];
      box[3 + i] = any ? std::max(box[3 + i], e[3 + i]) : e[3 + i];
    }
    any = true;
    return 0;
  });
  return any;
}

// ---- The clipboard's forms ---------------------------------------------------------------

HGLOBAL textBlock(std::string_view text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  auto* bytes = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (!bytes) {
    if (block) GlobalFree(block);
    return HGLOBAL{};
  }
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
  GlobalUnlock(block);
  return block;
}

// Line ends as other programs expect them.
std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void putText(std::string_view text) {
  HGLOBAL block = textBlock(text);
  if (block && !SetClipboardData(CF_TEXT, HANDLE(block.v))) GlobalFree(block);
}

// The open clipboard's text, empty without one.
std::string clipboardText() {
  const HANDLE h = GetClipboardData(CF_TEXT);
  const HGLOBAL block(h.v);
  const auto* bytes = h ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (!bytes) return {};
  std::string text(bytes, strnlen(bytes, GlobalSize(block)));
  GlobalUnlock(block);
  return text;
}

// The metafile picture of the group: drawn in the box, its extents the
// envelope in inches at the plot scale.
bool putMetafile(const Group* g, const int32_t box[4]) {
  double e[6];
  if (!envelopeOf(g, e)) return false;
  const double perUnit = pictPlotScale() * kClipExtentPerInch / unitCorrection();
  const double ext[2] = {std::ceil((e[3] - e[0]) * perUnit), std::ceil((e[4] - e[1]) * perUnit)};
  if (!(ext[0] <= INT32_MAX && ext[1] <= INT32_MAX)) return false;
  HMETAFILE meta = pictRecordGroup(g, box, 1);
  if (!meta) return false;
  HGLOBAL block = GlobalAlloc(GHND, sizeof(METAFILEPICT));
  auto* pict = block ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
  if (!pict) {
    if (block) GlobalFree(block);
    DeleteMetaFile(meta);
    return false;
  }
  // The value readers of our copies have always found here; with extents
  // in the box's proportions either scaling mode shows the same picture.
  pict->mm = MM_ISOTROPIC;
  pict->xExt = static_cast<LONG>(ext[0]);
  pict->yExt = static_cast<LONG>(ext[1]);
  pict->hMF = meta;
  GlobalUnlock(block);
  if (SetClipboardData(CF_METAFILEPICT, HANDLE(block.v))) return true;
  DeleteMetaFile(meta);
  GlobalFree(block);
  return false;
}

void putBitmap(const Group* g, const int32_t box[4]) {
  const int32_t w = box[2] - box[0], h = box[3] - box[1];
  if (w <= 0 || h <= 0 || w > kClipBitmapMost || h > kClipBitmapMost) return;
  HBITMAP bitmap = pictGroupBitmap(g, box, false);
  if (bitmap && !SetClipboardData(CF_BITMAP, HANDLE(bitmap.v))) DeleteObject(bitmap);
}

// ---- Pastes from elsewhere --------------------------------------------------------------

// Another instance's scratch document, read in the World plane into the
// current document; the objects come selected.
int pasteOtherInstance(const std::string& path, Group** out) {
  feExecute(" /oldplane aCurWPlane def ");
  feExecute(" (World) aWPlaneFind aSetWPlane ");
  void* read = nullptr;
  const int rc = aImportOmbrel(FeText{path.data(), static_cast<int32_t>(path.size())}, 0, &read);
  feExecute(" oldplane aSetWPlane ");
  auto* g = static_cast<Group*>(read);
  if (rc != 0 && g) grpFree(std::exchange(g, nullptr));  // a read cut short gives nothing
  if (g) grpForEach(g, [](GObj* obj) {
      objSelect(obj, 1);
      return 0;
    });
  *out = g;
  return rc;
}

// A picture made from a copy of the clipboard's metafile.
GObj* pasteMetafile(const HANDLE h, const double point[3]) {
  const HGLOBAL block(h.v);
  const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(block));
  if (!pict) return nullptr;
  const HMETAFILE copy = CopyMetaFileA(pict->hMF, nullptr);
  double inches[2] = {std::fabs(static_cast<double>(pict->xExt)), std::fabs(static_cast<double>(pict->yExt))};
  GlobalUnlock(block);
  if (!copy) return nullptr;
  const double k = unitCorrection() / (kClipExtentPerInch * pictPlotScale());
  for (double& s : inches) s = s > 0 ? s * k : kDefaultInches * unitCorrection();
  GObj* obj = pictureMakeMeta(copy, point, inches[0], inches[1]);
  if (!obj) DeleteMetaFile(copy);
  return obj;
}

GObj* pasteBitmap(const HANDLE h, const double point[3]) {
  const HBITMAP bitmap(h.v);
  BITMAP bm{};
  if (!GetObjectA(bitmap, sizeof bm, &bm)) return nullptr;
  const HBITMAP copy = bitmapCopy(bitmap);
  if (!copy) return nullptr;
  const double per = pictScreenPpi() * pictPlotScale() / unitCorrection();
  GObj* obj = pictureMakeBitmap(copy, bm.bmBitsPixel == 1 ? 1 : 24, point, (bm.bmWidth + 4) / per,
                                (bm.bmHeight + 4) / per);
  if (!obj) DeleteObject(copy);
  return obj;
}

GObj* pasteText(const std::string& text, const double point[3]) {
  GObj* obj = txMakeTextBox(text.data(), static_cast<int32_t>(text.size()), kTxNoWrap, 0, point, nullptr);
  if (obj) txFitWidth(obj);
  return obj;
}

// Another program's picture or text, or another instance's objects. False
// when the clipboard holds none of these (or is ours).
bool pasteForeign(const std::string& path, const double point[3], Group** out, int* rc) {
  const HWND main = windFrameSeams.mainWnd();
  if (GetClipboardOwner() == main) return false;
  if (!OpenClipboard(main)) return true;  // no result
  const std::string text = IsClipboardFormatAvailable(CF_TEXT) ? clipboardText() : std::string();
  GObj* made = nullptr;
  if (!textEdited() && text == kClipMarker) {
    CloseClipboard();
    *rc = pasteOtherInstance(path, out);
    return true;
  }
  if (HANDLE h = GetClipboardData(CF_METAFILEPICT)) made = pasteMetafile(h, point);
  else if (HANDLE b = GetClipboardData(CF_BITMAP)) made = pasteBitmap(b, point);
  else if (!text.empty()) made = pasteText(text, point);
  CloseClipboard();
  if (!made) return false;
  *out = grpObj(made);
  return true;
}

// ---- The scratch group's paste ----------------------------------------------------------

// The layer in this document of the same name as the object's layer at the
// copy, or the work layer.
int32_t layerFor(int32_t copiedLayer) {
  if (toWorkLayer || !scratchLayers) return getCurLayerNo();
  const char* name = nullptr;
  int32_t length = 0;
  if (tblNum2Name(scratchLayers, copiedLayer, &name, &length) != 0 || !name || length <= 0) return getCurLayerNo();
  const int32_t layer = LayerNameToId(name, length);
  return layer >= 0 ? layer : getCurLayerNo();
}

// The object converted from the copy's unit system to the current one; a
// replacement takes its place.
GObj* convertUnits(GObj* obj, int32_t from, int32_t to) {
  GObj* made = nullptr;
  objConvertUnits(obj, from, to, reinterpret_cast<intptr_t>(&made));
  if (!made || made == obj) return obj;
  if (obj->head.ref == 0) objFree(obj);
  return made;
}

Group* pasteScratch(const double point[3]) {
  double box[6];
  if (!envelopeOf(scratch, box)) return grpCopy(scratch, 1);
  const int32_t metric = unitGetMetric() ? 1 : 0, copied = scratchMetric ? 1 : 0;
  const double k = metric == copied ? 1 : metric ? kMetricFactor : 1 / kMetricFactor;
  double c[3];
  for (int i = 0; i < 3; ++i) c[i] = (box[i] + box[3 + i]) / 2;
  const double m[16] = {k, 0, 0, point[0] - k * c[0], 0, k, 0, point[1] - k * c[1],
                        0, 0, k, point[2] - k * c[2], 0, 0, 0, 1};
  grpBegin();
  grpForEach(scratch, [&](GObj* member) {
    GObj* obj = nullptr;
    if (objCopyXform(member, m, &obj) != 0) return 0;
    if (metric != copied) obj = convertUnits(obj, copied, metric);
    layerNoSet(obj, layerFor(objLayerNo(member)), 0);
    grpAdd(obj);
    return 0;
  });
  return grpEnd();
}

}  // namespace

ClipSeams clipSeams = kLeastSeams;
void clipSeamsReset() { clipSeams = kLeastSeams; }

int clipCopy(const Group* g) {
  if (!g) return FE_TYPECHECK;
  bool wrote = false;
  if (!textEdited()) {
    std::string path;
    if (!clipSeams.scratchPath(&path)) return noTempFile();
    if (Doc* doc = vwGetCurDoc()) {
      // A copy is no save: the document keeps its changed marks.
      const uint32_t marks = doc->flags & kChangedMarks;
      vwSetExportGroup(const_cast<Group*>(g));
      wrote = vwWriteDoc(doc, path.data(), static_cast<int32_t>(path.size()), 0, kIoMaxVersion) == 0;
      vwSetExportGroup(nullptr);
      doc->flags = (doc->flags & ~kChangedMarks) | marks;
    }
  }
  Sheet* sheet = vwGetCurSheet();
  if (!sheet) return kVwNoCurSheet;
  View* view = vwGetCurView();

  const bool open = OpenClipboard(windFrameSeams.mainWnd());
  if (open) EmptyClipboard();
  keepScratch(grpCopy(g, 1));

  // Pictures at the plot scale.
  vwPushSheetZoom(sheet);
  vwSetSheetScale(sheet, pictPlotScale(), false, sheet->screenPt, sheet->sheetPt, kSheetNoRedraw);
  if (view) vwSetCurView(view);
  int32_t box[4];
  const bool boxed = pictScreenBox(g, box);
  if (open) {
    if (!boxed || !putMetafile(g, box)) uError(0, "WCannot create MetaFile (out of memory?)", nullptr);
    if (wrote) putText(kClipMarker);
    if (boxed) putBitmap(g, box);
  }
  clipPasteMenu();
  pictImportCounterReset();
  if (open) CloseClipboard();
  vwPopSheetZoom(sheet);
  vwSheetUpdateXforms(sheet);
  if (view) vwSetCurView(view);
  return 0;
}

int clipPaste(Group** out) {
  *out = nullptr;
  std::string path;
  if (!clipSeams.scratchPath(&path)) return noTempFile();
  double point[3];
  pictPlacementPoint(point);
  int rc = 0;
  if (pasteForeign(path, point, out, &rc)) return rc;
  if (scratch) *out = pasteScratch(point);
  return 0;
}

void clipReset() {
  dropScratch();
  clipPasteMenu();
}

void clipPasteMenu() {
  const bool any = scratch || IsClipboardFormatAvailable(CF_METAFILEPICT) || IsClipboardFormatAvailable(CF_BITMAP) ||
                   IsClipboardFormatAvailable(CF_TEXT);
  const uint32_t word = vwMenuState();
  vwMenuStateSet(any ? word | kClipPasteBit : word & ~kClipPasteBit);
}

void clipTextCopy() {
  Group* texts = txSelGroup();
  if (!texts) return;
  dropScratch();
  GObj* made = nullptr;
  grpForEach(texts, [&](GObj* text) {
    GObj* copy = nullptr;
    if (objTextCopySel(text, &copy) != 0 || !copy) return 0;
    made = copy;
    return 1;
  });
  if (made) {
    char* chars = nullptr;
    int32_t length = 0;
    objTextGetString(made, &chars, &length, 0);
    if (OpenClipboard(windFrameSeams.mainWnd())) {
      EmptyClipboard();
      putText(withCrLf(std::string_view(chars ? chars : "", static_cast<size_t>(std::max(length, 0)))));
      CloseClipboard();
    }
    uFree(&chars);
    keepScratch(grpObj(made));
  }
  clipPasteMenu();
}

void clipTextPaste() {
  Group* texts = txSelGroup();
  if (!texts) return;
  objRef(texts);  // a paste may end the selection
  GObj* source = nullptr;
  if (scratch) grpForEach(scratch, [&](GObj* obj) { return txOf(obj) ? (source = obj, 1) : 0; });
  if (source) {
    grpForEach(texts, [&](GObj* text) {
      if (objTextPaste(text, source) != 0) return 0;
      objDamage(text);
      return 1;
    });
  } else if (OpenClipboard(windFrameSeams.mainWnd())) {
    const std::string text = clipboardText();
    CloseClipboard();
    if (!text.empty()) {
      txSetInsertMode(kInsertPasting);
      grpForEach(texts, [&](GObj* edited) {
        return objTextIns(edited, text.data(), static_cast<int32_t>(text.size())) >= 0 ? 1 : 0;
      });
      txSetInsertMode(kInsertTyping);
    }
  }
  objDeRef(&texts);
}

bool clipToWorkLayer() { return toWorkLayer; }
void clipSetToWorkLayer(bool on) { toWorkLayer = on; }

int32_t clipToWorkLayerIO(const char*, void*, IOStream* s) {
  int32_t on = toWorkLayer ? 1 : 0;
  const int32_t rc = ioFormat(s, "l", &on);
  if (ioReading(s) && docVarGlobalsApply(s)) toWorkLayer = on != 0;
  return rc;
}

const Group* clipScratch() { return scratch; }

void clipExit() {
  dropScratch();
  toWorkLayer = false;
}
