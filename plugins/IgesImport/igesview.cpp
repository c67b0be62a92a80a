/*
 * Fills the view table in igesState from the drawing's entity, then decides entity by entity
 * whether it is taken and which views place it. igesReadViews must run before igesSelectEntry,
 * which looks the entity's view pointer up in that table and turns to igesReadViewList only when
 * no row matches. The outcome is left in viewState and viewIndex; the table and the visible list
 * stay on the heap until igesViewsFree.
 */
#include "plugins/IgesImport/igesview.h"

#include <cstdlib>

#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"

namespace {

// Scale 1 and no transform are set first, so a view whose entity cannot be fetched still has a
// usable placement; a stated scale of 0 also becomes 1.
void readView(IgesView& v) {
  char de[kIgesLineBuf], pd[kIgesLineBuf], text[kIgesParamBuf];
  int32_t cursor = 0;
  v.scale = 1.0;
  v.transformed = false;
  if (!igesFetchEntity(v.pointer, de, pd, &cursor, nullptr)) return;
  if (readTransform(igesFieldInt(de, 48, 56), v.xform)) v.transformed = true;
  if (cursor == 0) return;
  igesNextParam(&cursor, pd, text);  // the view number
  if (cursor == 0) return;
  igesNextParam(&cursor, pd, text);
  double scale = 1.0;
  igesParseReal(text, &scale);
  v.scale = scale == 0.0 ? 1.0 : scale;
}

}  // namespace

void igesReadViews() {
  IgesReader& r = igesState;
  char de[kIgesLineBuf], pd[kIgesLineBuf], text[kIgesParamBuf];
  int32_t at = r.drawingOffset;
  if (!readstring(&at, de)) return;
  int32_t pdAt = 0;
  if (!fptrGet(kIgesPD, igesFieldInt(de, 8, 16), &pdAt) || !readstring(&pdAt, pd)) return;
  int32_t cursor = 0;
  igesNextParam(&cursor, pd, text);  // the type
  int32_t n = 0;
  if (cursor != 0) {
    igesNextParam(&cursor, pd, text);
    igesParseInt(text, &n);
  }
  if (n > kIgesListMax) print("[igesReadViews] %d views: no view table\n", n);
  if (n < 1 || n > kIgesListMax) return;
  r.views = static_cast<IgesView*>(std::calloc(static_cast<size_t>(n), sizeof(IgesView)));
  if (!r.views) return;
  r.viewCount = n;
  for (int32_t i = 0; i < n; ++i) {
    IgesView& v = r.views[i];
    // When the parameters end early, the remaining rows keep calloc's zeros but still count in
    // viewCount.
    if (cursor == 0) break;
    igesNextParam(&cursor, pd, text);
    igesParseInt(text, &v.pointer);
    igesNextParam(&cursor, pd, text);
    igesParseReal(text, &v.x);
    igesNextParam(&cursor, pd, text);
    igesParseReal(text, &v.y);
  }
  for (int32_t i = 0; i < n; ++i) readView(r.views[i]);
}

// True says only that the entity is a list: with a count out of bounds visible stays null and
// visibleCount 0.
bool igesReadViewList(int32_t pointer) {
  IgesReader& r = igesState;
  char de[kIgesLineBuf], pd[kIgesLineBuf], text[kIgesParamBuf];
  int32_t cursor = 0;
  const int32_t keep = r.nextOffset;
  bool listed = false;
  int32_t form = 0;
  if (igesFetchEntity(pointer, de, pd, &cursor, &form) && igesFieldInt(de, 0, 8) == 402 && (form == 3 || form == 4)) {
    listed = true;
    std::free(r.visible);
    r.visible = nullptr;
    r.visibleCount = 0;
    int32_t count = 0;
    igesNextParam(&cursor, pd, text);
    igesParseInt(text, &count);
    igesNextParam(&cursor, pd, text);  // the number of entities
    if (count > kIgesListMax) print("[igesReadViewList] %d views: no view list\n", count);
    if (count > 0 && count <= kIgesListMax)
      r.visible = static_cast<int32_t*>(std::calloc(static_cast<size_t>(count), sizeof(int32_t)));
    for (int32_t i = 0; r.visible && i < count && cursor != 0; ++i) {
      igesNextParam(&cursor, pd, text);
      igesParseInt(text, &r.visible[i]);
      r.visibleCount = i + 1;
      // Form 4 puts four more values after each view pointer; they are stepped over so that the
      // next read lands on a pointer.
      if (form == 4)
        for (int32_t k = 0; k < 4 && cursor != 0; ++k) igesNextParam(&cursor, pd, text);
    }
  }
  // Restored whether or not a list was found, so the lookup does not disturb the caller's place in
  // the file.
  r.nextOffset = keep;
  return listed;
}

bool igesSelectEntry(const char* line) {
  IgesReader& r = igesState;
  IgesEntry& e = r.entry;
  e.view = igesFieldInt(line, 40, 48);
  e.blank = igesFieldInt(line, 64, 66);
  e.subord = igesFieldInt(line, 66, 68);
  e.use = igesFieldInt(line, 68, 70);
  // The caller must have set e.type already, as only the view and status fields are read here.
  if (e.blank == 1 || e.subord == 1 || e.subord == 3 || e.type == 124) return false;
  r.viewIndex = 0;
  if (e.use != 0 && e.use != 1) {
    r.viewState = 0;
  } else if (e.view == 0) {
    // Without a view of its own an entity gets 3 for several views, 1 (with viewIndex 0) for a
    // single one and 0 for none.
    r.viewState = r.viewCount > 1 ? 3 : r.viewCount == 1 ? 1 : 0;
  } else if (e.view > 0 && r.viewCount > 0) {
    int32_t found = -1;
    for (int32_t i = 0; i < r.viewCount; ++i)
      if (r.views[i].pointer == e.view) found = i;
    if (found >= 0) {
      r.viewState = 1;
      r.viewIndex = found;
    } else {
      r.viewState = igesReadViewList(e.view) ? 2 : 0;
    }
  } else {
    r.viewState = 0;
  }
  return true;
}

void igesViewsFree() {
  IgesReader& r = igesState;
  std::free(r.views);
  r.views = nullptr;
  r.viewCount = 0;
  std::free(r.visible);
  r.visible = nullptr;
  r.visibleCount = 0;
}
