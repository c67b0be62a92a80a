/*
 * Runs a dialog control on top of a platform scroll bar. Messages arrive in method, which passes
 * them on: create builds the bar and applies the item's keys, applyKey takes later changes,
 * scrolled turns the bar's notifications into the dialog's "action", and layout stores the results
 * back. The record keeps value, enabling and box itself, so the bar can be destroyed and made
 * again from it. sliderInit has to run first, since it fills the class and key list in ss.
 */
#include "ui/sldctl.h"

#include <algorithm>

#include "fe/class.h"
#include "platform/win/controls.h"
#include "ui/ctlitem.h"
#include "ui/uiutil.h"

namespace {

enum SliderKey : int32_t { kKeyBbox = 1, kKeyEnable = 2, kKeyValue = 3, kKeyDbox = 4 };
constexpr AChklDef kKeys[] = {{kKeyBbox, "bbox", "4i"},  {kKeyEnable, "enable", "B"}, {kKeyValue, "value", "I"},
                              {kKeyDbox, "dbox", "4i"}, {0, nullptr, nullptr}};
constexpr uint16_t kEnabled = 0x0001;
constexpr int32_t kMax = 1000;

// The script's part numbers of the scroll requests.
enum SliderPart : int32_t { kPartLineUp = 0, kPartPageUp = 1, kPartThumb = 2, kPartPageDown = 3, kPartLineDown = 4 };

struct SliderCtl {
  CtlHead h;
  int32_t part;
  // Stays within 0 to kMax: create starts it at 500, applyKey clamps, and scrolled reads it from a
  // bar with that range.
  int32_t value;
  int32_t box[4];
  int32_t vertical;
  HWND bar;
  uint16_t id;
};

struct SliderState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
};
SliderState ss;

// Builds the bar wholly from the record, with a fresh id each time, so a remade bar keeps its
// value and enabled state. On failure bar stays null and the record goes on without a window.
void makeBar(SliderCtl* c) {
  c->id = static_cast<uint16_t>(dlgNewCtlId());
  c->bar = windCreateControl(c->h.dlg->wind, "scrollbar", c->vertical ? SBS_VERT : SBS_HORZ, "", c->box, c->id);
  if (!c->bar) return;
  SetScrollRange(c->bar, SB_CTL, 0, kMax, FALSE);
  SetScrollPos(c->bar, SB_CTL, c->value, TRUE);
  EnableWindow(c->bar, (c->h.flags & kEnabled) != 0);
}

void destroyBar(SliderCtl* c) {
  // The bar is a child window and may already have gone with its parent, hence the IsWindow test.
  if (c->bar && IsWindow(c->bar)) DestroyWindow(c->bar);
  c->bar = HWND{};
}

void newBox(SliderCtl* c, const int32_t* box) {
  uiRectCopy(box, c->box);
  // A box 200 wide and 16 high is horizontal, 16 by 200 is vertical, and a square counts as
  // horizontal. The direction is a window style chosen at creation, so a change of direction needs
  // a new bar.
  const int32_t vertical = box[2] - box[0] < box[3] - box[1];
  if (vertical != c->vertical || !c->bar) {
    destroyBar(c);
    c->vertical = vertical;
    makeBar(c);
  }
  if (!c->bar) return;
  uiMoveWindow(c->bar, c->box);
  ShowWindow(c->bar, SW_SHOWNA);
}

int applyKey(void* ctl, const CtlKey& k) {
  const int32_t id = k.id;
  const AChklValue& rec = k.rec;
  [[maybe_unused]] const bool update = k.update;
  auto* c = static_cast<SliderCtl*>(ctl);
  switch (id) {
    case kKeyEnable:
      c->h.flags = rec.number ? (c->h.flags | kEnabled) : (c->h.flags & ~kEnabled);
      if (c->bar) EnableWindow(c->bar, rec.number != 0);
      break;
    case kKeyValue:
      // A script's 1500 becomes 1000 and -5 becomes 0.
      c->value = std::clamp(rec.number, 0, kMax);
      if (c->bar) SetScrollPos(c->bar, SB_CTL, c->value, TRUE);
      break;
    case kKeyBbox:
    case kKeyDbox:
      // create reads the box through ctlItemBox before the bar exists; here it is taken only for
      // an update.
      if (update) {
        int32_t box[4];
        ctlKeyBox(rec, id == kKeyDbox, c->h.dlg, box);
        newBox(c, box);
      }
      break;
  }
  return 0;
}

int32_t create(const CtlCreateArgs* args) {
  SliderCtl* c = ctlNewRecord<SliderCtl>(args, kEnabled);
  c->value = kMax / 2;
  ctlItemBox(ss.keys, args->item, kKeyDbox, kKeyBbox, args->dlg, c->box);
  c->vertical = c->box[2] - c->box[0] < c->box[3] - c->box[1];
  makeBar(c);
  ctlApplyItem(args->item, ss.keys, applyKey, c);
  if (c->bar) ShowWindow(c->bar, SW_SHOWNA);
  return 0;
}

int32_t scrolled(SliderCtl* c, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The notification's lParam carries the scroll bar's handle, which tells this bar's messages
  // from another's.
  if ((msg != WM_HSCROLL && msg != WM_VSCROLL) || !c->bar || static_cast<uint32_t>(lParam) != c->bar.v) return 0;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: c->part = kPartLineUp; break;
    case SB_LINEDOWN: c->part = kPartLineDown; break;
    case SB_PAGEUP: c->part = kPartPageUp; break;
    case SB_PAGEDOWN: c->part = kPartPageDown; break;
    case SB_THUMBTRACK:
      c->part = kPartThumb;
      // The system does not move the thumb by itself during tracking. The position comes in 16
      // bits, enough for the range up to 1000.
      SetScrollPos(c->bar, SB_CTL, HIWORD(wParam), TRUE);
      break;
    default: return 0;
  }
  // After a line or page request the bar has not moved, so this reads the old value again. Part
  // and value must both be set before the action runs.
  c->value = GetScrollPos(c->bar, SB_CTL);
  dlgExec(c->h.dlg, c->h.item, "action");
  return 1;
}

int32_t layout(SliderCtl* c, int32_t sub, int32_t dx, int32_t dy) {
  if (sub == kCtlStoreBack) {
    ctlStoreInt(&c->h, "value", c->value);
    ctlStoreInt(&c->h, "part", c->part);
  } else if (sub == kCtlMove) {
    uiOffsetRect(c->box, dx, dy);
    if (c->bar) uiMoveWindow(c->bar, c->box);
  }
  return 0;
}

int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<SliderCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy:
      destroyBar(c);
      uFree(&c);
      return 0;
    case kObjmCtlMessage:
      return scrolled(c, static_cast<UINT>(a), static_cast<WPARAM>(b), static_cast<LPARAM>(cc));
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(cc));
    case kObjmCtlPlace: return ctlPlace(c->bar, a, b);
    case objmFeAPut:
      return ctlPathPut(reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), ss.keys, applyKey, c);
    default: return objMeth(objClassParent(ss.cls), msg, rec, a, b, cc);
  }
}

}  // namespace

void sliderInit() {
  ss.cls = objClassDefD("sldctl", 0, method);
  uiAChklFree(&ss.keys);
  uiDefAChkl(&ss.keys, kKeys);
  ctlTypeDef("slider", ss.cls, kCtlScroll);
}
