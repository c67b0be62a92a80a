/*
 * Runs an IGES import from the translator callback to the finished group. igesIn resets the shared
 * igesState, opens a group and calls igesReadDirectory; log, global values and views are prepared
 * before mainPass walks the Directory Entries, two lines to an entry. For a selected entry
 * igesDispatch finds a reader by type number, and IGESentity does the same for entities reached
 * through others. Level names are queued during the pass and applied after it, before igesCleanup
 * releases the input and the queue.
 */
#include "plugins/IgesImport/igesin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/IgesImport/igescurve.h"
#include "plugins/IgesImport/igesdim.h"
#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igesglobal.h"
#include "plugins/IgesImport/igesgroup.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igeslog.h"
#include "plugins/IgesImport/igesnote.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"
#include "plugins/IgesImport/igessurf.h"
#include "plugins/IgesImport/igesview.h"

IgesReader igesState;

// Offsets start at -1 because 0 is a valid file position; igesReadScanned takes a negative
// globalOffset or drawingOffset as absent. Steps of 5 hit elements 0, 5, 10 and 15, the diagonal
// of the unit matrix.
void igesStateReset() {
  igesState = IgesReader{};
  IgesReader& r = igesState;
  r.paramDelim = ',';
  r.recordDelim = ';';
  r.columnLimit = 64;
  r.globalOffset = -1;
  r.firstDEOffset = -1;
  r.drawingOffset = -1;
  r.lastLength = -1;
  r.unitsFlag = 1;
  r.unitScale = 1.0;
  for (int32_t i = 0; i < 16; i += 5) r.unitXform[i] = 1.0;
  for (IgesInstance& k : r.instances) k.scale = 1.0;
  r.u1 = r.v1 = 1.0;
}

int32_t igesInInit(void) {
  xlateLoad(",IGES 4.0,*.IGS,TEXT", igesIn, 1);
  return 0;
}

int32_t igesIn(const char* path, int32_t length, uint32_t option, void* io) {
  print("[igesIn] << ----- START ----- >>\n");
  // The reset replaces the whole record, so the option and the path have to be stored after it.
  igesStateReset();
  igesState.skipAnnotation = (option & 1) != 0;
  feCString(&igesState.path, path, length);
  dpShowSpin();
  // Collects what the readers add; both branches below close it again, and a failed read frees
  // what was gathered.
  grpBegin();
  dxModeSet(1);
  Group** slot = static_cast<Group**>(io);
  if (igesReadDirectory()) {
    *slot = grpEnd();
  } else {
    objFree(grpEnd());
    *slot = grpObj(nullptr);
  }
  dxModeSet(0);
  dpHideSpin();
  uFree(&igesState.path);
  print("[igesIn] << ----- E N D ----- >>\n");
  return 0;
}

namespace {

// Readers of the types the dispatch knows; a type without one is logged as
// not read. A point is read only where another entity leads to it.
using IgesReaderFn = int32_t (*)(char* line);

struct DispatchRow {
  int32_t type;
  bool annotation;  // not read while annotations are skipped
  IgesReaderFn reader;
};

int32_t nothing(char*) { return 0; }

int32_t property406(char*) {
  if (igesState.entry.form == 3) igesQueueLevelName(igesState.entry.seq);
  return 0;
}

// Types 106 and 408 are annotations here but not in kNested: with annotations skipped, a
// free-standing one is dropped while one that another entity leads to is still read.
constexpr DispatchRow kDispatch[] = {
    {100, false, circularArc}, {102, false, compositeCurve}, {104, false, conicArc},
    {106, true, copiousData},  {110, false, lineEntity},     {112, false, paramSpline},
    {126, false, ratBSplineCurve}, {128, false, ratBSplineSurf},
    {144, false, trimmedSurf}, {202, true, angularDim},  {206, true, diameterDim},  {210, true, generalLabel},
    {212, true, generalNote},  {214, false, leaderEntity}, {216, true, linearDim},  {218, true, ordinateDim},
    {220, false, nothing}, {222, true, radiusDim},  {228, true, symbolGen},  {230, true, sectionedArea},
    {308, false, nothing},  // read through its instances
    {404, true, drawingEntity},  {406, false, property406}, {408, true, subfigureInstance},
};

// Types another entity may lead to.
constexpr DispatchRow kNested[] = {
    {100, false, circularArc}, {102, false, compositeCurve}, {104, false, conicArc},
    {106, false, copiousData}, {110, false, lineEntity},     {112, false, paramSpline},
    {116, false, pointEntity}, {126, false, ratBSplineCurve},
    {202, true, angularDim},  {206, true, diameterDim},  {210, true, generalLabel},  {212, true, generalNote},
    {214, false, leaderEntity}, {216, true, linearDim},  {218, true, ordinateDim},  {222, true, radiusDim},
    {228, true, symbolGen},  {230, true, sectionedArea},  {408, false, subfigureInstance},
};

template <size_t N>
const DispatchRow* rowOf(const DispatchRow (&table)[N], int32_t type) {
  for (const DispatchRow& row : table)
    if (row.type == type) return &row;
  return nullptr;
}

}  // namespace

int32_t igesDispatch(char* line) {
  pushTForm();
  const int32_t type = igesState.entry.type;
  const DispatchRow* row = rowOf(kDispatch, type);
  // A skipped annotation returns 0, so the log counts it as read.
  if (row && row->annotation && igesState.skipAnnotation) return 0;
  if (row && row->reader) return row->reader(line);
  print("[igesIn] Unknown entity type:%d\n", type);
  return 100;
}

// Unlike igesDispatch this pushes no transformation, so the stack must already hold what applies
// to the entity.
int32_t IGESentity(int32_t type, char* line) {
  print("[IGESentity] entitynum:%d\n", type);
  const DispatchRow* row = rowOf(kNested, type);
  if (row && row->annotation && igesState.skipAnnotation) return 0;
  if (row && row->reader) return row->reader(line);
  print("[IGESentity] Unknown entity:%d\n", type);
  return 1;
}

void igesQueueLevelName(int32_t seq) {
  IgesReader& r = igesState;
  if (r.levelNameCount == r.levelNameCap) {
    const int32_t cap = r.levelNameCap ? 2 * r.levelNameCap : 8;
    void* grown = std::realloc(r.levelNames, sizeof(int32_t) * static_cast<size_t>(cap));
    // The old block stays valid when realloc fails; only this name is dropped. The capacity goes
    // 8, 16, 32 and so on.
    if (!grown) return;
    r.levelNames = static_cast<int32_t*>(grown);
    r.levelNameCap = cap;
  }
  r.levelNames[r.levelNameCount++] = seq;
}

// Waits for the end of the main pass, because setLayerFromLevel looks up layers by number while
// objects arrive. A cursor of 0 means the record has ended, so a property without a level or a
// name is passed over.
void igesApplyLevelNames() {
  IgesReader& r = igesState;
  char de[kIgesLineBuf], pd[kIgesLineBuf], text[kIgesParamBuf];
  for (int32_t i = 0; i < r.levelNameCount; ++i) {
    int32_t cursor = 0;
    if (!igesFetchEntity(r.levelNames[i], de, pd, &cursor, nullptr) || cursor == 0) continue;
    igesNextParam(&cursor, pd, text);  // the number of values
    if (cursor == 0) continue;
    int32_t level = 0;
    igesNextParam(&cursor, pd, text);
    igesParseInt(text, &level);
    if (cursor == 0) continue;
    igesNextParam(&cursor, pd, text);
    char name[16];
    // Must match the key built in setLayerFromLevel: level 5 becomes seven blanks and a 5.
    std::snprintf(name, sizeof name, "%8d", level);
    int32_t number = 0;
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    if (text[0] && tblName2Num(r.layers, name, n, 0, &number) == 0)
      tblReName(r.layers, name, n, text, static_cast<int32_t>(std::strlen(text)));
  }
}

// Negative numbers take entry 0 of the row and numbers above 8 pass unchanged. Number 2 gives 1
// from either row, but 8 gives 0 from plain and 23 from cidas.
int32_t igesColorMap(int32_t number) {
  static const int32_t plain[9] = {0, 0, 1, 3, 5, 2, 6, 4, 0};
  static const int32_t cidas[9] = {23, 51, 1, 3, 5, 2, 6, 4, 23};
  const int32_t* row = igesState.quirkC ? cidas : plain;
  if (number < 0) return row[0];
  return number > 8 ? number : row[number];
}

int32_t igesFontMap(int32_t number) {
  static const int32_t fonts[6] = {0, 0, 5, 7, 4, 1};
  return number >= 0 && number <= 5 ? fonts[number] : 0;
}

void igesCleanup() {
  IgesReader& r = igesState;
  if (r.in) std::fclose(r.in);
  r.in = nullptr;
  igesImageFree();
  igesIndexClose();
  igesViewsFree();
  std::free(r.levelNames);
  r.levelNames = nullptr;
  r.levelNameCount = r.levelNameCap = 0;
  igesLogClose();
}

namespace {

// The main pass over the Directory Entries; false on an interrupt.
bool mainPass() {
  IgesReader& r = igesState;
  char line[kIgesLineBuf];
  // With 400 lines the step is 20, about 5 percent of the bar; below 20 lines it is 0 and each
  // entry after the first updates the bar.
  const int32_t step = r.deLines / 20;
  int32_t mark = step, done = 0;
  r.cursor = r.firstDEOffset;
  while (!dpSpin(1)) {
    int32_t at = r.cursor;
    // Read through a copy of the cursor. The first line without a D in column 73 is the normal end
    // of the pass, hence true.
    if (!readstring(&at, line) || r.lastLength < 0 || line[72] != 'D') return true;
    r.cursor = at;
    IgesEntry& e = r.entry;
    e = IgesEntry{};
    e.type = igesFieldInt(line, 0, 8);
    e.param = igesFieldInt(line, 8, 16);
    e.seq = igesFieldInt(line, 73, 80);
    if (done > mark) {
      feExecf("%d aThermUpdate", static_cast<int32_t>(static_cast<int64_t>(done) * 100 / r.deLines));
      mark += step;
    }
    done += 2;
    if (!igesSelectEntry(line)) {
      // The second line of an unselected entry is still consumed, or the next turn would take it
      // for a first line.
      char second[kIgesLineBuf];
      readstring(&r.cursor, second);
      continue;
    }
    // Emptied per entity, so that the transformations of the previous one do not reach this one.
    r.depth = 0;
    igesReadEntry(line, &r.cursor);
    int32_t pdAt = 0;
    char pd[kIgesLineBuf];
    if (!fptrGet(kIgesPD, e.param, &pdAt) || !readstring(&pdAt, pd)) {
      print("[igesin] Parameter Data Line %d Does Not Exist!\n", e.param);
      continue;
    }
    igesLogResult(igesDispatch(pd), e.type);
  }
  return false;
}

}  // namespace

bool igesReadDirectory() { return igesReadScanned(igesReadFile()); }

bool igesReadScanned(int32_t scan) {
  IgesReader& r = igesState;
  if (scan != kIgesScanOk) {
    igesWarn(scan == kIgesScanAborted ? "wUser Aborted" : "wError in Opening/Reading IGES File");
    igesCleanup();
    return false;
  }
  r.layers = dxLayerTbl();
  igesLogOpen();
  igesLogHeader(r.path);
  if (r.globalOffset >= 0)
    igesReadGlobal();
  else
    igesGlobalDefaults();
  if (r.drawingOffset >= 0) igesReadViews();
  // Inside a mark, so that nothing the calling script left on the stack is
  // taken for the title.
  feExecuteX("mark aThermPost cleartomark");
  if (!mainPass()) {
    igesWarn("wUser Aborted");
    feExecuteX("aThermUnpost");
    igesCleanup();
    return false;
  }
  igesLogEnd();
  igesLogClose();
  feExecf("%d aThermUpdate", 100);
  feExecuteX("aThermUnpost");
  // Has to come before igesCleanup, which frees the queue.
  igesApplyLevelNames();
  igesCleanup();
  return true;
}
