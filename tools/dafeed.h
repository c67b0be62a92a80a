// What the snap assistant shows and is configured with: the exclusive-or
// feedback of the last snap (label, cross and the construction lines that
// led to it), the remembered points, the alignment directions, each
// document's snap settings (class "snap") with their preference variables,
// the assistant's on/off switch and the coordinate display.
#pragma once

#include <cstdint>

#include "model/vect.h"
#include "platform/win/types.h"
#include "view/docdata.h"

struct SnapState;
struct IOStream;
struct Doc;

// Feedback flags.
inline constexpr uint32_t kDaShown = 0x1;
inline constexpr uint32_t kDaLabel = 0x2;
inline constexpr uint32_t kDaMarker = 0x4;

inline constexpr int32_t kDaMaxRemembered = 8;
inline constexpr int32_t kDaMaxAlign = 32;
// Parameters a single percentage may yield.
inline constexpr int32_t kDaMaxPerPercent = 100;
// Point markers the feedback draws.
inline constexpr int32_t kDaMarkCross = 5;
inline constexpr int32_t kDaMarkPlus = 2;
inline constexpr int32_t kDaMarkDiamond = 8;

// One alignment direction.
struct DaAlign {
  uint32_t flags;  // bit 0: no length on screen
  double angle;    // turns
  Vect3 plane;
  Vect3 world;
  Vect3 screen;
  double len2;
  int32_t idir[2];  // unit screen direction times 4096
  char* label;      // owned
};

// Each document's settings; the document's slice holds the class index
// and a pointer to it.
struct DaSettings {
  uint32_t disabled;
  int32_t percentCount, percentCap;
  double* percents;
  int32_t alignCount[2], alignCap[2];
  double* align[2];
};
struct DaSlice {
  uint16_t cls;
  uint8_t spare[6];
  DaSettings* settings;
};
static_assert(sizeof(DaSlice) <= kDocSnapBytes);

// The label of a snap letter: the translated text first, then the built-in
// one; "" for a letter without one.
const char* daSnapText(int32_t code);
void daDrawLabel(const int32_t pixel[2], const char* text, int32_t length, bool bold);
void daDrawFeedback(int32_t redraw, int32_t marker);
int32_t daClearFeedback(int32_t redraw);
void daFeedbackUpdate(SnapState* s);
// The feedback's flags and code, for the hover assistant and tests.
uint32_t daFeedbackFlags();
int32_t daFeedbackCode();
const char* daFeedbackLabel();
// How many construction lines the last update drew (not counting the ones
// that stayed on screen).
int32_t daFeedbackLinesDrawn();

void daRememberPt(const double point[3], int32_t key);
void daRememberedDraw();
void daForgetRemembered();
int32_t daRememberedCount();

// The parameter range of an infinite line inside the output square (or the
// plot limits).
void daClipLine(const double point[3], const double dir[3], bool plotLimits, double* first, double* last);

// The alignment table: rebuilt from the current settings; screen data
// brought up to date when the view or work plane changed.
void daAlignBuild();
void daAlignUpdate();
int32_t daAlignCount();
const DaAlign* daAlignEntry(int32_t i);
int32_t daGetAlignLine(int32_t index, double plane[3], double world[3]);

// The percent parameters rebuilt from the current settings.
int32_t daPercentParams(const double** out);

void daDocSettings(int32_t op, uint8_t* slice);
DaSettings* daCurrentSettings();
int daGetSnapObj(DocData* record, FeObj* out);
int daSnapOfDocument(Doc* doc, FeObj* out);
uint16_t daSnapClass();
// Replaces a list of the current settings (0 percent, 1 align, 2 create).
void daSetList(int32_t which, const double* values, int32_t count);

bool daIsOn();
void daSetOn(bool on);

// The preference variables' one handler.
int32_t daPrefIO(const char* name, void* doc, IOStream* s);

void daSetCoordRect(const int32_t rect[4]);
void daShowCoords(const double point[3]);

// Registers the built-ins, the variables, the translated labels, class "snap".
void daInit();
// daInit without the built-ins.
void daInitState();
void daClose();
// Fills the feedback and settings members of trackSnapSeams, the grid's
// alignment seams and the documents' snap slice.
void daConnect();
