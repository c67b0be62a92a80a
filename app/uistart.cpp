#include "app/uistart.h"

#include "app/pmw.h"
#include "app/sysops.h"
#include "ui/cursor.h"
#include "ui/dialog.h"
#include "ui/etxtctl.h"
#include "ui/event.h"
#include "ui/fileops.h"
#include "ui/help.h"
#include "ui/lboxctl.h"
#include "ui/splash.h"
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
    {"scrollBoxInit", nullptr},
    {"comboInit", nullptr},
    {"cursorInit", cursorInit},
    {"uiSysInit", uiSysInit},
    {"windInit", windInit},
    {"menuInit", nullptr},
    {"dlgInit", dlgInit},
    {"buttonInit", nullptr},
    {"statTextInit", nullptr},
    {"checkBoxInit", nullptr},
    {"editTextInit", etxtInit},
    {"listBoxInit", lboxInit},
    {"resizeInit", nullptr},
    {"goAwayInit", nullptr},
    {"sliderInit", nullptr},
    {"activateInit", nullptr},
    {"thermoInit", nullptr},
    {"picInit", nullptr},
    {"printInit", nullptr},
    {"uiBuiltinsInit", uiBuiltinsInit},
};

constexpr DraftStep kExit[] = {
    {"printExit", nullptr},    {"picExit", nullptr},  {"exitHook", nullptr},  {"editTextExit", etxtExit},
    {"statTextExit", nullptr}, {"menuExit", nullptr}, {"windExit", windExit}, {"comboExit", nullptr},
    {"uiFontExit", uiFontExit},
};

void run(std::span<const DraftStep> steps) {
  for (const DraftStep& s : steps)
    if (s.fn) s.fn();
}

}  // namespace

std::span<const DraftStep> uiInitSteps() { return kInit; }
std::span<const DraftStep> uiExitSteps() { return kExit; }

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
