// GD&T labels: the record of class "label" (under "supGDT"), owning one frame
// and the leader that runs from the arrow point on a feature to the frame;
// the leader's layout, the frame's placement at its end, the messages and
// the document record, and the two points the label built-ins track.
#pragma once

#include <cstdint>

#include "dimension/dimen.h"
#include "dimension/gdtframe.h"

struct Vertex;

struct GdtLabel {
  GObj g;  // the supGDT part, as contain's
  DimLine* lines;  // the leader, in the frame's local coordinates; owned
  uint8_t arrowType;  // 0 to 7
  uint16_t pointSel;  // kLabelSel* bits
  Vertex* arrowPt;  // A, where the arrow touches the feature
  Vertex* attachPt;  // T, where the frame is attached
  Vertex* labelPt;  // B, the end of the leader
  GdtFrame* frame;  // owned (one reference), never stored by itself; or null
  int32_t kind;  // 0 arrow and shoulder, 1 frame below, 2 frame above; else no frame
  double arrowLength;
  double arrowHeight;
  double dotSize;
};

inline constexpr uint16_t kLabelSelLabel = 0x1;
inline constexpr uint16_t kLabelSelArrow = 0x2;
inline constexpr uint16_t kLabelSelThird = 0x4;  // index 2: kept, used by nothing

uint16_t labelClass();
GdtLabel* labelOf(GObj* obj);
// Message 300: a new zero-filled label when *slot is null.
int labelNew(GdtLabel** slot);
// A new label made through its class, or null.
GdtLabel* labelMake();

// The points in local coordinates.
void labelPoints(const GdtLabel* l, double a[3], double t[3], double b[3]);
void labelSetPoints(GdtLabel* l, const double a[3], const double t[3], const double b[3]);
// The leader records and T from A and B (kinds 1 and 2 choose their kind
// anew); h the frame's text height.
void labelLayout(GdtLabel* l, double h);
// Moves the frame so that it stands at T as the kind wants.
void labelPlaceFrame(GdtLabel* l);
// The frame of a label (polygon selection), or null.
GObj* labelFrame(GObj* obj);

// The arrow and label points of the last tracking, in world coordinates;
// program-wide.
struct GdtTracked {
  double arrow[3];
  double label[3];
};
GdtTracked& labelTracked();
// Sets the tracked points to the label's A and B (world).
void labelTrackPoints(const GdtLabel* l);

// While set, attribute puts of ids 1 to 10 (points and frame) do nothing:
// a label being made has neither yet.
void labelSetCreating(bool on);

// The four built-ins (labelop.cpp), registered by gdtInit in its order.
union FeArgSlot;
struct FeObj;
int aGDTLabel(const FeObj* attrs, int32_t kind, int32_t arrowType, int32_t colour, double h, void** out);
int aGDTTrack(const FeArgSlot* start, int32_t acceptOne, int32_t* done);
int aGDTTest(const FeArgSlot* point, int32_t* found);
int aGDTDrag(const FeArgSlot* point);

// Registers "label" under the given class (supGDT); run at the end of gdtInit.
void labelInit(uint16_t supGdt);
void labelClose();
