// Claris CAD reader, the object records: each layer's object list walked
// into CadObject records in inches (x right, y up), groups nested through a
// stack.
#pragma once

#include <cstdint>

#include "plugins/CadImport/cadfile.h"

enum CadType : int32_t {
  kCadLine = 1,
  kCadRect = 2,
  kCadText = 3,
  kCadGroup = 4,
  kCadOval = 5,
  kCadPoint = 6,
  kCadArc = 7,
  kCadPolygon = 8,
  kCadPolyline = 9,
  kCadRoundRect = 10,
};

struct CadObject;

// What every record does: copy the common attributes but the colour code
// from another, and free itself with what it owns.
struct CadObjectOps {
  void (*assign)(CadObject* to, const CadObject* from);
  void (*destroy)(CadObject* object);
};

// The common part, first in every record.
struct CadObject {
  const CadObjectOps* ops;
  int32_t type;
  int16_t layer;
  uint8_t arrowFirst, arrowSecond;
  int16_t arrowKind;
  float arrowSize;  // inches
  uint8_t dash;
  int16_t dashCode;
  uint16_t fill;
  int16_t colour;
  float lineWidth;  // 0.002 until set
  uint8_t locked;
};

struct CadLine {
  CadObject head;
  float a[3], b[3];
};
struct CadRect {
  CadObject head;
  CadLine edges[4];
};
struct CadText {
  CadObject head;
  float x0, y0, x1, y1;
  char* chars;  // NUL-terminated, null when the text has none
  float rotation;  // degrees
  int16_t t[5];    // t[1] the justification, t[2] the length
  uint16_t style[3];  // style words 3, 5 and 4
};
struct CadGroup {
  CadObject head;
  CadList members;  // owned
};
struct CadOval {
  CadObject head;
  float centre[3];
  float rx, ry;
};
struct CadPoint {
  CadObject head;
  float p[3];
};
struct CadArc {
  CadObject head;
  float centre[3], start[3], end[3];
  float startAngle, endAngle, extent;  // degrees
  float rx, ry;                        // inches
  float rotation;                      // radians
};
struct CadPolygon {
  CadObject head;
  int32_t count;     // the points read
  CadList members;   // CadPoint records, owned
  uint8_t closed;
};
struct CadPolyline {
  CadObject head;
  int32_t count;
  CadList members;
};
struct CadRoundRect {
  CadObject head;
  CadLine edges[4];
  CadArc corners[4];
  float radius;  // inches
  uint8_t cornersSet;  // 0 for a rotated one: its corner arcs carry no geometry
};

// False when the document has no layer list; otherwise walks every layer.
bool cadReadObjects(CadReader* reader);

// Frees a record with everything it owns.
void cadObjectDestroy(void* object);
