/*
 * Keeps the start-up and close sequences of the user interface as two constant tables of named
 * steps and walks them front to back. uiInit and uiExit run the same arrays that uiInitSteps and
 * uiExitSteps expose, so a listing of the steps cannot differ from what is run. uiConnectFrame
 * stands apart: it points the window module's hooks at the program's window functions and runs no
 * step.
 */
#include "app/uistart.h"

#include "app/pmw.h"
#include "app/sysops.h"
#include "ui/boxctl.h"
#include "ui/btnctl.h"
#include "ui/chkctl.h"
#include "ui/cmboctl.h"
#include "ui/cursor.h"
#include "ui/dialog.h"
#include "ui/etxtctl.h"
#include "ui/event.h"
#include "ui/fileops.h"
#include "ui/help.h"
#include "ui/lboxctl.h"
#include "ui/menu.h"
#include "ui/picctl.h"
#include "ui/print.h"
#include "ui/scrllbox.h"
#include "ui/sldctl.h"
#include "ui/splash.h"
#include "ui/stxtctl.h"
#include "ui/thrmctl.h"
#include "ui/uifont.h"
#include "ui/wind.h"

namespace {

// The order of the inits is the order of the built-ins in the compiled image.
constexpr DraftStep kInit[] = {
    {"uiBrushInit", uiBrushInit},
    {"splashInit", splashInit},
    {"eventInit", eventInit},
    {"copyFileInit", copyFileInit},
    {"helpInit", helpInit},
    {"scrollBoxInit", scrollBoxInit},
    {"comboInit", comboInit},
    {"cursorInit", cursorInit},
    {"uiSysInit", uiSysInit},
    {"windInit", windInit},
    {"menuInit", menuInit},
    {"dlgInit", dlgInit},
    {"buttonInit", buttonInit},
    {"statTextInit", statTextInit},
    {"checkBoxInit", checkBoxInit},
    {"editTextInit", etxtInit},
    {"listBoxInit", lboxInit},
    {"resizeInit", resizeInit},
    {"goAwayInit", goAwayInit},
    {"sliderInit", sliderInit},
    {"activateInit", activateInit},
    {"thermoInit", thermoInit},
    {"picInit", picInit},
    {"printInit", printInit},
    {"uiBuiltinsInit", uiBuiltinsInit},
};

// This is not kInit reversed: many inits have no exit here, and uiFontExit has no init in the
// table above. The null entry only holds its place in the order.
constexpr DraftStep kExit[] = {
    {"printExit", printExit},       {"picExit", picExit},   {"exitHook", nullptr},  {"editTextExit", etxtExit},
    {"statTextExit", statTextExit}, {"menuExit", menuExit}, {"windExit", windExit}, {"comboExit", comboExit},
    {"uiFontExit", uiFontExit},
};

// Null functions are skipped, so a step can be listed before it has code.
void run(std::span<const DraftStep> steps) {
  for (const DraftStep& s : steps)
    if (s.fn) s.fn();
}

}  // namespace

std::span<const DraftStep> uiInitSteps() { return kInit; }
std::span<const DraftStep> uiExitSteps() { return kExit; }

// Neither uiInit nor uiExit calls this, so the caller must do so before windows are made through
// these hooks.
void uiConnectFrame() {
  windFrameSeams.create = winCreate;
  windFrameSeams.createChild = winCreateChild;
  windFrameSeams.destroy = winDestroy;
  windFrameSeams.registerClass = winRegisterClass;
  windFrameSeams.mainWnd = appMainWnd;
  windFrameSeams.mdiClient = appMdiClient;
  windFrameSeams.instance = appGetInstance;
  windFrameSeams.resInstance = appResInstance;
}

void uiInit() { run(kInit); }
void uiExit() { run(kExit); }
