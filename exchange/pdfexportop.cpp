/*
 * Links the script's export commands to pdfExport. getAttachArray runs small script texts, pops
 * what each leaves on the operand stack and collects the results in the shared list pending, then
 * runs the export script. aPDFOut takes that list over, since its own arguments carry no
 * attachments, so the list must be filled first; without it the export attaches no user files.
 * aIsAnyObj stands apart and looks through the sheet's views for one that holds objects.
 */
#include "exchange/pdfexportop.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "exchange/pdfexport.h"
#include "exchange/xlate.h"
#include "fe/exec.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "fe/script.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/group.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

// Gathered by getAttachArray, taken by the next aPDFOut.
std::vector<PdfAttachment> pending;

// The translation-mode word says "writing" while the export runs.
struct WritingMode {
  WritingMode() { xlateSeams.modeSet(2); }
  ~WritingMode() { xlateSeams.modeSet(0); }
};

// Depth is a floor: values above it are popped and freed, and a stack already at or below it is
// left alone.
void dropTo(int32_t depth) {
  while (feOpStackHeight() > depth) {
    FeObj v;
    fePopOpStack(&v);
    feFree(&v);
  }
}

// What the text left on top, popped, when it left anything.
bool runAndPop(const char* text, int32_t depth, FeObj* out) {
  feExecuteX(text);
  // Only values above depth come from this text. With depth 3 and a height of 5 afterwards, the
  // top goes to the caller, who must free it, and dropTo removes the other one.
  if (feOpStackHeight() <= depth) return false;
  fePopOpStack(out);
  dropTo(depth);
  return true;
}

// The string the text leaves, into `out`; false (logged) for anything else.
bool stringOf(const char* format, int32_t index, int32_t depth, std::string* out) {
  char text[96];
  std::snprintf(text, sizeof text, format, static_cast<int>(index));
  FeObj v;
  if (!runAndPop(text, depth, &v)) return false;
  const bool isString = feIs(&v, FeType::String);
  if (isString) {
    const char* bytes = nullptr;
    int32_t length = 0;
    feValString(&v, &bytes, &length);
    // The bytes are copied out before feFree releases the value they were read from.
    out->assign(bytes ? bytes : "", static_cast<size_t>(length > 0 ? length : 0));
  } else {
    print("PDF: entry %d of %.*s is not a string and is left out\n", static_cast<int>(index),
          static_cast<int>(std::strcspn(format, " ")), format);
  }
  feFree(&v);
  return isString;
}

int32_t countOf(const Group* g) {
  int32_t n = 0;
  grpCount(g, &n);
  return n;
}

int32_t allCount() {
  Group* g = nullptr;
  opGroup("all", &g);
  const int32_t n = countOf(g);
  grpFree(g);
  return n;
}

}  // namespace

int getAttachArray() {
  const int32_t depth = feOpStackHeight();
  FeObj count;
  int32_t n = 0;
  if (runAndPop(feproc::kAttachListN, depth, &count)) {
    n = static_cast<int32_t>(feNumVal(&count));
    feFree(&count);
  }
  pending.clear();
  for (int32_t v = 0; v < n; ++v) {
    PdfAttachment a;
    const bool named = stringOf(feproc::kFileNameAt, v, depth, &a.path);
    stringOf(feproc::kFileDescriptionAt, v, depth, &a.description);
    // An entry without a usable path is skipped, while one lacking only its description stays,
    // with that text empty.
    if (named) pending.push_back(std::move(a));
    feExecuteX(feproc::kAttachListDown);
    dropTo(depth);
  }
  // "getAttachArray" answers nothing: a failed export is raised inside the
  // snippet, where the error check reports it.
  const int rc = feExecuteX(feproc::kPdfOut);
  // What a raising aPDFOut put back stays no longer.
  dropTo(depth);
  pending.clear();
  return rc;
}

int aPDFOut(int32_t, FeText format, FeText path, int32_t attach, int32_t, int32_t) {
  // Taken before the format is checked, so a refused format uses up the list too.
  std::vector<PdfAttachment> list = std::move(pending);
  pending.clear();
  int rc = -1;
  // Only the first three bytes count, in lower case: "pdfx" passes, "PDF" gives -1. The length
  // test keeps memcmp inside the text.
  if (format.length >= 3 && std::memcmp(format.text, "pdf", 3) == 0) {
    const std::string target(path.text ? path.text : "", static_cast<size_t>(path.length > 0 ? path.length : 0));
    WritingMode mode;
    rc = pdfExport(target.c_str(), list, attach != 0);
  }
  feExecute(feproc::kFlagsAttachOff);
  return rc;
}

int aIsAnyObj(int32_t* out) {
  *out = allCount();
  if (*out != 0) return 0;
  View* cur = vwGetCurView();
  Sheet* sheet = cur ? cur->sheet : vwGetCurSheet();
  if (!sheet) return 0;
  for (View* v = sheet->views; v; v = v->next) {
    if (v == sheet->draftView || v == cur) continue;
    // allCount takes no view, so each candidate has to be made current before it is counted.
    vwSetCurView(v);
    vwViewActivate(v);
    *out = allCount();
    if (*out != 0) return 0;
  }
  return 0;
}

void isAnyObjInit() { feInstallOpDS<aIsAnyObj>("aIsAnyObj", "!#I"); }

void pdfAttachmentsClear() { pending.clear(); }
