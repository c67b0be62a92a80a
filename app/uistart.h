// Start-up and close of the Windows user interface: its module inits and
// exits in their fixed order.
#pragma once

#include <span>

#include "app/draft.h"

// A step whose module is not built yet keeps its place with no function.
std::span<const DraftStep> uiInitSteps();
std::span<const DraftStep> uiExitSteps();

// Window records are made through the frame's window functions.
void uiConnectFrame();

// Run once by the interpreter services' init and close.
void uiInit();
void uiExit();
