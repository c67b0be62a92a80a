// Menus built by the scripts from arrays: the menu bar with its pull-downs
// and sub menus, pop-up menus, and tool palettes (owner-drawn menus of
// pictures or colour swatches placed by boxes). A menu is a record of class
// "menu" with an item array; slot 0 is never an item.
#pragma once

#include <cstdint>
#include <span>

#include "fe/obj.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"

constexpr int32_t kMenuStd = 0;
constexpr int32_t kMenuPalette = 1;
constexpr uint8_t kMenuLeftOut = 0x02;  // "da": not on the menu bar
constexpr uint8_t kMenuSwatch = 0x01;   // picture flags: a colour swatch
constexpr int32_t kMenuMaxItems = 254;

struct UiMenu;

struct ActDesc {
  UiMenu* sub;      // holds one reference
  FeObj proc;       // empty: never set
  FeObj itemsel;
  uint32_t mask;
  uint16_t helpId;
  char* text;
  uint32_t textSize;
  uint16_t state;     // MF_GRAYED, MF_CHECKED
  uint16_t winFlags;  // MF_OWNERDRAW, MF_SEPARATOR, MF_POPUP, MF_MENUBREAK
  uint16_t id;        // command id: menu id's high byte, index in the low
  int32_t box[4];     // palette items: left, top, right, bottom (inclusive)
  HBITMAP bitmap;     // owned
  uint8_t picFlags;
  COLORREF swatch;    // palette-relative
};

struct UiMenu {
  uint16_t cls;
  uint8_t ref;  // 255 is permanent
  uint8_t flags;
  int32_t tip;
  int32_t cnt;  // slots in use, slot 0 included
  uint32_t descsiz;
  UiMenu* next;
  FeObj def;
  ActDesc* desc;
  uint16_t helpId;
  HMENU hMenu;
  FeObj proc;
  FeObj itemsel;
  uint32_t mask;
  char* name;
  uint32_t nameSize;
  uint16_t state;     // bit 0 greyed
  uint16_t barFlags;  // MF_POPUP
  uint16_t menuId;    // allocated id * 256 + 255
};

// Services built elsewhere; the least defaults stand in until they exist.
struct MenuSeams {
  // The splash's large-icons setting: the second of two colour pictures.
  bool (*largeIcons)();
};
extern MenuSeams menuSeams;
void menuSeamsReset();

UiMenu* menuList();
uint16_t menuClass();
// 0 when the record is a menu, else FE_TYPECHECK.
int menuCheck(const void* rec);

// The next free menu id (2 to 254); 0 when all are used (after the box).
uint16_t menuWalkForId();
// Builds a menu from an array of key/value pairs; a menu value is given back
// unchanged. The new menu has no reference of its own yet.
int menuBuild(const FeObj* arg, UiMenu** out);
// Makes (array) or deletes (null) item `key` of the menu.
int menuMakeItem(UiMenu* m, const FeObj* key, const FeObj* value);
// One reference less; at none the menu, its items and their sub menus go.
void menuRelease(UiMenu* m);
// 0 when the texts are equal, "&" and "~" left out and case ignored.
int menuTextCmp(const char* itemText, const char* text, int32_t length);

// A text slot that may get an "&" inserted.
struct MenuTextSlot {
  char** text;
  uint32_t* size;
};
void menuAssignMnemonics(std::span<const MenuTextSlot> entries);
// Palette items by left, then top; each distinct left starts a column.
void menuSortPalette(UiMenu* m);

// WM_MEASUREITEM and WM_DRAWITEM of menu items: 1 when it measured or drew
// one of ours, else 0.
int32_t menuOwnerDraw(UINT msg, WPARAM wParam, LPARAM lParam);

// The picture keys' conversions; the bitmap, or null and the error.
HBITMAP menuMonoPicture(const uint8_t* data, int32_t length, int32_t width, int32_t* error);
HBITMAP menuColorPicture(const uint8_t* data, int32_t length, int32_t width, bool second, int32_t* error);
// A 24-bit bottom-up DIB as a bitmap of the device (null: the screen).
HBITMAP uiDibToBitmap(HDC dc, const BITMAPINFOHEADER& header, const void* bits);

// The command being run: menu and item index.
void menuSelf(UiMenu** m, int32_t* index);
void menuSetSelf(UiMenu* m, int32_t index);
int32_t menuCmdSource();
void menuSetCmdSource(int32_t source);

// Built-ins.
int menuOpMask(int32_t state);
int menuOpGetMenuSet(FeObj* out);

void menuInit();
void menuExit();
