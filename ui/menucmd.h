// The command path: every menu choice, accelerator, command key and the
// frame's close end in menuExecCmd, which finds the menu item the command
// names and runs its procedure through the script. Also the highlight and
// context-help hooks of menu items and the message loop's filter, which
// turns command keys into commands and tells the script when the menu state
// changed.
#pragma once

#include <cstdint>

#include "platform/win/user.h"

// Results of menuExecCmd besides the script's own.
constexpr int32_t kMenuCmdDone = 0;
constexpr int32_t kMenuCmdNoProc = -1;
constexpr int32_t kMenuCmdUnknown = -2;
constexpr int32_t kMenuCmdGreyed = -3;
constexpr int32_t kMenuCmdNoMatch = -4;

// Command sources: 0 a menu id or item id; any other names an item help id
// (1 command keys and accelerators); 3 with a text names a menu by help id
// and its item by text.
constexpr int32_t kMenuSourceMenu = 0;
constexpr int32_t kMenuSourceKey = 1;
constexpr int32_t kMenuSourceText = 3;

// Runs the command; 0 when it ran or was cancelled, a negative kMenuCmd
// code, or the script's error.
extern "C" int32_t menuExecCmd(int32_t key, int32_t source, const char* text);
// The highlight hook of WM_MENUSELECT: runs the highlighted entry's
// "itemsel" (or its menu's). 0, -1 when the item has none, -2 when no menu
// knows the id.
int32_t menuSelectItem(int32_t id);
// The position (index - 1) of the item highlighted last.
int32_t menuGetSelIndex();
// Context help for the highlighted entry: a menu by its Windows handle
// (popup) or an item by command id. 0 when none is found, else 1.
int32_t menuExecHelp(int32_t idOrHandle, bool popup);
// The message loop's filter: 1 when the message became a command and must
// be neither translated nor dispatched.
int32_t menuFilterMsg(MSG* msg);
// The menu-state word handed to "aMenuUpdateHook".
uint16_t menuStateGet();
// The menu-state word the document state updates (bit 0x1 a document is
// open, 0x100 the current sheet shows several views).
uint32_t vwMenuState();
void vwMenuStateSet(uint32_t word);

// Built-ins.
int menuOpDoExec(void* rec, int32_t index);
int menuOpCmdKey(int32_t* out);

// Forgets the highlight and the last menu-state word (menuExit).
void menuCmdReset();
