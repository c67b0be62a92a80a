// The crosshatch: class "hatch", a region bounded by copies of closed curves
// and filled with the families of parallel lines of a shared hatch style;
// its built-ins and the functions plug-ins call.
#pragma once

#include <cstdint>
#include <vector>

#include "fe/argcode.h"
#include "model/gobj.h"
#include "model/style.h"

// One generated line: world end points and where along the family's dash
// pattern it starts.
struct HatchLine {
  double start[3];
  double end[3];
  double phase;
};

// Begins as the fill does (boundary, style), so that the fill's member
// forwarding and getGroup serve both.
struct HatchObj {
  GObj g;
  Group* boundary;         // owned copies, one reference held
  Style* style;            // one reference held
  double rotationOffset;   // turns, in [0, 1); thread hatches turn with transforms
  uint16_t familyCount;    // families generated, 0 before the first generation
  std::vector<HatchLine>* lines;  // familyCount lists, or null
  double xAxis[3];         // the work plane's axes when the hatch was made
  double yAxis[3];
  double extra[3];         // read from newer records, never written
};

// Everything one family's scan needs, in the rotated plane where its lines
// run along x: period, inset, offset, line space, lines per group,
// alignment, start period, shift per line, style scale, boundary size and
// the dash pattern's reference x.
struct HatchScan {
  double period, inset, offset, lineSpace;
  int32_t perGroup;
  bool align;
  double startPeriod, shift, scale, size, dashRef;
};
// An edge with y0 <= y1.
struct HatchEdge {
  double x0, y0, x1, y1;
};
// Called for each segment: its y, its ends' x and its dash phase.
using HatchSegFn = void (*)(double y, double xs, double xe, double phase, void* data);
// The scan-line sweep of one family over the edges (sorted here): 0, or 1
// when a scan line meets the boundary once or the spacing is unusable.
int hatchScanEdges(std::vector<HatchEdge>& edges, const HatchScan& p, HatchSegFn fn, void* data);
// The first scan line of the edges' lowest y.
double hatchFirstY(double lowest, const HatchScan& p);

uint16_t hatchClass();
int32_t hatchMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The hatch, or null when the object is not one.
HatchObj* hatchOf(GObj* obj);

// The 3D diagonal of the boundary members' combined envelope.
double hatchBoundarySize(const HatchObj* h);
// 1 when some family's spacing times the style's scale is below 0.0002 of
// the boundary size or above 1e10.
int hatchSpacingBad(HatchObj* h);
// Makes h's style the given one (referenced, interned), damage first;
// 1 when its spacing is unusable (the style stays).
int hatchSetStyle(HatchObj* h, Style* style);
// Lines are generated without the plane transform and busy cursor while set.
void hatchPicturePreview(bool on);

// Built-ins: "aHatch" ("Q[group]Q#B"), "aHatchChangeStyle" ("QQ"),
// "aHatchGetStyle" ("Q#Q"), "aHatchPicDraw" ("QA{IIII}"), "aDefHatch" ("S").
int aHatch(void* group, void* style, int32_t* made);
int aHatchChangeStyle(void* group, void* style);
int aHatchGetStyle(void* group, void** out);
int aHatchPicDraw(void* style, const FeArgSlot* rect);
int aDefHatch(FeText path);

// Registers "hatch", its check list and built-ins (start-up's "hatchInit").
void hatchInit();
void hatchExit();

// Plug-ins call these (main/exports.list).
extern "C" {
// Frees and generates the lines again: 0, or 1 (a family stopped).
int hatchChange(GObj* hatch);
// 0, with a group of a new hatch of copies of the group's members and the
// style in *slot; its lines come with the first change.
int hatchMakeGrp(Group* group, Style* style, Group** slot);
// The boundary group of a hatch or a fill.
Group* getGroup(GObj* obj);
Group* getObjs(GObj* obj);
int16_t getHatchNumLines(GObj* hatch);
float getHatchRotation(GObj* hatch);
float getHatchScale(GObj* hatch);
const char* getHatchName(GObj* hatch);
int16_t getHatchNameLen(GObj* hatch);
// Family i of the hatch's style, or null.
const HatchLineSet* getHatchLine(GObj* hatch, int32_t i);
float getHatchStyleOffset(const HatchLineSet* set);
float getHatchStyleRotation(const HatchLineSet* set);
float getHatchStyleSpacing(const HatchLineSet* set);
float getHatchStyleLineSpace(const HatchLineSet* set);
float getHatchStylePhaseAngle(const HatchLineSet* set);
int16_t getHatchStyleLines(const HatchLineSet* set);
float getHatchStyleLinephase(const HatchLineSet* set);
int16_t getHatchStyleNumPattern(const HatchLineSet* set);
float getHatchStylePattern(const HatchLineSet* set, int32_t i);
}
