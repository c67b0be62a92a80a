// What is selected and how it shows: the select-by word, the selection-
// changed flag, the blink of selected objects, the upkeep after commands
// (selIdle), the hit radius and the point-operation mode.
#pragma once

#include <cstdint>

struct IOStream;

// Select-by bits.
inline constexpr uint16_t kSelByBlink = 0x1;
inline constexpr uint16_t kSelByColor = 0x2;
inline constexpr uint16_t kSelByStyle = 0x4;
inline constexpr uint16_t kSelByWeight = 0x8;
// Ticks of 16 ms between two blink steps.
inline constexpr uint32_t kSelBlinkTicks = 20;
inline constexpr int16_t kHitRadDefault = 8;
// The selection-updated event.
inline constexpr int32_t kEvSelectionUpdated = 0x01070007;

// Point-operation modes, read by the classes' point enumerators.
enum PtOpModes : int16_t { kPtOpNone = 0, kPtOpDrag = 2, kPtOpResolve = 3, kPtOpBoxSelect = 4 };

uint16_t selByGet();
void selBySet(uint16_t bit, bool on);
bool selByColor();
bool selByStyle();
bool selByWeight();
bool selChanged();
// Sets the selection-changed flag ("aResetSelection").
void aResetSelection();

// Upkeep on document-window events: 0 idle, 1 after painting, 2 after a
// command.
void selIdle(int32_t kind);
// Whether selected objects blink now, needing the idle ticks.
bool selBlinking();
void selBlink(int32_t restart);
// The blink's phase (0 or 1) and how many objects its last step drew.
int32_t selBlinkPhase();
int32_t selBlinkDrawn();

// The current document's hit radius, else the process-wide default.
int32_t hitRadGet();
// Clamped to 1..1000.
void hitRadSet(int32_t radius);

int16_t ptOpModeGet();
void ptOpModeSet(int16_t mode);

// Services of modules built later: the walls' openings, the info palette.
// Least defaults: nothing.
struct SelIdleSeams {
  void (*wallUpdateOpenings)();
  void (*aGetInfo)(int32_t mode);
};
extern SelIdleSeams selIdleSeams;
void selIdleSeamsReset();

// "$BLINKCURSOR".
int32_t selPrefIO(const char* name, void* doc, IOStream* s);

// Start-up steps: the hit radius built-ins, and the selection's built-ins,
// variable, enumerators and event subscriptions.
void hitRadInit();
void selInit();
// selInit without the built-ins.
void selInitState();
void selClose();
// Fills the object model's, layers', views' and classes' selection seams.
void selConnect();
