// The record of the last message, from which the event built-ins tell where
// and when the last event happened and with which modifier keys, and the
// built-ins that look at the mouse and keyboard directly.
#pragma once

#include <cstdint>

#include "platform/win/user.h"

// Called with every message a message loop (lParam 0) or the window
// procedure (the real lParam) takes; returns the message.
UINT uiRecordEvent(UINT message, LPARAM lParam);
// Takes the first pending keyboard message and one pending mouse move; the
// key code of a key-down, else 0.
int32_t uiGetKey();
// The key code of the first pending key-down, leaving it queued; Shift and
// Ctrl key-downs in front of it are taken. 0 when the first keyboard message
// is something else or none is pending. One pending mouse move is taken.
int32_t uiPeekKey();

// 8 Ctrl, 2 Shift, 1 both, 0 neither: at the last message, and now.
int32_t uiEventModifiers();
int32_t uiCurModifiers();

// The key word of a key message: the character or virtual key in the low
// byte, 0x8000 from a key-down, the modifier word's two low bits in 0x100
// and 0x200, 0x800 while Alt is held (bit 29 of the key data).
uint16_t uiKeyWord(WPARAM wParam, LPARAM lParam, bool keyDown, int32_t modifiers);

// What the events need of the snap assistant and views, built above.
struct EventSeams {
  // The last snapped point in pixels of the current view and the snap
  // radius in pixels; false when there is none. Least: none.
  bool (*snapPixel)(POINT* pixel, int32_t* radius);
};
extern EventSeams eventSeams;
void eventSeamsReset();

// The event built-ins.
void eventInit();
