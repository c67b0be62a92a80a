#include "plugins/IgesImport/igesgroup.h"

#include <cstdlib>

#include "plugins/IgesImport/igescurve.h"
#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesnote.h"
#include "plugins/IgesImport/igesparams.h"
#include "plugins/IgesImport/igesplace.h"
#include "plugins/IgesImport/igesstate.h"

namespace {

constexpr int32_t kPatternSolid = 19;
constexpr int32_t kPropertiesMax = 499;

// n pointers read in order (at least one slot), or null; std::free them.
int32_t* readPointers(IgesParams& p, int32_t n) {
  auto* out = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(int32_t)));
  if (out)
    for (int32_t i = 0; i < n; ++i) out[i] = p.integer();
  return out;
}

// The entity made current with its transformation pushed; false when it
// cannot be fetched.
bool enter(int32_t pointer, char* pd) {
  if (!igesEnterEntity(pointer, pd)) return false;
  pushTForm();
  return true;
}

// A 214 read as lines; another type is passed over.
bool leaderAt(int32_t pointer) {
  char pd[kIgesLineBuf];
  if (!enter(pointer, pd)) return false;
  if (igesState.entry.type == 214) leaderEntity(pd);
  return true;
}

bool entityAt(int32_t pointer) {
  char pd[kIgesLineBuf];
  if (!enter(pointer, pd)) return false;
  IGESentity(igesState.entry.type, pd);
  return true;
}

// What was built since grpBegin as one clump in the outer group; 1 and
// nothing kept when a part failed.
int32_t endClump(bool ok, const IgesKeep& keep) {
  keep.restore();
  Group* made = grpEnd();
  int32_t count = 0;
  grpCount(made, &count);
  if (!ok) {
    print("[igesin] entity %d: a part cannot be read\n", keep.entry.type);
    objFree(made);
    return 1;
  }
  void* holder = nullptr;
  if (count > 0 && clumpMake(made, nullptr, &holder) == 0 && holder) {
    // The clump outlives the one-object group that handed it out.
    if (GObj* clump = getObj(static_cast<Group*>(holder), 0)) grpAdd(clump);
    objFree(holder);
  }
  objFree(made);
  return 0;
}

// The leaders of a label or symbol, each with the stack depth put back.
bool leaders(const int32_t* pointers, int32_t n, int32_t depth) {
  for (int32_t i = 0; i < n; ++i) {
    igesSetStackDepth(depth);
    if (!leaderAt(pointers[i])) return false;
  }
  return true;
}

int32_t subfigureDef(char* line) {
  IgesParams p(line);
  p.integer();  // depth
  p.next();     // name
  const int32_t n = p.integer();
  if (n < 1 || n > kIgesListMax) return 0;
  int32_t* members = readPointers(p, n);
  if (!members) return 0;
  const int32_t depth = igesStackDepth();
  for (int32_t i = 0; i < n; ++i) {
    igesSetStackDepth(depth);
    entityAt(members[i]);
  }
  igesSetStackDepth(depth);
  std::free(members);
  return 0;
}

}  // namespace

int32_t ordinateDim(char* line) {
  const IgesKeep keep;
  IgesParams p(line);
  const int32_t note = p.integer(), leader = p.integer();
  grpBegin();
  char pd[kIgesLineBuf];
  bool ok = enter(note, pd);
  if (ok) generalNote(pd);
  igesSetStackDepth(keep.depth);
  ok = ok && leaderAt(leader);
  return endClump(ok, keep);
}

int32_t generalLabel(char* line) {
  const IgesKeep keep;
  IgesParams p(line);
  const int32_t note = p.integer(), n = p.integer();
  if (n < 1 || n > kIgesListMax) {
    print("[igesin] generalLabel: %d leaders\n", n);
    return 1;
  }
  int32_t* pointers = readPointers(p, n);
  if (!pointers) return 1;
  grpBegin();
  char pd[kIgesLineBuf];
  bool ok = enter(note, pd);
  if (ok) generalNote(pd);
  ok = ok && leaders(pointers, n, keep.depth);
  std::free(pointers);
  return endClump(ok, keep);
}

int32_t symbolGen(char* line) {
  const IgesKeep keep;
  IgesParams p(line);
  const int32_t note = p.integer(), n = p.integer();
  if (n + 1 > kIgesListMax || n + 1 < 1) {
    print("[igesin] symbolGen Error: N=%d is out-of-bounds.\n", n);
    return 1;
  }
  int32_t* geometry = readPointers(p, n);
  const int32_t nl = p.integer();
  if (nl < 0 || nl > kIgesListMax) {
    print("[igesin] symbolGen Error Lptr:%d\n", nl);
    std::free(geometry);
    return 1;
  }
  int32_t* pointers = readPointers(p, nl);
  if (!geometry || !pointers) {
    std::free(geometry);
    std::free(pointers);
    return 1;
  }
  grpBegin();
  bool ok = entityAt(note);
  for (int32_t i = 0; ok && i < n; ++i) {
    igesSetStackDepth(keep.depth);
    ok = entityAt(geometry[i]);
  }
  ok = ok && leaders(pointers, nl, keep.depth);
  std::free(geometry);
  std::free(pointers);
  return endClump(ok, keep);
}

int32_t sectionedArea(char* line) {
  IgesReader& r = igesState;
  const IgesKeep keep;
  IgesParams p(line);
  const int32_t boundary = p.integer(), pattern = p.integer();
  if (pattern != kPatternSolid) return 0;
  double place[5];  // the pattern's point, distance and angle
  p.reals(place, 5);
  if (p.integer() != 0) return 0;  // islands are not read
  char pd[kIgesLineBuf];
  if (!igesEnterEntity(boundary, pd) || r.entry.type != 102) {
    keep.restore();
    return 0;
  }
  grpBegin();
  pushTForm();
  compositeCurve(pd);
  keep.restore();
  Group* outline = grpEnd();
  // The outline's curves are placed already: the fill takes their place.
  GObj* fill = fillXlateIn(outline);
  objFree(outline);
  if (!fill) return 0;
  objPutAttr(fill, "colorno", 'I', igesColorMap(r.entry.color));
  objPutAttr(fill, "linefontno", 'I', igesFontMap(r.entry.font) & 0x1f);
  setLayerFromLevel(fill, r.entry.level);
  grpAdd(fill);
  return 0;
}

int32_t drawingEntity(char* line) {
  IgesReader& r = igesState;
  const IgesKeep keep;
  IgesParams p(line);
  const int32_t views = p.integer();
  if (views < 0 || views > kIgesListMax) return 0;
  for (int32_t i = 0; i < 3 * views; ++i) p.next();  // the views come from the first drawing
  const int32_t m = p.integer();
  if (m < 0 || m > kIgesListMax) return 0;
  int32_t* annotations = readPointers(p, m);
  const int32_t na = p.integer(), np = p.integer();
  // Read only without associativities and with properties; a drawing of
  // neither is not read.
  if (!annotations || na != 0 || np < 1 || np > kPropertiesMax) {
    std::free(annotations);
    return 0;
  }
  int32_t* properties = readPointers(p, np);
  bool ok = properties != nullptr;
  char pd[kIgesLineBuf];
  for (int32_t i = 0; ok && i < np; ++i) ok = igesEnterEntity(properties[i], pd);
  std::free(properties);
  if (ok) {
    r.viewState = 0;
    for (int32_t i = 0; i < m; ++i) {
      igesSetStackDepth(keep.depth);
      if (!entityAt(annotations[i])) break;
    }
  }
  std::free(annotations);
  keep.restore();
  return 0;
}

int32_t subfigureInstance(char* line) {
  IgesReader& r = igesState;
  const IgesKeep keep;
  if (r.instanceDepth >= kIgesInstanceMax) return 0;
  const int32_t level = ++r.instanceDepth;
  // The instance's own transformation goes into its row, not the stack.
  if (r.entry.xform > 0 && r.depth > 0 && r.stack[r.depth - 1] == r.entry.xform) --r.depth;
  IgesParams p(line);
  const int32_t definition = p.integer();
  IgesInstance& row = r.instances[level];
  row.xform = r.entry.xform;
  row.x = p.real();
  row.y = p.real();
  row.z = p.real();
  const bool more = !p.ended;
  row.scale = more ? p.real() : 1.0;
  if (row.scale == 0.0) row.scale = 1.0;  // an empty field
  if (r.depth < kIgesStackMax) r.stack[r.depth++] = -level;
  char pd[kIgesLineBuf];
  if (igesEnterEntity(definition, pd) && r.entry.type == 308) {
    const bool was = igesInSubfigureDef;
    igesInSubfigureDef = true;
    subfigureDef(pd);
    igesInSubfigureDef = was;
  }
  row = IgesInstance{0, 0.0, 0.0, 0.0, 1.0};
  r.instanceDepth = level - 1;
  keep.restore();
  return 0;
}
