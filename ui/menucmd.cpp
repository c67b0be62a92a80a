// Scripts run by a command may build, change or free menus: nothing of the
// menu or item found is used once the script has started.
#include "ui/menucmd.h"

#include <cstring>

#include "base/log.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "ui/cmdkey.h"
#include "ui/help.h"
#include "ui/menu.h"
#include "ui/wind.h"

namespace {

constexpr int32_t kUiEventCommand = 4;
constexpr int32_t kUiEventKey = 6;
constexpr uint16_t kTextHelpId = 0xFFFF;  // a command found by its text

struct Found {
  UiMenu* menu = nullptr;
  int32_t index = 0;  // 0: the menu itself
  uint16_t helpId = 0;
};

// What this code remembers between messages: the last highlighted item, counted from 0, and the
// low 16 bits of the menu word last passed to the update hook.
struct CmdState {
  int32_t lastHighlight = 0;
  uint16_t lastState = 0;
};
CmdState cs;

// Empty and null both count as not set here; runProc tests an item's procedure for empty alone, so
// a null one still goes to its runner.
bool isSet(const FeObj& v) { return !feIs(&v, FeType::Empty) && !feIs(&v, FeType::Null); }

const char* textOf(const Found& f) { return f.index ? f.menu->desc[f.index].text : f.menu->name; }

// A menu by its id, else an item by its command id (source 0); an item by
// its help id for any other source.
bool findCommand(int32_t key, int32_t source, Found* f) {
  // Menu ids end in 255 and item indexes stop at 254, so the two cannot clash: with allocated id 2
  // the menu is 767 and its item 3 is 515.
  for (UiMenu* m = menuList(); m; m = m->next) {
    if (source == kMenuSourceMenu && m->menuId == key) {
      *f = Found{m, 0, m->helpId};
      return true;
    }
    for (int32_t i = 1; i < m->cnt; ++i) {
      const ActDesc& it = m->desc[i];
      // A help id of 0 on the item falls back to the menu's own in the result, but the search by
      // help id compares only the item's.
      if (source == kMenuSourceMenu ? it.id == key : it.helpId == key) {
        *f = Found{m, i, it.helpId ? it.helpId : m->helpId};
        return true;
      }
    }
  }
  return false;
}

// Source 3: the first menu with that help id, its item by text. Slot 0 is
// never an item, so the search starts at 1.
enum class TextMatch { NoMenu, NoItem, Found };
TextMatch findByText(int32_t key, const char* text, Found* f) {
  for (UiMenu* m = menuList(); m; m = m->next) {
    if (m->helpId != key) continue;
    const auto length = static_cast<int32_t>(std::strlen(text));
    for (int32_t i = 1; i < m->cnt; ++i)
      if (m->desc[i].text && menuTextCmp(m->desc[i].text, text, length) == 0) {
        *f = Found{m, i, kTextHelpId};
        return TextMatch::Found;
      }
    // The first menu with the help id decides; later menus sharing it are not searched. Only
    // NoMenu lets menuExecCmd go on to findCommand.
    return TextMatch::NoItem;
  }
  return TextMatch::NoMenu;
}

// Pushes the value (a copy) and runs the runner on it.
int32_t runWith(const FeObj& value, const char* runner) {
  FeObj copy;
  feDup(&value, &copy);
  if (int rc = fePushFree(&feOperandStack, &copy)) {
    // The copy is freed here only when the push failed.
    feFree(&copy);
    return rc;
  }
  return feExecuteX(runner);
}

// The menu's procedure (run by "exec") stands for all its items; an item's
// own runs through "aMenuExec".
int32_t runProc(const Found& f, FeObj UiMenu::*menuProc, FeObj ActDesc::*itemProc) {
  if (isSet(f.menu->*menuProc)) {
    // Self is set before the script starts, so the script can ask which item it runs for; the
    // index may be 0 when the menu itself was chosen.
    menuSetSelf(f.menu, f.index);
    return runWith(f.menu->*menuProc, "exec");
  }
  if (f.index == 0 || feIs(&(f.menu->desc[f.index].*itemProc), FeType::Empty)) return kMenuCmdNoProc;
  menuSetSelf(f.menu, f.index);
  return runWith(f.menu->desc[f.index].*itemProc, "aMenuExec");
}

bool greyed(const Found& f) {
  return f.index ? (f.menu->desc[f.index].state & MF_GRAYED) != 0 : (f.menu->state & 1) != 0;
}

// The range also takes in key-up, WM_CHAR and WM_DEADCHAR, but not WM_SYSCHAR, which lies just
// above it.
bool isKeyMessage(UINT message) { return message >= WM_KEYDOWN && message <= WM_SYSKEYUP; }

void updateHook(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: break;
    default: return;
  }
  const uint16_t word = menuStateGet();
  if (word == cs.lastState) return;
  // Stored before the hook runs, so messages filtered while the script is running do not start it
  // again for the same word.
  cs.lastState = word;
  // The mark lets cleartomark drop whatever the hook leaves on the stack.
  feExecf("mark %d aMenuUpdateHook cleartomark", word);
}

}  // namespace

namespace {
uint32_t menuWord;
}  // namespace

uint16_t menuStateGet() { return static_cast<uint16_t>(menuWord); }
uint32_t vwMenuState() { return menuWord; }
void vwMenuStateSet(uint32_t word) { menuWord = word; }

// The order matters: the event hook may take the command, then help mode, then the grey test, and
// only then the procedure runs. Source text with a null text is looked up by help id.
int32_t menuExecCmd(int32_t key, int32_t source, const char* text) {
  Found f;
  bool found = false;
  if (source == kMenuSourceText && text) {
    switch (findByText(key, text, &f)) {
      case TextMatch::NoItem: return kMenuCmdNoMatch;
      case TextMatch::Found: found = true; break;
      case TextMatch::NoMenu: break;
    }
  }
  if (!found && !findCommand(key, source, &f)) return kMenuCmdUnknown;
  if (uiEventHook(kUiEventCommand, f.helpId, 0, const_cast<char*>(textOf(f)))) return kMenuCmdDone;
  // Tested before the grey state, so help can be had on greyed commands too.
  if (uiHelpMode(0)) {
    menuSetSelf(f.menu, f.index);
    if (feLongPush(f.helpId) == 0) feExecuteX("aMenuExecHelp");
    return kMenuCmdDone;
  }
  if (greyed(f)) {
    MessageBeep(MB_OK);
    return kMenuCmdGreyed;
  }
  menuSetCmdSource(source);
  return runProc(f, &UiMenu::proc, &ActDesc::proc);
}

int32_t menuSelectItem(int32_t id) {
  Found f;
  if (!findCommand(id, kMenuSourceMenu, &f)) return kMenuCmdUnknown;
  // Item 3 is kept as 2; the menu itself gives -1.
  cs.lastHighlight = f.index - 1;
  if (uiEventHook(kUiEventCommand, f.helpId, 0, const_cast<char*>(textOf(f)))) return kMenuCmdDone;
  return runProc(f, &UiMenu::itemsel, &ActDesc::itemsel);
}

int32_t menuGetSelIndex() { return cs.lastHighlight; }

int32_t menuExecHelp(int32_t idOrHandle, bool popup) {
  Found f;
  bool found = false;
  if (popup) {
    for (UiMenu* m = menuList(); m && !found; m = m->next)
      if (m->hMenu && static_cast<int32_t>(m->hMenu.v) == idOrHandle) {
        f = Found{m, 0, m->helpId};
        found = true;
      }
  } else {
    // A menu's own id is refused here; menus are reached through their handle instead.
    found = findCommand(idOrHandle, kMenuSourceMenu, &f) && f.index != 0;
  }
  if (!found) return 0;
  // Found but without help: 1 is still returned, and no script runs.
  if (f.helpId == 0) return 1;
  menuSetSelf(f.menu, f.index);
  if (feLongPush(f.helpId) == 0) feExecuteX("aMenuExecHelp");
  return 1;
}

// Gives 1 only when the key was turned into a posted command; 0 in all other cases, whatever the
// event hook returned.
int32_t menuFilterMsg(MSG* msg) {
  updateHook(msg->message);
  const UINT message = msg->message;
  if (!isKeyMessage(message)) return 0;
  if (!msg->hwnd && message != WM_CHAR && message != WM_DEADCHAR) msg->hwnd = GetFocus();
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    const auto vk = static_cast<uint16_t>(msg->wParam & 0xFF);
    // A modifier pressed alone is neither a command nor reported to the event hook.
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return 0;
    uint16_t code = vk;
    if (message == WM_SYSKEYDOWN) code |= kCmdKeyAlt;
    if (GetKeyState(VK_CONTROL) < 0) code |= kCmdKeyCtrl;
    if (GetKeyState(VK_SHIFT) < 0) code |= kCmdKeyShift;
    uint16_t command;
    if (cmdKeyCommand(code, &command)) {
      // Posted, not run here: the command id travels in the low word and the key source in the
      // high word.
      PostMessageA(windFrameSeams.mainWnd(), WM_COMMAND, MAKEWPARAM(command, kMenuSourceKey), 0);
      return 1;
    }
  }
  if (message != WM_DEADCHAR)
    uiEventHook(kUiEventKey, static_cast<intptr_t>(message), static_cast<intptr_t>(msg->wParam),
                reinterpret_cast<void*>(msg->lParam));
  return 0;
}

int menuOpDoExec(void* rec, int32_t index) {
  if (!rec || menuCheck(rec)) return FE_UNDEFINED;
  auto* m = static_cast<UiMenu*>(rec);
  if (index < 1 || index >= m->cnt) return FE_UNDEFINED;
  // Goes through the command id, so hook, help mode and grey test apply as for a picked item.
  return menuExecCmd(m->desc[index].id, kMenuSourceMenu, nullptr);
}

int menuOpCmdKey(int32_t* out) {
  *out = menuCmdSource() != kMenuSourceMenu;
  return 0;
}

// Leaves the menu word alone, so a word whose low 16 bits are not 0 runs the update hook again at
// the next message that checks it.
void menuCmdReset() { cs = CmdState{}; }
