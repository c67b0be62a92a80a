/*
 * Draws a progress bar into the dialog's own window instead of a child window. The record holds
 * box, colour and value; a new value draws at once, and after the dialog's WM_PAINT the bar is
 * drawn again if it was drawn before. All drawing goes through inDialogWindow, which switches the
 * output window and restores it. thermoInit fills ts, which create and method rely on.
 */
#include "ui/thrmctl.h"

#include <algorithm>
#include <limits>

#include "fe/class.h"
#include "ui/ctlitem.h"
#include "gx/gx.h"

namespace {

enum ThermoKey : int32_t { kKeyBbox = 1, kKeyColor = 2, kKeyValue = 3, kKeyDbox = 4 };
constexpr AChklDef kKeys[] = {{kKeyBbox, "bbox", "4i"},  {kKeyColor, "color", "I"}, {kKeyValue, "value", "I"},
                              {kKeyDbox, "dbox", "4i"}, {0, nullptr, nullptr}};
constexpr int32_t kGrayPattern = 2;

struct ThermoCtl {
  CtlHead h;
  int32_t box[4];
  uint16_t color;
  int32_t value;
  bool shown;  // drawn since it was made: the window's paint draws it again
};

struct ThermoState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
};
ThermoState ts;

GxRect gxBox(const int32_t* box) { return GxRect{box[0], box[1], box[2], box[3]}; }

// Draws into the dialog's window, giving the output back after. The window
// may be gone by the time the dialog's controls are destroyed.
template <class F>
void inDialogWindow(const ThermoCtl* c, F draw) {
  // With no live window the drawing is skipped, while the record can still be changed and freed.
  if (!c->h.dlg->hwnd || !IsWindow(c->h.dlg->hwnd)) return;
  HWND previous;
  gxGetWindow(&previous);
  gxSetWindow(c->h.dlg->hwnd);
  draw();
  gxSetWindow(previous);
}

void eraseBox(const ThermoCtl* c) {
  inDialogWindow(c, [c] {
    const GxRect r = gxBox(c->box);
    gxRect(kGxRectEraseInvalidate, &r);
  });
}

void draw(ThermoCtl* c) {
  // Set even if the window is missing, so a later WM_PAINT will try to draw again.
  c->shown = true;
  inDialogWindow(c, [c] {
    const GxRect frame = gxBox(c->box);
    gxRect(kGxRectFrame, &frame);
    GxRect fill;
    thermoFill(c->box, c->value, &fill);
    gxSetColorIndex(c->color);
    gxFillRect(&fill, kGrayPattern);
    // Puts colour index 0 back, since the colour belongs to the shared drawing state and would
    // carry over to later output.
    gxSetColorIndex(0);
  });
}

int applyKey(void* ctl, const CtlKey& k) {
  const int32_t id = k.id;
  const AChklValue& rec = k.rec;
  [[maybe_unused]] const bool update = k.update;
  auto* c = static_cast<ThermoCtl*>(ctl);
  switch (id) {
    case kKeyColor: c->color = static_cast<uint16_t>(rec.number); break;
    case kKeyValue:
      c->value = rec.number;
      // While create applies the item's keys the final box is not yet settled, so the value is
      // drawn here only on updates.
      if (update) draw(c);
      break;
    case kKeyBbox:
    case kKeyDbox:
      // The erase uses the old box, so it has to come before ctlKeyBox overwrites it.
      if (update) eraseBox(c);
      ctlKeyBox(rec, id == kKeyDbox, c->h.dlg, c->box);
      break;
  }
  return 0;
}

int32_t create(const CtlCreateArgs* args) {
  ThermoCtl* c = ctlNewRecord<ThermoCtl>(args, 1);
  ctlApplyItem(args->item, ts.keys, applyKey, c);
  // "dbox" wins whichever of the two the item lists first.
  ctlItemBox(ts.keys, args->item, kKeyDbox, kKeyBbox, args->dlg, c->box);
  eraseBox(c);
  return 0;
}

int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<ThermoCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy:
      // Erasing reads the box from the record and so must precede the free.
      eraseBox(c);
      uFree(&c);
      return 0;
    // The paint has erased the box: the bar comes back over it.
    case kObjmCtlMessage:
      // A control not drawn so far stays undrawn on a paint. The redraw is sent as a message to
      // the class and comes back through the refresh case below.
      if (static_cast<UINT>(a) == WM_PAINT && c->shown) objMeth(ts.cls, kObjmCtlRefresh, c, 0, 0, 0);
      return 0;
    case kObjmCtlRefresh: draw(c); return 0;
    case kObjmCtlLayout:
      // Shifts only the stored box; nothing is drawn here.
      if (a == kCtlMove) uiOffsetRect(c->box, static_cast<int32_t>(b), static_cast<int32_t>(cc));
      return 0;
    case objmFeAPut:
      return ctlPathPut(reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), ts.keys, applyKey, c);
    default: return objMeth(objClassParent(ts.cls), msg, rec, a, b, cc);
  }
}

}  // namespace

void thermoFill(const int32_t* box, int32_t value, GxRect* fill) {
  *fill = GxRect{box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1};
  // The inside lies one unit within each edge. Box 10, 10, 112, 30 has its inside from 11 to 111,
  // so value 50 gives 11 + 100 * 50 / 100 = 61 and value 150 gives 161. Value 0 leaves an empty
  // fill. The product is taken in 64 bits, and the clamp brings a huge result back into 32.
  const int64_t right = fill->left + int64_t{fill->right - fill->left} * value / 100;
  fill->right = static_cast<int32_t>(
      std::clamp<int64_t>(right, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void thermoInit() {
  ts.cls = objClassDefD("thrmctl", 0, method);
  // Drops the list of an earlier call before building a new one, so init can be repeated.
  uiAChklFree(&ts.keys);
  uiDefAChkl(&ts.keys, kKeys);
  ctlTypeDef("therm", ts.cls, kCtlCommand | kCtlOwnerDraw | kCtlPaint);
}
