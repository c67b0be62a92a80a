/*
 * Runs a dialog item's "action" when the dialog's window is resized, asked to close or changes
 * activation. Each of three control classes has one method that answers creation, destruction and
 * window messages; the init functions define the class first and then tie its index to a control
 * type. Only the activate control keeps a state, bit 0 of its flags.
 */
#include "ui/boxctl.h"

#include "fe/class.h"
#include "platform/win/mdi.h"
#include "ui/ctlitem.h"
#include "ui/dialog.h"

namespace {

struct BoxCtl {
  CtlHead h;  // activate: flag bit 0 is the active state
};

struct BoxState {
  uint16_t resize = 0, goAway = 0, activate = 0;
};
BoxState bs;

int32_t create(const CtlCreateArgs* args, bool activate) {
  BoxCtl* c = ctlNewRecord<BoxCtl>(args, 0);
  // A window that is active already may send no message for it, so the starting state is read
  // here.
  if (activate && args->dlg->hwnd && GetActiveWindow() == args->dlg->hwnd) c->h.flags = 1;
  return 0;
}

// The messages every box class answers alike; false for the others.
bool common(BoxCtl* c, int32_t msg, intptr_t a, int32_t* answer) {
  switch (msg) {
    case kObjmCtlCreate: *answer = create(reinterpret_cast<const CtlCreateArgs*>(a), false); return true;
    // The record is gone after this, so the callers return the answer without touching it.
    case kObjmCtlDestroy: uFree(&c); *answer = 0; return true;
    case objmFeAPut:
    case kObjmCtlPlace: *answer = 0; return true;
    default: return false;
  }
}

int32_t resizeMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* c = static_cast<BoxCtl*>(rec);
  int32_t answer = 0;
  if (common(c, msg, a, &answer)) return answer;
  // Minimizing leaves no size to lay out for, so no action runs then.
  if (msg == kObjmCtlMessage && a == WM_SIZE && b != SIZE_MINIMIZED) dlgExec(c->h.dlg, c->h.item, "action");
  return 0;
}

int32_t goAwayMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  auto* c = static_cast<BoxCtl*>(rec);
  int32_t answer = 0;
  if (common(c, msg, a, &answer)) return answer;
  if (msg != kObjmCtlMessage) return -1;
  if (a != WM_CLOSE) return 0;
  uiEventHook(kUiEventGoAway, reinterpret_cast<intptr_t>(c->h.dlg), c->h.item, nullptr);
  dlgExec(c->h.dlg, c->h.item, "action");
  return 1;  // the window stays open
}

int32_t activateMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<BoxCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a), true);
    case kObjmCtlDestroy: uFree(&c); return 0;
    case objmFeAPut:
    case kObjmCtlPlace: return 0;
    case kObjmCtlMessage: {
      // The low word of the first argument is 0 on deactivation. For the MDI message the flag is
      // set when the window being activated is this dialog's. The state is stored before the
      // action runs, so the action can rely on it.
      if (a == WM_ACTIVATE) c->h.flags = LOWORD(static_cast<uint64_t>(b)) != 0;
      else if (a == WM_MDIACTIVATE) c->h.flags = c->h.dlg->hwnd && static_cast<uint32_t>(cc) == c->h.dlg->hwnd.v;
      else return 0;
      dlgExec(c->h.dlg, c->h.item, "action");
      return 0;
    }
    case kObjmCtlLayout:
      if (a == kCtlStoreBack) ctlStoreInt(&c->h, "value", c->h.flags & 1, true);
      return 0;
    default: return objMeth(objClassParent(bs.activate), msg, rec, a, b, cc);
  }
}

}  // namespace

void resizeInit() {
  bs.resize = objClassDefD("rboxctl", 0, resizeMethod);
  ctlTypeDef("resize", bs.resize, kCtlSize);
}

void goAwayInit() {
  bs.goAway = objClassDefD("gboxctl", 0, goAwayMethod);
  ctlTypeDef("goaway", bs.goAway, kCtlClose);
}

void activateInit() {
  bs.activate = objClassDefD("actctl", 0, activateMethod);
  ctlTypeDef("activate", bs.activate, kCtlActivate);
}
