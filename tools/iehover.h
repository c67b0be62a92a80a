// The hover snap assistant: while no button is held it snaps the cursor on
// every mouse move with its own snap string, shows the feedback and keeps
// the snapped point, so that the next press starts from it.
#pragma once

#include <cstdint>

struct FeObj;
struct SnapState;

// Running flags.
inline constexpr uint16_t kIeRunning = 0x1;
inline constexpr uint16_t kIeShown = 0x2;
inline constexpr uint16_t kIeValid = 0x4;
inline constexpr int32_t kIeStrMax = 31;
// The key code a press hands to "onKey".
inline constexpr int32_t kIeClickKey = 4096;

// A gate decides for each position whether to snap (non-zero snaps).
using IeGateFn = int32_t (*)(const int32_t point[2], void* data);

void ieRun(IeGateFn gate, void* data);
void aIEReset();
void aIEOff();
void ieDropPoint();
int32_t ieEraseFeedback();
// Takes off the shape a click would make (the rubber line or curve), alone.
void ieRubberErase();
bool ieHasPoint();
// 0 and the point when one is valid, else -1.
int32_t ieHoverPoint(double out[3]);
void ieSnapStep(const int32_t pixel[2], SnapState* s, int32_t kind);
// One mouse-move step (kind 0).
void ieHoverStep(const int32_t pixel[2]);
uint16_t ieHoverFlags();
// The hover snap string ("*" the default one).
const char* ieHoverString();
void ieSetHoverString(const char* text, int32_t length);
// Save and restore (the stack grows only).
void ieHoverPush();
void ieHoverPop();
int32_t ieHoverDepth();

// "aXTrack": keeps a copy of the procedure (the previous one released) and
// runs the assistant with it as the gate.
void ieHoverKeepProc(const FeObj* proc);
void ieHoverRunProc();

// Registers "aXTrack", "aXTrackStr" (first) and the other ten built-ins.
void ieXTrackInit();
void ieRunInit();
// Stops the assistant, empties the stack, releases the kept procedure.
void ieHoverClose();
// Fills the hover members of trackSnapSeams, objSeams.aIEReset and the
// window procedure's erase.
void ieHoverConnect();
