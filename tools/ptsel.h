// Point selection: point hits, box and click selection, lock and spline-point
// removal, the hover queries, the ambiguous-selection list and the eyedropper.
#pragma once

#include <cstdint>

struct GObj;
struct Group;

// Attribute bits the eyedropper copies.
enum EyeDropperBits : int32_t {
  kEyePen = 1,
  kEyeText = 2,
  kEyeDimension = 4,
  kEyeLayer = 8,
  kEyeColor = 16,
  kEyeAll = 31,
};

inline constexpr int32_t kAmbiguousRoom = 100;
inline constexpr int32_t kAmbiguousMin = 5;
inline constexpr int32_t kAmbiguousDefault = 10;
// Mode bit of a point hit that locks instead of selecting.
inline constexpr int32_t kPtModeLock = 0x80;
// A box smaller than this in both directions is a click.
inline constexpr double kPtClickPixels = 4.0;

// Select flag of objmPtSelect and objmPtLock for a selection mode; mode 0
// clears every selection first.
int32_t ptSelModeFlag(int32_t mode);
// "ptselected", or "ptlock" while the lock flag is set; the caller's.
Group* ptSelGroup();
void objPtDeselectAll(GObj* obj);

// The selection operations on screen pixels; each answers whether anything
// was hit, counted or picked.
bool ptPointHit(const double point[2], double radius, int32_t mode);
bool ptBoxSelect(const double box[4], double radius, int32_t mode);
bool ptLockBoxSelect(const double box[4], double radius, int32_t mode);
bool ptRemoveBox(const double box[4], double radius, int32_t mode);
bool ptOverPoint(const double point[2], double radius);
bool ptOverItem(const double point[2], double radius);
bool ptCheckContext(const double point[2], double radius);
void aPointSelectClear();
void aPointSelectGroup(const Group* group, int32_t mode);
void ptSetImplicitPoints(bool on);
int32_t ptLockFlag();

// Ambiguous selection.
void ambiguousSettingsLoad();
void ambiguousSettingsSave();
bool ambiguousEnabled();
void ambiguousSetEnabled(bool on);
int32_t ambiguousMax();
// False (with the error alert) outside 5..100.
bool ambiguousSetMax(double value);
// Entries of the list now shown (0 outside the menu script).
int32_t ambiguousCount();
// The display name of a 1-based entry; "" beyond the list.
const char* ambiguousName(int32_t index);
void ambiguousMakeSel();
void ambiguousShow();
int32_t ambiguousPreviewed();

// Eyedropper.
void eyeDropperApply(GObj* source, GObj* target);
int32_t eyeDropperBits();
void eyeDropperSetBit(int32_t bit, bool on);
void eyeDropperSave();
// Takes the first selected object as the source and arms.
void eyeDropperFromSelection();
void eyeDropperEnd();
GObj* eyeDropperSource();
bool eyeDropperArmed();

// "aClick": whether the press at the pixel stayed a click, and the snapped
// point (false when the hover assistant has none).
bool ptClick(const int32_t pixel[2], double out[3], bool* valid);

// The record copies of classes built later (dimensions, text), and the
// menu's highlight. Least defaults: nothing is copied.
struct PtSelSeams {
  // Class names as the dimension module knows them ("ldimen" ...).
  void (*copyDimension)(GObj* source, GObj* target, const char* sourceClass, const char* targetClass);
  void (*copyTextStyle)(GObj* source, GObj* target);
  // The menu entry highlighted last (menuGetSelIndex).
  int32_t (*menuSelIndex)();
};
extern PtSelSeams ptSelSeams;
void ptSelSeamsReset();

// Start-up: the built-ins in their order, the settings between them.
void ptSelInit();
// Forgets the state (source reference, list, flags); the close chain and tests.
void ptSelClose();
