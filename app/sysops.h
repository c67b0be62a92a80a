// The system built-ins of the user interface scripts: program and user
// folders, the INI store, the busy cursor, the interrupt flag, box
// arithmetic, screen metrics and the documents' area on the screen, delays
// and beeps, clipboard text, plug-ins, and the services still to come.
#pragma once

// Fixes the epoch of program times for the run and registers the built-ins
// that choose by system and edition, and the restart question.
void uiSysInit();
// Registers the system built-ins in their fixed order.
void uiBuiltinsInit();

// One system beep.
void aBeep();

// The built-ins of services not built yet answer this (unimplemented).
int uiNotBuilt();
