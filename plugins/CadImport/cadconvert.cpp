// Claris CAD import, the conversion.
//
// Rectangles, polygons, polylines, rounded rectangles and groups become
// clumps: their parts are converted into a group of their own, from which
// the clump takes copies. The parts are the reader's own records (a
// polygon's lines made as records beside them), so that the conversion
// holds nothing of the program's but the group it builds.
#include "plugins/CadImport/cadconvert.h"

#include <cmath>
#include <cstring>

#include "plugins/CadImport/cadhost.h"

namespace {

// The text attribute codes of textMake and textSetAttr.
enum : int32_t {
  kTextChars = 275,
  kTextSize = 292,
  kTextFont = 307,
  kTextJustify = 321,
  kTextOrigin = 341,
  kTextBox = 449,
  kTextMatrix = 486,
};

constexpr double kDegrees = 0.017453292519943295;
constexpr double kFullTurn = 6.283185307179586;
constexpr double kRoundTolerance = 0.0001;  // radii closer than this make a circle

void point3(const float* p, double out[3]) {
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}

// The object goes to the group with its layer and attributes; nothing is
// done for an object that was not made.
void finish(const CadConvert* c, const CadObject* record, GObj* object) {
  if (!object) return;
  cadApplyLayer(c, record, object);
  cadApplyAttributes(record, object);
  grpAdd(object);
}

GObj* lineObject(const CadLine* line) {
  double a[3], b[3];
  point3(line->a, a);
  point3(line->b, b);
  return lineMake(a, b);
}

void convertLine(const CadConvert* c, const CadLine* line) {
  GObj* object = lineObject(line);
  if (!object) return;
  const CadObject& h = line->head;
  if (h.arrowFirst || h.arrowSecond) {
    // The ends first: a line without an arrow keeps no arrow size.
    objPutAttr(object, "arrowhead", 'I', static_cast<int32_t>((h.arrowFirst ? 1 : 0) | (h.arrowSecond ? 2 : 0)));
    objPutAttr(object, "arrowsize", 'R', h.arrowSize > 0 ? static_cast<double>(h.arrowSize) : 0.125);
    objPutAttr(object, "arrowtype", 'I', cadArrowType(h.arrowKind));
  }
  finish(c, &line->head, object);
}

void convertPoint(const CadConvert* c, const CadPoint* point) {
  double p[3];
  point3(point->p, p);
  finish(c, &point->head, ptObjMake(p));
}

bool nearlyRound(double rx, double ry) { return std::fabs(rx - ry) < kRoundTolerance; }

void convertOval(const CadConvert* c, const CadOval* oval) {
  double centre[3];
  point3(oval->centre, centre);
  const double normal[3] = {0, 0, 1};
  GObj* object = nullptr;
  if (nearlyRound(oval->rx, oval->ry)) {
    const double start[3] = {centre[0] + oval->rx, centre[1], 0};
    centre[2] = 0;
    object = makeArc(start, centre, start, normal);
  } else {
    const double a[3] = {oval->rx, 0, 0};
    const double b[3] = {0, oval->ry, 0};
    object = elMakeEllipseArc1(1, centre, a, b, 0, kFullTurn);
  }
  finish(c, &oval->head, object);
}

void convertArc(const CadConvert* c, const CadArc* arc) {
  double centre[3];
  point3(arc->centre, centre);
  GObj* object = nullptr;
  if (nearlyRound(arc->rx, arc->ry)) {
    // Counter-clockwise from the record's end point to its start point.
    double from[3], to[3];
    point3(arc->end, from);
    point3(arc->start, to);
    const double normal[3] = {0, 0, 1};
    object = makeArc(from, centre, to, normal);
  } else {
    double a[3] = {arc->rx, 0, 0};
    double b[3] = {0, arc->ry, 0};
    if (arc->rotation != 0) {
      const double r = -static_cast<double>(arc->rotation);
      a[0] = arc->rx * std::cos(r);
      a[1] = arc->rx * std::sin(r);
      b[0] = -arc->ry * std::sin(r);
      b[1] = arc->ry * std::cos(r);
    }
    double start = arc->startAngle;
    if (start > arc->endAngle) start -= 360;
    object = elMakeEllipseArc1(1, centre, a, b, start * kDegrees, arc->endAngle * kDegrees);
  }
  finish(c, &arc->head, object);
}

void convertText(const CadConvert* c, const CadText* text) {
  const int32_t length = text->chars ? static_cast<int32_t>(std::strlen(text->chars)) : 0;
  char* chars = nullptr;
  int32_t* breaks = nullptr;
  uAlloc(&chars, nullptr, length + 1, 1);
  uAlloc(&breaks, nullptr, length + 1, static_cast<int32_t>(sizeof(int32_t)));
  const int32_t breakCount = cadTextPrepare(text->chars, length, chars, breaks);
  const double origin[3] = {text->x0, text->y0, 0};
  const double height = text->style[1] / 72.0;
  GObj* object = textMake(kTextOrigin, origin, kTextJustify, cadJustification(text->t[1]), kTextFont, "Arial",
                          static_cast<int32_t>(5), kTextSize, height, kTextChars, chars, length, kTextBox,
                          static_cast<int32_t>(1), static_cast<int32_t>(0));
  if (object) {
    // From the last break to the first, so that each position still counts
    // from the start of the paragraph being split.
    for (int32_t i = breakCount - 1; i >= 0; --i) txSplitPara(object, FirstPara(object), breaks[i]);
    if (text->rotation != 0) {
      double identity[16], rotated[16], cosine, sine;
      xformIdentN(4, identity);
      uCosSin(text->rotation / 360.0, &cosine, &sine);
      const double axis[3] = {0, 0, 1};
      xformRotate(identity, origin, axis, cosine, sine, rotated);
      textSetAttr(object, kTextMatrix, rotated, static_cast<int32_t>(0));
    }
  }
  uFree(&breaks);
  uFree(&chars);
  finish(c, &text->head, object);
}

// The parts converted into a group of their own; a clump of copies of what
// was made, on the carrier's layer, goes to the group being built.
void convertAsClump(const CadConvert* c, const CadObject* carrier, const CadObject* const* parts, int32_t count) {
  grpBegin();
  for (int32_t i = 0; i < count; ++i) cadConvertObject(c, parts[i]);
  Group* made = grpEnd();
  if (CountGroup(made) > 0) {
    void* holder = nullptr;
    if (clumpMake(made, nullptr, &holder) == 0 && holder) {
      if (GObj* clump = getObj(static_cast<Group*>(holder), 0)) {
        cadApplyLayer(c, carrier, clump);
        grpAdd(clump);
      }
      objFree(holder);
    }
  }
  objFree(made);
}

void convertRect(const CadConvert* c, const CadRect* rect) {
  const CadObject* parts[4];
  for (int i = 0; i < 4; ++i) parts[i] = &rect->edges[i].head;
  convertAsClump(c, &rect->head, parts, 4);
}

void convertRoundRect(const CadConvert* c, const CadRoundRect* rect) {
  const CadObject* parts[8];
  int32_t count = 0;
  for (const CadLine& edge : rect->edges) parts[count++] = &edge.head;
  // A rotated one's corners carry no geometry.
  if (rect->cornersSet)
    for (const CadArc& corner : rect->corners) parts[count++] = &corner.head;
  convertAsClump(c, &rect->head, parts, count);
}

// One line per pair of consecutive member points, with the record's common
// attributes and the colour code given.
void convertPointChain(const CadConvert* c, const CadObject* record, const CadList* members, int16_t colour) {
  const int32_t n = cadListCount(members);
  if (n < 2) return;
  CadLine* lines = nullptr;
  const CadObject** parts = nullptr;
  uAlloc(&lines, nullptr, n - 1, static_cast<int32_t>(sizeof(CadLine)));
  uAlloc(&parts, nullptr, n - 1, static_cast<int32_t>(sizeof(CadObject*)));
  for (int32_t i = 0; i + 1 < n; ++i) {
    CadLine& line = lines[i];
    line.head = *record;
    line.head.type = kCadLine;
    line.head.colour = colour;
    const auto* p = static_cast<const CadPoint*>(cadListGet(members, i));
    const auto* q = static_cast<const CadPoint*>(cadListGet(members, i + 1));
    std::memcpy(line.a, p->p, sizeof line.a);
    std::memcpy(line.b, q->p, sizeof line.b);
    parts[i] = &line.head;
  }
  convertAsClump(c, record, parts, n - 1);
  uFree(&parts);
  uFree(&lines);
}

void convertGroup(const CadConvert* c, const CadGroup* group) {
  const int32_t n = cadListCount(&group->members);
  const CadObject** parts = nullptr;
  if (n > 0) uAlloc(&parts, nullptr, n, static_cast<int32_t>(sizeof(CadObject*)));
  for (int32_t i = 0; i < n; ++i) parts[i] = static_cast<const CadObject*>(cadListGet(&group->members, i));
  convertAsClump(c, &group->head, parts, n);
  uFree(&parts);
}

// The midpoints between the pens 0.002, 0.005, 0.01, 0.016, 0.02, 0.032, 0.04
// and 0.05 inch, written out so that a width on one compares equal.
constexpr double kPenMidpoints[] = {0.0035, 0.0075, 0.013, 0.018, 0.026, 0.036, 0.045};

}  // namespace

int32_t cadLineWidthIndex(double inches) {
  // Compared as the records hold them (floats); a width on a midpoint takes
  // the wider pen.
  const float width = static_cast<float>(inches);
  int32_t index = 0;
  while (index < 7 && width >= static_cast<float>(kPenMidpoints[index])) ++index;
  return index;
}

int32_t cadLineFontNo(const CadObject* record) {
  if (!record->dash) return 0;
  switch (record->dashCode) {
    case 1: return 6;
    case 2: return 4;
    case 3: return 7;
    case 5: return 12;
    case 6: return 6;
    default: return 5;
  }
}

int32_t cadColorNo(int32_t colour) {
  switch (colour) {
    case 3: return 1;
    case 4: return 3;
    case 5: return 5;
    case 6: return 2;
    case 7: return 4;
    case 8: return 6;
    default: return 0;
  }
}

int32_t cadArrowType(int32_t kind) {
  switch (kind) {
    case 1: return 0;
    case 4:
    case 5: return 2;
    case 6: return 4;
    case 7: return 6;
    default: return 1;
  }
}

int32_t cadJustification(int32_t t1) {
  switch (t1) {
    case 1: return 3;
    case 2: return 2;
    case -1: return 1;
    default: return 0;
  }
}

int32_t cadTextPrepare(const char* chars, int32_t length, char* out, int32_t* breaks) {
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char ch = chars[i];
    if (ch == '\r' || ch == '\n') {
      out[i] = ' ';
      breaks[count++] = i + 1;
    } else {
      out[i] = ch == '\t' ? ' ' : ch;
    }
  }
  return count;
}

void cadApplyLayer(const CadConvert* c, const CadObject* record, GObj* object) {
  if (record->layer < 0 || record->layer >= c->layerCount) return;
  char name[256];
  if (!cadLayerName(c->doc, c->layerByIndex[record->layer], name)) return;
  const int32_t length = static_cast<int32_t>(std::strlen(name));
  // A layer cannot be defined without a name: the object stays on the work layer.
  if (length == 0) return;
  aLayerDefine(name, length);
  objPutAttr(object, "layerno", 'I', LayerNameToId(name, length));
}

void cadApplyAttributes(const CadObject* record, GObj* object) {
  objPutAttr(object, "linewidth", 'I', cadLineWidthIndex(record->lineWidth));
  objPutAttr(object, "linefontno", 'I', cadLineFontNo(record));
  objPutAttr(object, "colorno", 'I', cadColorNo(record->colour));
  // The lock is the flag word's only bit (0x2000) a new object carries.
  objPutAttr(object, "locked", 'B', static_cast<int32_t>(record->locked ? 1 : 0));
}

void cadConvertObject(const CadConvert* c, const CadObject* record) {
  if (!record) return;
  switch (record->type) {
    case kCadLine: convertLine(c, reinterpret_cast<const CadLine*>(record)); break;
    case kCadRect: convertRect(c, reinterpret_cast<const CadRect*>(record)); break;
    case kCadText: convertText(c, reinterpret_cast<const CadText*>(record)); break;
    case kCadGroup: convertGroup(c, reinterpret_cast<const CadGroup*>(record)); break;
    case kCadOval: convertOval(c, reinterpret_cast<const CadOval*>(record)); break;
    case kCadPoint: convertPoint(c, reinterpret_cast<const CadPoint*>(record)); break;
    case kCadArc: convertArc(c, reinterpret_cast<const CadArc*>(record)); break;
    case kCadPolygon: {
      const auto* polygon = reinterpret_cast<const CadPolygon*>(record);
      convertPointChain(c, record, &polygon->members, 6);
      break;
    }
    case kCadPolyline: {
      const auto* polyline = reinterpret_cast<const CadPolyline*>(record);
      convertPointChain(c, record, &polyline->members, 0);
      break;
    }
    case kCadRoundRect: convertRoundRect(c, reinterpret_cast<const CadRoundRect*>(record)); break;
    default: break;
  }
}

void cadConvertAll(const CadDocument* doc) {
  CadConvert c{doc, nullptr, cadListCount(&doc->layers)};
  if (c.layerCount > 0) uAlloc(&c.layerByIndex, nullptr, c.layerCount, static_cast<int32_t>(sizeof(CadLayer*)));
  for (int32_t i = 0; i < c.layerCount; ++i)
    c.layerByIndex[c.layerCount - 1 - i] = static_cast<const CadLayer*>(cadListGet(&doc->layers, i));
  for (int32_t i = cadListCount(&doc->objects) - 1; i >= 0; --i)
    cadConvertObject(&c, static_cast<const CadObject*>(cadListGet(&doc->objects, i)));
  uFree(&c.layerByIndex);
}
