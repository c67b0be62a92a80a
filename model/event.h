// Internal events: modules subscribe with a mask, a value and a function,
// and every code broadcast reaches each subscriber whose masked bits equal
// its value.
#pragma once

#include <cstdint>

using EventFn = void (*)(int32_t code, void* arg);

// Upper 16 bits: the kind of object; lower 16 bits: the verb.
enum EventCode : int32_t {
  kEvDocCreated = 0x01010001,
  kEvDocRemoved = 0x01010002,
  kEvDocDeactivate = 0x01010003,
  kEvDocActivate = 0x01010004,
  kEvDocDisplayChanged = 0x01010005,
  kEvDocPrefsRead = 0x01010008,
  kEvDocAllGone = 0x01010009,
  kEvDocCurAboutToChange = 0x0101000A,
  kEvDocCurSet = 0x0101000B,
  kEvSheetCreated = 0x01020001,
  kEvSheetDeleted = 0x01020002,
  kEvSheetDeactivate = 0x01020003,
  kEvSheetActivate = 0x01020004,
  kEvSheetDrawn = 0x01020006,
  kEvModelDeactivate = 0x01030003,
  kEvModelActivate = 0x01030004,
  kEvViewCreated = 0x01040001,
  kEvViewDeleted = 0x01040002,
  kEvViewDeactivate = 0x01040003,
  kEvViewActivate = 0x01040004,
  kEvViewDrawn = 0x01040006,
  kEvViewChanged = 0x01040007,
  kEvWPlaneCreated = 0x01050001,
  kEvWPlaneDeleted = 0x01050002,
  kEvWPlaneDeactivate = 0x01050003,
  kEvWPlaneActivate = 0x01050004,
  kEvWPlaneChanged = 0x01050005,
  kEvViewDirCreated = 0x01060001,
  kEvViewDirDeleted = 0x01060002,
  kEvViewDirChanged = 0x01060007,
  kEvSelectionChanged = 0x01070007,
  kEvLayerDefined = 0x00020001,
  kEvLayerDeleted = 0x00020002,
  kEvLayersInForce = 0x00020004,
  kEvLayerChanged = 0x00020007,
  kEvVarRecMade = 0x00010001,
  kEvVarRecReleased = 0x00010002,
  kEvVarRecCurrent = 0x00010004,
  kEvCommandEnded = 0x00000101,
};

// The kinds scripts subscribe to, matched under kEvKindMask.
enum EventKind : uint32_t {
  kEvKindDocument = 0x01010000,
  kEvKindSheet = 0x01020000,
  kEvKindModel = 0x01030000,
  kEvKindView = 0x01040000,
  kEvKindWorkPlane = 0x01050000,
  kEvKindViewDir = 0x01060000,
  kEvKindSelection = 0x01070000,
  kEvKindLayer = 0x00020000,
  kEvKindColorTable = 0x03000000,
};
inline constexpr uint32_t kEvKindMask = 0xFFFF0000u;
inline constexpr uint32_t kEvVerbMask = 0x0000FFFFu;

inline constexpr int32_t kEventMaxSubscribers = 12;

// Appends a subscriber; a thirteenth is refused with a panic report.
void eventInstall(uint32_t mask, uint32_t value, EventFn fn);
// Calls every subscriber registered before the broadcast began whose
// mask AND code equals its value, in the order they subscribed.
void eventBroadcast(int32_t code, void* arg);
int32_t eventSubscriberCount();
// Forgets every subscriber (tests; shutdown).
void eventClose();
