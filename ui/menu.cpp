// A menu lives while it holds references: the script values that hold it,
// the items that have it as sub menu and the pop-up last shown. Its Windows
// menu, when one has been built, belongs to the menu bar (or to the pop-up
// being tracked) and goes with it; a menu's hMenu is only a way to keep the
// shown entries in step with the record.
#include "ui/menu.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/argcode.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dictop.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "model/ctab.h"
#include "platform/win/gdi.h"
#include "platform/win/mdi.h"
#include "ui/cmdkey.h"
#include "ui/menucmd.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"
#include "ui/wind.h"
#include "gx/gx.h"

namespace {

// Menu ids fill the high byte of a 16-bit command id and item indexes the low byte. Id 5 gives the
// menu itself 0x05FF and its item 3 the id 0x0503.
constexpr uint16_t kFirstId = 2;
constexpr uint16_t kLastId = 254;
// Labels past the first 64 passed to menuAssignMnemonics are left as they are.
constexpr int32_t kMaxMnemonics = 64;
constexpr int32_t kMaxDepth = 32;  // sub menus nested deeper are not shown
// InsertMenuA by position takes -1 as "at the end", so new entries go after the existing ones.
constexpr UINT kAppend = 0xFFFFFFFFu;
constexpr COLORREF kGreyFrame = RGB(0xDC, 0xDC, 0xDC);

// Zero is kept free: convertKey returns it for a key it cannot use, and the table below ends with
// it.
enum MenuKey : int16_t {
  kKeyText = 1,
  kKeyName = 2,
  kKeyCheck = 3,
  kKeyCmd = 4,
  kKeyEnable = 5,
  kKeySub = 6,
  kKeyProc = 7,
  kKeyDefault = 8,
  kKeyMask = 9,
  kKeyType = 10,
  kKeyPic = 11,
  kKeyBbox = 12,
  kKeyDa = 13,
  kKeyOutline = 14,
  kKeyHelpId = 15,
  kKeyNItems = 16,
  kKeyRgb = 17,
  kKeyColorPic = 18,
  kKeyItemSel = 19,
};

// How the third column comes back in AChklValue, as the code below reads it: "3i" and "4i" are
// int32 arrays behind ptr, "O" is an FeObj behind ptr, text is ptr with its length in number, and
// "B" and "I" are in number alone.
constexpr AChklDef kKeys[] = {
    {kKeyText, "text", "C"},      {kKeyName, "name", "C"},         {kKeyRgb, "rgb-color", "3i"},
    {kKeyCheck, "check", "B"},    {kKeyCmd, "cmd", "S"},           {kKeyEnable, "enable", "B"},
    {kKeySub, "sub", "O"},        {kKeyProc, "proc", "O"},         {kKeyItemSel, "itemsel", "O"},
    {kKeyDefault, "default", "O"}, {kKeyMask, "mask", "I"},        {kKeyType, "type", "S"},
    {kKeyPic, "pic", "S"},        {kKeyBbox, "bbox", "4i"},        {kKeyColorPic, "colorpic", "S"},
    {kKeyDa, "da", "B"},          {kKeyOutline, "outline", "B"},   {kKeyHelpId, "helpid", "I"},
    {kKeyNItems, "nitems", "I"},  {0, nullptr, nullptr}};

constexpr UiNameValue kTypes[] = {{"std", kMenuStd}, {"palette", kMenuPalette}, {nullptr, 0}};

// The state shared by the whole module. The list is newest first and links menus without holding
// references to them; menuExit puts everything but the class back to these defaults.
struct MenuState {
  UiMenu* list = nullptr;
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  // The next id not yet handed out. Once it passes kLastId, menuWalkForId looks for ids that
  // released menus have given back.
  uint16_t idCounter = kFirstId;
  HMENU bar;
  // A plain pointer without a reference, which is why menuRelease clears it when that menu goes.
  UiMenu* self = nullptr;
  int32_t selfIndex = 0;
  int32_t cmdSource = 0;
  // This one holds a counted reference, dropped when the next pop-up is shown or in menuExit.
  UiMenu* lastPopup = nullptr;
  int32_t twoByteFlag = 0;
};
MenuState ms;

bool noLargeIcons() { return false; }
constexpr MenuSeams kMenuDefaults = {.largeIcons = noLargeIcons};

// ---- Small helpers -------------------------------------------------------------------------

void clearValue(FeObj* v) {
  if (!feIs(v, FeType::Empty)) feFree(v);
  *v = FeObj{};
}
// The slot is cleared before the copy is made, so value must not point at the slot itself. A null
// pointer just clears the slot.
void storeValue(FeObj* slot, const FeObj* value) {
  clearValue(slot);
  if (value) feDup(value, slot);
}
// A key that was never set reads as the script's null, so the internal Empty type does not reach
// scripts.
void getValue(const FeObj* slot, FeObj* out) {
  if (feIs(slot, FeType::Empty)) feMakeNull(out);
  else feDup(slot, out);
}

// The length decides how much is copied, not a terminator in the source. The extra byte holds the
// terminator, so length 0 gives an empty string without reading from.
void storeText(char** text, uint32_t* size, const char* from, int32_t length) {
  uAllocT(text, size, length + 1);
  if (length > 0) std::memcpy(*text, from, static_cast<size_t>(length));
  (*text)[length] = '\0';
}

// 255 is a fixed point of the count: it is not raised further, and menuRelease ignores a menu that
// has it, which is how a menu is marked while it is being freed.
void retain(UiMenu* m) {
  if (m && m->ref != 255) ++m->ref;
}

// Compares addresses without looking into m, so it can be asked about a menu that may already be
// freed. This relies on menuRelease taking a menu off the list before it frees the record.
bool inList(const UiMenu* m) {
  for (const UiMenu* r = ms.list; r; r = r->next)
    if (r == m) return true;
  return false;
}

// Walking the links rather than the records lets the head and the middle of the list be handled
// alike. A menu that is not listed changes nothing in the list.
void unlink(UiMenu* m) {
  for (UiMenu** p = &ms.list; *p; p = &(*p)->next)
    if (*p == m) {
      *p = m->next;
      break;
    }
  m->next = nullptr;
}

HWND frame() { return windFrameSeams.mainWnd(); }
void redrawBar() {
  if (HWND f = frame()) DrawMenuBar(f);
}

// An entry whose text starts with '-' but which opens a sub menu does not count as a separator, so
// it does not end a group in opCheckOne.
bool isSeparator(const ActDesc& it) { return !it.sub && (it.winFlags & MF_SEPARATOR); }

// For an owner-drawn entry this argument is the item data: Windows hands the address back in the
// measure and draw messages, where itemOfData looks it up.
LPCSTR content(const ActDesc& it) {
  return (it.winFlags & MF_OWNERDRAW) ? reinterpret_cast<LPCSTR>(&it) : it.text;
}

void deleteBitmap(ActDesc& it) {
  if (it.bitmap) DeleteObject(it.bitmap);
  it.bitmap = HBITMAP{};
}

// Gives up everything the item owns and leaves a blank slot. The sub menu pointer is cleared
// before the release because freeing that menu can lead back to this item, which must then not
// release it a second time.
void freeItem(ActDesc& it) {
  UiMenu* sub = it.sub;
  it.sub = nullptr;
  if (sub && inList(sub)) menuRelease(sub);
  deleteBitmap(it);
  clearValue(&it.proc);
  clearValue(&it.itemsel);
  uFree(&it.text);
  it = ActDesc{};
}

// Owner-drawn entries carry the address of their item: after items moved,
// the entries from `from` on are pointed at their slots again.
void repointOwnerDrawn(UiMenu* m, int32_t from) {
  if (!m->hMenu) return;
  // Slot 0 of desc is not an entry. Items start at 1, so item i sits at Windows position i - 1.
  for (int32_t i = std::max(from, 1); i < m->cnt; ++i) {
    const ActDesc& it = m->desc[i];
    // For an entry that opens a sub menu, ModifyMenuA would need the Windows menu handle where the
    // id is passed here.
    if (!(it.winFlags & MF_OWNERDRAW) || it.sub) continue;
    ModifyMenuA(m->hMenu, static_cast<UINT>(i - 1), it.winFlags | it.state | MF_BYPOSITION, it.id, content(it));
  }
}

// The array grows but does not shrink. Growing can move it, so owner-drawn entries are pointed at
// the new addresses, and callers must take references into desc after this call and not before.
void growItems(UiMenu* m, int32_t slots) {
  if (static_cast<uint32_t>(slots) <= m->descsiz) return;
  ActDesc* before = m->desc;
  uAllocT(&m->desc, &m->descsiz, slots);
  if (before != m->desc) repointOwnerDrawn(m, 1);
}

// ---- Ids ------------------------------------------------------------------------------------

uint16_t smallestFreeId(bool log) {
  // Counts the menus per id from the high byte of menuId. With 2, 3 and 5 in use the result is 4;
  // with none free it is 0.
  int32_t uses[kLastId + 1] = {};
  for (const UiMenu* r = ms.list; r; r = r->next) {
    int32_t id = r->menuId >> 8;
    if (id >= kFirstId && id <= kLastId) ++uses[id];
  }
  uint16_t found = 0;
  // The loop runs on after a free id is found, so that the log covers duplicates over the whole
  // range.
  for (int32_t id = kFirstId; id <= kLastId; ++id) {
    if (log && uses[id] > 1) print("ERROR: [menuWalkForId] ID:%d assigned multiple times:%d\n", id, uses[id]);
    if (!found && uses[id] == 0) found = static_cast<uint16_t>(id);
  }
  return found;
}

// ---- Pictures -------------------------------------------------------------------------------

int32_t boxWidth(const ActDesc& it) { return it.box[2] - it.box[0]; }

// The screen, or the current output window's device.
HDC outputDC(HWND* owner) {
  // The caller must hand the DC back with ReleaseDC and the window stored here. GetDC takes a null
  // window to mean the screen.
  gxGetWindow(owner);
  return GetDC(*owner);
}

// Gives a palette item its look, either a colour swatch or a bitmap; the one set last replaces the
// other. A new bitmap is built before the old one is deleted, so an error leaves the item as it
// was. Data too short for one row gives no bitmap and no error, and the item then shows just its
// background.
int setPicture(UiMenu* m, ActDesc& it, int16_t id, const AChklValue& rec) {
  if (m->tip != kMenuPalette) return FE_TYPECHECK;
  int32_t error = 0;
  HBITMAP made{};
  if (id == kKeyRgb) {
    const auto* c = static_cast<const int32_t*>(rec.ptr);
    deleteBitmap(it);
    // Colour parts come as 16-bit values and keep their high byte: 65535 becomes 255 and 32768
    // becomes 128. PALETTERGB asks for the nearest entry of the palette that drawColorItem
    // selects.
    it.swatch = PALETTERGB(static_cast<BYTE>((c[0] >> 8) & 0xFF), static_cast<BYTE>((c[1] >> 8) & 0xFF),
                           static_cast<BYTE>((c[2] >> 8) & 0xFF));
    it.picFlags |= kMenuSwatch;
    it.winFlags |= MF_OWNERDRAW;
    return 0;
  }
  const auto* data = static_cast<const uint8_t*>(rec.ptr);
  if (id == kKeyPic) made = menuMonoPicture(data, rec.number, boxWidth(it), &error);
  else made = menuColorPicture(data, rec.number, boxWidth(it), menuSeams.largeIcons(), &error);
  if (error) return error;
  deleteBitmap(it);
  it.bitmap = made;
  // Without this flag menuOwnerDraw sends the item to drawPicItem.
  it.picFlags &= static_cast<uint8_t>(~kMenuSwatch);
  it.winFlags |= MF_OWNERDRAW;
  return 0;
}

// The rows back in the form the keys take.
int readPicture(const ActDesc& it, bool color, FeObj* out) {
  const int32_t w = boxWidth(it);
  BITMAP bm{};
  // An item with no bitmap, such as a swatch, reads as an empty string.
  if (!it.bitmap || w <= 0 || !GetObjectA(it.bitmap, sizeof bm, &bm)) return feMakeString(out, "", 0);
  const int32_t rows = bm.bmHeight;
  std::string data;
  if (!color) {
    // GetBitmapBits returns rows padded to 16 bits, while the key's data is padded to bytes. A
    // width of 20 has 3 data bytes in a row of 4, so the fourth is dropped. The inversion undoes
    // the one in menuMonoPicture.
    const int32_t row = (w + 7) / 8, padded = bm.bmWidthBytes;
    std::vector<uint8_t> bits(static_cast<size_t>(padded) * static_cast<size_t>(rows));
    GetBitmapBits(it.bitmap, static_cast<LONG>(bits.size()), bits.data());
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < row; ++x) data.push_back(static_cast<char>(~bits[static_cast<size_t>(y * padded + x)]));
  } else {
    // DIB rows are padded to 4 bytes: a width of 5 has 15 data bytes in a stride of 16, and the
    // last byte is left out of the result.
    const int32_t row = 3 * w, stride = (row + 3) & ~3;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * static_cast<size_t>(rows));
    BITMAPINFO info{};
    // A positive height asks for the bottom row first, the same order that menuColorPicture takes.
    info.bmiHeader = BITMAPINFOHEADER{40, w, rows, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HWND owner;
    HDC dc = outputDC(&owner);
    GetDIBits(dc, it.bitmap, 0, static_cast<UINT>(rows), bits.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(owner, dc);
    for (int32_t y = 0; y < rows; ++y)
      data.append(reinterpret_cast<const char*>(bits.data()) + static_cast<ptrdiff_t>(y) * stride,
                  static_cast<size_t>(row));
  }
  return feMakeString(out, data.data(), static_cast<int32_t>(data.size()));
}

// ---- Keys -----------------------------------------------------------------------------------

enum class Level { Build, Put, APut };

// Keys that belong to one menu type; putItemKey refuses them on the other.
bool isStdOnly(int16_t id) { return id == kKeyText || id == kKeyCmd || id == kKeySub; }
bool isPaletteOnly(int16_t id) {
  return id == kKeyRgb || id == kKeyPic || id == kKeyColorPic || id == kKeyBbox;
}

// A sub menu from a menu value or an array; the caller takes the reference.
int subMenuOf(const FeObj* value, UiMenu** out) {
  *out = nullptr;
  // Null is a valid value here and takes the sub menu away.
  if (feIs(value, FeType::Null)) return 0;
  return menuBuild(value, out);
}

int buildWindowsMenu(UiMenu* m, HMENU into, int32_t depth);

void setItemText(UiMenu* m, ActDesc& it, const AChklValue& rec) {
  storeText(&it.text, &it.textSize, static_cast<const char*>(rec.ptr), rec.number);
  // The first character alone decides, so "-Tools" is a separator as well. The flag is worked out
  // anew with each text, which lets a separator turn back into a normal entry.
  if (it.text[0] == '-') it.winFlags |= MF_SEPARATOR;
  else it.winFlags &= static_cast<uint16_t>(~MF_SEPARATOR);
  (void)m;
}

// Stores one key in the item's record. At Build level that is all, and menuMakeItem passes the
// finished item to Windows afterwards; at APut level the shown entry is changed at once too. When
// a Windows call fails, a message is printed and the record keeps the new value.
int putItemKey(UiMenu* m, int32_t index, int16_t id, const AChklValue& rec, Level level) {
  ActDesc& it = m->desc[index];
  const bool palette = m->tip == kMenuPalette;
  // Tested before anything is stored, so a key of the wrong menu type leaves the item unchanged.
  if ((isStdOnly(id) && palette) || (isPaletteOnly(id) && !palette)) return FE_TYPECHECK;
  switch (id) {
    case kKeyText:
      setItemText(m, it, rec);
      if (level == Level::APut) {
        menuAddKeyText(&it);
        // MF_POPUP is masked out because the id, not a menu handle, is passed as the new item.
        if (m->hMenu && !ModifyMenuA(m->hMenu, it.id, MF_BYCOMMAND | (it.winFlags & ~MF_POPUP) | it.state, it.id,
                                     content(it)))
          print("[menuAput] ModifyMenu failed.\n");
      }
      return 0;
    case kKeyCheck:
      if (level == Level::APut && it.sub) return FE_TYPECHECK;
      it.state = rec.number ? (it.state | MF_CHECKED) : (it.state & ~MF_CHECKED);
      // Palette entries are left out here: their draw functions read the check from the item's
      // state. CheckMenuItem returns -1 when the id is not in the menu.
      if (level == Level::APut && !palette && m->hMenu &&
          CheckMenuItem(m->hMenu, it.id, MF_BYCOMMAND | (rec.number ? MF_CHECKED : MF_UNCHECKED)) == 0xFFFFFFFFu)
        print("[menuAPut] CheckMenuItem failed!\n");
      return 0;
    case kKeyCmd: return level == Level::APut ? FE_UNIMPLEMENTED : 0;
    case kKeyEnable:
      it.state = rec.number ? (it.state & ~MF_GRAYED) : (it.state | MF_GRAYED);
      // A low byte of 0xFF means the entry opens a sub menu and carries that menu's id. Such
      // entries have no command id to look up, so the change stays in the record.
      if (level == Level::APut && m->hMenu && (it.id & 0xFF) != 0xFF &&
          EnableMenuItem(m->hMenu, it.id, MF_BYCOMMAND | (rec.number ? MF_ENABLED : MF_GRAYED)) == 0xFFFFFFFFu)
        print("[menuAPut][3]EnableMenuItem failed!\n");
      return 0;
    case kKeySub: {
      // The converted value lives in the conversions' shared buffer, which
      // building the sub menu reuses.
      const FeObj value = *static_cast<const FeObj*>(rec.ptr);
      UiMenu* sub;
      // Building comes first, so a bad value returns before the item has lost its old sub menu.
      if (int rc = subMenuOf(&value, &sub)) return rc;
      UiMenu* old = it.sub;
      // The new reference is taken before the old one is dropped at the end. If the same menu is
      // set again with a count of 1, it goes to 2 and back to 1; the other way round it would be
      // freed while still in use.
      retain(sub);
      it.sub = sub;
      if (sub) {
        it.winFlags |= MF_POPUP;
        // The entry takes over the sub menu's id, such as 0x07FF, whose low byte marks it as a
        // pop-up entry. Without a sub menu it goes back to its own id, made from the menu's high
        // byte and the index.
        it.id = sub->menuId;
      } else {
        it.winFlags &= static_cast<uint16_t>(~MF_POPUP);
        it.id = static_cast<uint16_t>((m->menuId & 0xFF00) | index);
      }
      if (level == Level::APut && m->hMenu && sub) {
        // The replacement Windows menu is built completely before ModifyMenuA puts it in; that
        // call destroys the drop-down it replaces.
        sub->hMenu = CreateMenu();
        buildWindowsMenu(sub, sub->hMenu, 1);
        // A count of 1 is slot 0 alone, meaning the sub menu has no items, and the entry is
        // greyed.
        if (sub->cnt <= 1) it.state |= MF_GRAYED;
        if (!ModifyMenuA(m->hMenu, static_cast<UINT>(index - 1), MF_POPUP | it.state | MF_BYPOSITION,
                         sub->hMenu.v, it.text))
          print("[menuAPut:SUBKEY] ModifyMenu failed.\n");
      }
      if (old && inList(old)) menuRelease(old);
      return 0;
    }
    case kKeyProc: storeValue(&it.proc, static_cast<const FeObj*>(rec.ptr)); return 0;
    case kKeyItemSel: storeValue(&it.itemsel, static_cast<const FeObj*>(rec.ptr)); return 0;
    case kKeyMask: it.mask = static_cast<uint32_t>(rec.number); return 0;
    case kKeyHelpId: it.helpId = static_cast<uint16_t>(rec.number); return 0;
    case kKeyRgb:
    case kKeyPic:
    case kKeyColorPic: return setPicture(m, it, id, rec);
    case kKeyBbox:
      // The box can be given while an item is built but not changed on its own later. menuMakeItem
      // has by then read it ahead of the other keys.
      if (level == Level::APut) return FE_UNIMPLEMENTED;
      uiRectCopy(static_cast<const int32_t*>(rec.ptr), it.box);
      return 0;
    case kKeyOutline: return 0;
    default: return FE_UNKNOWNKEY;
  }
}

// Keys in the first switch can be set at any time, those in the second only while the menu is
// built. Nothing here calls Windows: a changed name or enabled state shows when opSet next puts
// the menu on the bar.
int putMenuKey(UiMenu* m, int16_t id, const AChklValue& rec, Level level) {
  switch (id) {
    case kKeyName: storeText(&m->name, &m->nameSize, static_cast<const char*>(rec.ptr), rec.number); return 0;
    // Bit 0 has the value of MF_GRAYED, so opSet can combine state directly with the entry's
    // flags.
    case kKeyEnable: m->state = rec.number ? (m->state & ~1u) : (m->state | 1u); return 0;
    case kKeyProc: storeValue(&m->proc, static_cast<const FeObj*>(rec.ptr)); return 0;
    case kKeyItemSel: storeValue(&m->itemsel, static_cast<const FeObj*>(rec.ptr)); return 0;
    case kKeyDefault: storeValue(&m->def, static_cast<const FeObj*>(rec.ptr)); return 0;
    case kKeyMask: m->mask = static_cast<uint32_t>(rec.number); return 0;
    case kKeyHelpId: m->helpId = static_cast<uint16_t>(rec.number); return 0;
    default: break;
  }
  if (level != Level::Build) return FE_TYPECHECK;
  switch (id) {
    case kKeyType: return 0;  // read before anything else
    case kKeyDa: m->flags = rec.number ? (m->flags | kMenuLeftOut) : (m->flags & ~kMenuLeftOut); return 0;
    default: return FE_UNKNOWNKEY;
  }
}

// The index must lie from 1 to cnt - 1; splitPath has checked that for paths from scripts.
int getItemKey(const UiMenu* m, int32_t index, int16_t id, FeObj* out) {
  const ActDesc& it = m->desc[index];
  switch (id) {
    case kKeyText: {
      // Read back through 256 bytes: at most 255 characters.
      char text[256];
      int32_t n = 0;
      // Mnemonic marks are dropped and the text ends at a backspace, so "&Save\bX" reads as
      // "Save".
      for (const char* p = it.text ? it.text : ""; *p && *p != '\b' && n < 255; ++p)
        if (*p != '&') text[n++] = *p;
      return feMakeString(out, text, n);
    }
    case kKeyCheck: feMakeBool(out, (it.state & MF_CHECKED) != 0); return 0;
    case kKeyEnable: feMakeBool(out, (it.state & MF_GRAYED) == 0); return 0;
    case kKeySub: feFobMake(out, it.sub); return 0;
    case kKeyProc: getValue(&it.proc, out); return 0;
    case kKeyItemSel: getValue(&it.itemsel, out); return 0;
    case kKeyMask: feMakeInt(out, static_cast<int32_t>(it.mask)); return 0;
    case kKeyHelpId: feMakeInt(out, it.helpId); return 0;
    case kKeyBbox: {
      FeObj el[4];
      for (int k = 0; k < 4; ++k) feMakeInt(&el[k], it.box[k]);
      return feMakeArray(out, el, 4);
    }
    case kKeyPic:
    case kKeyColorPic: return readPicture(it, id == kKeyColorPic, out);
    default: return FE_UNIMPLEMENTED;
  }
}

int getMenuKey(const UiMenu* m, int16_t id, FeObj* out) {
  switch (id) {
    case kKeyName: return feMakeString(out, m->name ? m->name : "", m->name ? static_cast<int32_t>(std::strlen(m->name)) : 0);
    case kKeyEnable: feMakeBool(out, (m->state & 1) == 0); return 0;
    case kKeyProc: getValue(&m->proc, out); return 0;
    case kKeyDefault: getValue(&m->def, out); return 0;
    case kKeyItemSel: getValue(&m->itemsel, out); return 0;
    case kKeyMask: feMakeInt(out, static_cast<int32_t>(m->mask)); return 0;
    // The count includes the unused slot 0: a cnt of 4 means three items. A menu that never got an
    // item may have a cnt of 0, which must not read as -1.
    case kKeyNItems: feMakeInt(out, std::max(m->cnt - 1, 0)); return 0;
    default: return FE_UNDEFINED;
  }
}

// The key's id and converted value; 0 and the error when it has none.
int16_t convertKey(const FeObj* key, const FeObj* value, AChklValue* rec) {
  if (!feIs(key, FeType::Name)) {
    rec->error = FE_TYPECHECK;
    return 0;
  }
  return static_cast<int16_t>(uiAChkl(ms.keys, key, value, rec));
}

// An integer key replaces or deletes a whole item, a name sets a key of the menu itself.
int menuPut(UiMenu* m, const FeObj* key, const FeObj* value) {
  if (feIs(key, FeType::Int)) return menuMakeItem(m, key, value);
  AChklValue rec;
  int16_t id = convertKey(key, value, &rec);
  if (id == 0) return FE_TYPECHECK;
  return putMenuKey(m, id, rec, Level::Put);
}

int menuGet(const UiMenu* m, const FeObj* key, FeObj* out) {
  AChklValue rec;
  int16_t id = feIs(key, FeType::Name) ? static_cast<int16_t>(uiAIdl(ms.keys, key, &rec)) : 0;
  if (id == 0) return FE_UNDEFINED;
  return getMenuKey(m, id, out);
}

// [key …] or [index key …]: the item index (0 for the menu) and the key;
// the keys after them go on into the key's value.
int splitPath(const UiMenu* m, const FeObj* path, int32_t* index, const FeObj** key) {
  if (int rc = fePathCheck(path)) return rc;
  const int32_t n = feArrayLength(path);
  if (n == 1) {
    *index = 0;
    *key = feArrayAt(path, 0);
    return 0;
  }
  // A path of two or more elements must begin with an item index from 1 to cnt - 1; a name in that
  // place is a type error.
  const FeObj* i = feArrayAt(path, 0);
  if (!feIs(i, FeType::Int)) return FE_TYPECHECK;
  if (feValInt(i) < 1 || feValInt(i) >= m->cnt) return FE_RANGECHECK;
  *index = feValInt(i);
  *key = feArrayAt(path, 1);
  return 0;
}

// The value of the menu's key or of an item's key.
int getPathKey(const UiMenu* m, int32_t index, const FeObj* key, FeObj* out) {
  if (index == 0) return menuGet(m, key, out);
  AChklValue rec;
  int16_t id = feIs(key, FeType::Name) ? static_cast<int16_t>(uiAIdl(ms.keys, key, &rec)) : 0;
  if (id == 0) return FE_UNIMPLEMENTED;
  return getItemKey(m, index, id, out);
}

// How many path elements splitPath has used up. For [3 /proc 0] it is 2, so the walk into the
// value goes on from the element 0.
int32_t pathHead(int32_t index) { return index == 0 ? 1 : 2; }

int menuAGet(const UiMenu* m, const FeObj* path, FeObj* out) {
  int32_t index;
  const FeObj* key;
  if (int rc = splitPath(m, path, &index, &key)) return rc;
  if (int rc = getPathKey(m, index, key, out)) return rc;
  return fePathWalk(out, path, pathHead(index), feArrayLength(path));
}

int menuAPut(UiMenu* m, const FeObj* path, const FeObj* value) {
  int32_t index;
  const FeObj* key;
  if (int rc = splitPath(m, path, &index, &key)) return rc;
  if (feArrayLength(path) > pathHead(index)) {
    // A longer path changes something inside the key's value. The current value is fetched and
    // fePathPutAt works on that; the menu's record is not written and Windows is not told.
    FeObj cur;
    feMakeNull(&cur);
    if (int rc = getPathKey(m, index, key, &cur)) return rc;
    return fePathPutAt(&cur, path, pathHead(index), value);
  }
  if (index == 0) return menuPut(m, key, value);
  AChklValue rec;
  int16_t id = convertKey(key, value, &rec);
  if (id == 0) return rec.error ? rec.error : FE_TYPECHECK;
  return putItemKey(m, index, id, rec, Level::APut);
}

// The class's message handler. For the get and put messages a is the key or path and b the value
// or the place for the result. Freeing drops one reference, so the menu may live on, and other
// messages go to the parent class.
int32_t menuMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* m = static_cast<UiMenu*>(rec);
  switch (msg) {
    case objmFree: menuRelease(m); return 0;
    case objmAttrGet: return menuGet(m, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return menuPut(m, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeAGet: return menuAGet(m, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmFeAPut: return menuAPut(m, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeBWrite:
      print("ERROR - Attempted to write out a MENU!\n");
      return FE_IOERROR;
    default: return objMeth(objClassParent(ms.cls), msg, rec, a, b, c);
  }
}

// ---- Windows menus --------------------------------------------------------------------------

// Appends the items to `into`, with Windows menus for sub menus.
int buildWindowsMenu(UiMenu* m, HMENU into, int32_t depth) {
  // Sorting reorders the records themselves and sets the column breaks. It has to come before the
  // inserts, which pass on positions, flags and the addresses of the records.
  if (m->tip == kMenuPalette) menuSortPalette(m);
  for (int32_t i = 1; i < m->cnt; ++i) {
    ActDesc& it = m->desc[i];
    UINT_PTR id = it.id;
    if (it.sub) {
      // The limit also ends the recursion when a menu contains itself through its sub menus.
      if (depth >= kMaxDepth) continue;
      // A fresh Windows menu is made for each place a sub menu appears in, and hMenu remembers the
      // one made last. With MF_POPUP set, InsertMenuA takes this handle in place of the id.
      it.sub->hMenu = CreateMenu();
      buildWindowsMenu(it.sub, it.sub->hMenu, depth + 1);
      id = it.sub->hMenu.v;
    }
    if (!InsertMenuA(into, kAppend, it.winFlags | it.state | MF_BYPOSITION, id, content(it)))
      print("[menuAppendItem] InsertMenu failed.\n");
  }
  return 0;
}

void mnemonicsOfItems(UiMenu* m) {
  std::vector<MenuTextSlot> slots;
  // The slots hold addresses of the text fields, since adding a mark may reallocate the text. They
  // stay valid as long as desc does not move.
  for (int32_t i = 1; i < m->cnt; ++i) slots.push_back({&m->desc[i].text, &m->desc[i].textSize});
  menuAssignMnemonics(slots);
}

// ---- Owner drawing --------------------------------------------------------------------------

ActDesc* itemOfData(ULONG_PTR data) {
  for (UiMenu* r = ms.list; r; r = r->next)
    for (int32_t i = 1; i < r->cnt; ++i)
      if (reinterpret_cast<ULONG_PTR>(&r->desc[i]) == data) return &r->desc[i];
  return nullptr;
}

void fillColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}
void frameColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// Draws a swatch. The palette is selected and realized before painting so that the swatch colour
// can match its entries, and the old one is put back at the end.
void drawColorItem(const DRAWITEMSTRUCT& d, const ActDesc& it) {
  HPALETTE palette = ctabPalette();
  HPALETTE old{};
  if (palette) {
    old = SelectPalette(d.hDC, palette, FALSE);
    RealizePalette(d.hDC);
  }
  FillRect(d.hDC, &d.rcItem, GetSysColorBrush(COLOR_MENU));
  const RECT r{d.rcItem.left + 1, d.rcItem.top + 1, d.rcItem.right - 1, d.rcItem.bottom - 1};
  // Both states are consulted because the item's record can say more than Windows does, for
  // instance when opDraw calls without a real menu.
  if ((d.itemState & ODS_GRAYED) || (it.state & MF_GRAYED)) {
    FillRect(d.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    HPEN pen = CreatePen(PS_SOLID, 1, it.swatch);
    HGDIOBJ was = SelectObject(d.hDC, pen);
    HGDIOBJ brush = SelectObject(d.hDC, GetStockObject(NULL_BRUSH));
    // A greyed colour is an outline with a cross in the swatch colour instead of a filled box.
    // Rectangle and LineTo leave out their end pixel, hence the right - 1 and bottom - 1.
    Rectangle(d.hDC, r.left, r.top, r.right, r.bottom);
    MoveToEx(d.hDC, r.left, r.top, nullptr);
    LineTo(d.hDC, r.right - 1, r.bottom - 1);
    MoveToEx(d.hDC, r.left, r.bottom - 1, nullptr);
    LineTo(d.hDC, r.right - 1, r.top);
    // The old brush and pen go back first: a pen must not be deleted while it is selected in a DC.
    SelectObject(d.hDC, brush);
    SelectObject(d.hDC, was);
    DeleteObject(pen);
  } else {
    fillColour(d.hDC, r, it.swatch);
    const BYTE red = GetRValue(it.swatch), green = GetGValue(it.swatch), blue = GetBValue(it.swatch);
    // Pure greys, black and white included, get a grey edge: (128, 128, 128) does, (128, 128, 127)
    // does not.
    if (red == green && green == blue) frameColour(d.hDC, r, kGreyFrame);
  }
  // Drawn last, so that the mark of a checked or selected colour covers the grey edge.
  if ((d.itemState & (ODS_CHECKED | ODS_SELECTED)) || (it.state & MF_CHECKED))
    frameColour(d.hDC, r, GetSysColor(COLOR_WINDOWTEXT));
  if (palette) SelectPalette(d.hDC, old, FALSE);
}

void drawPicItem(const DRAWITEMSTRUCT& d, const ActDesc& it) {
  FillRect(d.hDC, &d.rcItem, uiTextBrush());
  BITMAP bm{};
  if (it.bitmap && GetObjectA(it.bitmap, sizeof bm, &bm)) {
    HDC mem = CreateCompatibleDC(d.hDC);
    HGDIOBJ was = SelectObject(mem, it.bitmap);
    // Copying a monochrome bitmap to a colour device shows 0 bits in the text colour and 1 bits in
    // the background colour. menuMonoPicture stores ink as 0 for this reason; a selected item is
    // copied inverted.
    BitBlt(d.hDC, d.rcItem.left, d.rcItem.top, bm.bmWidth, bm.bmHeight, mem, 0, 0,
           (d.itemState & ODS_SELECTED) ? NOTSRCCOPY : SRCCOPY);
    SelectObject(mem, was);
    DeleteDC(mem);
  }
  if ((d.itemState & ODS_CHECKED) || (it.state & MF_CHECKED))
    frameColour(d.hDC, RECT{d.rcItem.left, d.rcItem.top, d.rcItem.right - 1, d.rcItem.bottom - 1},
                GetSysColor(COLOR_WINDOWTEXT));
}

// ---- Listings -------------------------------------------------------------------------------

using Out = void (*)(void* sink, const std::string& line);

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Output beyond 511 characters is cut off by vsnprintf.
std::string format(const char* f, ...) {
  char buffer[512];
  va_list args;
  va_start(args, f);
  vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  return buffer;
}

int32_t menuCount() {
  int32_t n = 0;
  for (const UiMenu* r = ms.list; r; r = r->next) ++n;
  return n;
}

std::vector<std::string> summaryLines() {
  std::vector<std::string> out;
  out.push_back(ms.list ? format("menuList: id 0x%04X\n", ms.list->menuId) : std::string("menuList: NONE\n"));
  out.push_back("First: walk uiMenu:actDesc structures; start at menuList -\n");
  std::vector<uint16_t> seen;
  int32_t n = 0;
  for (const UiMenu* r = ms.list; r; r = r->next, ++n) {
    std::string line = format("%d: tip:%d cnt:%d descsiz:%u id:0x%04X name:%s ", n, r->tip, r->cnt, r->descsiz,
                              r->menuId, r->name && r->name[0] ? r->name : "NONE");
    // GetMenuItemCount returns -1 for a handle that is no longer a menu, so this tells a live
    // Windows menu from a stale handle.
    if (r->tip == kMenuStd && r->hMenu && GetMenuItemCount(r->hMenu) >= 0) line += format("STD=%08X", r->hMenu.v);
    else line += format("NOT! tip:%d", r->tip);
    if (std::find(seen.begin(), seen.end(), r->menuId) != seen.end())
      line += format(" DUPLICATED ID:0x%04X", r->menuId);
    seen.push_back(r->menuId);
    out.push_back(line + "\n");
  }
  out.push_back(format("ID counter:%d Smallest available ID:%d Menus:%d\n", ms.idCounter, smallestFreeId(false),
                       menuCount()));
  return out;
}

std::vector<std::string> itemLines() {
  std::vector<std::string> out;
  out.push_back("Second: walk menuDesc array under top level uiMenus -\n");
  int32_t n = 0;
  for (const UiMenu* r = ms.list; r; r = r->next, ++n) {
    out.push_back(format("%d: id:0x%04X name:%s\n", n, r->menuId, r->name && r->name[0] ? r->name : "NONE"));
    for (int32_t i = 0; i < r->cnt; ++i) {
      const ActDesc& it = r->desc[i];
      std::string line = format("  %d: id:0x%04X %s", i, it.id, it.text ? it.text : "NO_TEXT");
      if (it.sub) line += format(" sub id:0x%04X cnt:%d", it.sub->menuId, it.sub->cnt);
      out.push_back(line + "\n");
    }
  }
  return out;
}

void printLines(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) print("%s", l.c_str());
}

// ---- Built-ins ------------------------------------------------------------------------------

int opSetTwoByteFlag(int32_t flag) {
  ms.twoByteFlag = flag;
  return 0;
}

UiMenu* findNamed(const FeObj* list, const char* name, int32_t length, int32_t depth);
// Looks at the menu itself before its sub menus, in item order, and returns the first match. The
// depth limit keeps menus that contain each other from recursing without end.
UiMenu* findInMenu(UiMenu* m, const char* name, int32_t length, int32_t depth) {
  if (m->name && menuTextCmp(m->name, name, length) == 0) return m;
  if (depth >= kMaxDepth) return nullptr;
  for (int32_t i = 1; i < m->cnt; ++i)
    if (m->desc[i].sub)
      if (UiMenu* f = findInMenu(m->desc[i].sub, name, length, depth + 1)) return f;
  return nullptr;
}
UiMenu* findNamed(const FeObj* list, const char* name, int32_t length, int32_t depth) {
  for (int32_t i = 0; i < feArrayLength(list); ++i) {
    const FeObj* v = feArrayAt(list, i);
    // Values in the array that are not menus are passed over without an error.
    if (!feIs(v, FeType::Instance) || menuCheck(v->inst)) continue;
    if (UiMenu* f = findInMenu(static_cast<UiMenu*>(v->inst), name, length, depth)) return f;
  }
  return nullptr;
}

int opFindName(const FeObj* list, FeText name, void** out) {
  if (!feIs(list, FeType::Array)) return FE_TYPECHECK;
  *out = findNamed(list, name.text, name.length, 0);
  return *out ? 0 : FE_RANGECHECK;
}

int opListPointer(void** out) {
  *out = ms.list;
  return 0;
}

int opPrintSum() {
  printLines(summaryLines());
  return 0;
}

int opPrint() {
  printLines(summaryLines());
  printLines(itemLines());
  return 0;
}

// Writes the records next to what Windows reports for the same entries, so that differences
// between the two can be seen. Failing to create the file prints a message but is no error for the
// script.
int opLog() {
  FILE* f = std::fopen("menu.log", "w");
  if (!f) {
    print("[aMenuLog] cannot create menu.log\n");
    return 0;
  }
  print("Opened output file\n");
  std::fputs("C Menu Structures\n", f);
  int32_t n = 0;
  for (const UiMenu* r = ms.list; r; r = r->next, ++n) {
    const bool valid = r->tip == kMenuStd && r->hMenu && GetMenuItemCount(r->hMenu) >= 0;
    std::fprintf(f, "Menu %d cnt:%d id:0x%04X name:%s hMenu:%08X %s\n", n, r->cnt, r->menuId,
                 r->name && r->name[0] ? r->name : "NONE", r->hMenu.v, valid ? "STD" : "NOT STD");
    for (int32_t i = 0; i < r->cnt; ++i) {
      const ActDesc& it = r->desc[i];
      std::string line = format("  %d: id:0x%04X %s", i, it.id, it.text ? it.text : "NO_TEXT");
      if (i >= 1 && valid) {
        UINT s = GetMenuState(r->hMenu, static_cast<UINT>(i - 1), MF_BYPOSITION);
        // GetMenuState returns -1 for a missing entry, which has every bit set and would otherwise
        // look disabled and greyed.
        if (s != 0xFFFFFFFFu && (s & MF_DISABLED)) line += " Win:MF_DIS";
        if (s != 0xFFFFFFFFu && (s & MF_GRAYED)) line += " Win:MF_GRAY";
      }
      if (i >= 1 && (it.state & MF_GRAYED)) line += " Qrn:GRAYED";
      std::fprintf(f, "%s\n", line.c_str());
    }
  }
  std::fclose(f);
  print("Closed output file.\n");
  return 0;
}

// Checks one item of a group and clears the others, as with radio buttons. The group around index
// reaches to the nearest separators or the ends of the menu: with item 3 a separator among five
// items, index 5 selects the group 4 to 5.
int opCheckOne(void* rec, int32_t index, const FeObj* value, int32_t* out) {
  if (menuCheck(rec)) return FE_TYPECHECK;
  auto* m = static_cast<UiMenu*>(rec);
  if (index < 1 || index >= m->cnt) return FE_RANGECHECK;
  int32_t lo = index, hi = index;
  while (lo > 1 && !isSeparator(m->desc[lo - 1])) --lo;
  while (hi + 1 < m->cnt && !isSeparator(m->desc[hi + 1])) ++hi;
  // Zero means that no item gets the check. That is the result for null, for a number outside the
  // group and for a text that matches nothing.
  int32_t chosen = 0;
  if (feIs(value, FeType::Int)) {
    if (feValInt(value) >= lo && feValInt(value) <= hi) chosen = feValInt(value);
  } else if (feIs(value, FeType::String) || feIs(value, FeType::Name)) {
    if (m->tip != kMenuStd) return FE_TYPECHECK;
    const char* text;
    int32_t length;
    if (feIs(value, FeType::Name)) feValNameStr(value, &text, &length);
    else feValString(value, &text, &length);
    // The loop does not stop at a match, so of several equal texts the last one is chosen.
    for (int32_t i = lo; i <= hi; ++i)
      if (m->desc[i].text && menuTextCmp(m->desc[i].text, text, length) == 0) chosen = i;
  } else if (!feIs(value, FeType::Null)) {
    return FE_TYPECHECK;
  }
  for (int32_t i = lo; i <= hi; ++i) {
    ActDesc& it = m->desc[i];
    // Entries that open a sub menu are left untouched.
    if (it.sub) continue;
    const bool on = i == chosen;
    it.state = on ? (it.state | MF_CHECKED) : (it.state & ~MF_CHECKED);
    if (m->hMenu && CheckMenuItem(m->hMenu, it.id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)) == 0xFFFFFFFFu) {
      print("[uiMenuCheckOne] CheckMenuItem failed!\n");
      print("[menuAPut] CheckMenuItem failed!\n");
    }
  }
  *out = chosen;
  return 0;
}

// Anything that is not a menu clears the current menu and index.
int opSetSelf(void* rec, int32_t index) {
  menuSetSelf(menuCheck(rec) == 0 ? static_cast<UiMenu*>(rec) : nullptr, index);
  return 0;
}

int opSelf(void** menu, int32_t* index) {
  if (!ms.self) return FE_UNDEFINED;
  *menu = ms.self;
  *index = ms.selfIndex;
  return 0;
}

int opPopUp(void* rec, int32_t x, int32_t y, int32_t) {
  if (menuCheck(rec)) return 0;
  auto* m = static_cast<UiMenu*>(rec);
  // The new reference is taken before the last pop-up is released, so showing the same menu twice
  // in a row does not free it in between.
  retain(m);
  if (UiMenu* last = ms.lastPopup) menuRelease(last);
  ms.lastPopup = m;

  HWND owner;
  gxGetWindow(&owner);
  POINT at{x, y};
  // The script's position is relative to the output window, while TrackPopupMenu expects screen
  // coordinates.
  ClientToScreen(owner, &at);
  // The pop-up builds Windows menus for the sub menus too; the bar's stay
  // the menus' own once the pop-up has gone.
  std::vector<std::pair<UiMenu*, HMENU>> kept;
  for (UiMenu* r = ms.list; r; r = r->next) kept.emplace_back(r, r->hMenu);
  HMENU popup = CreatePopupMenu();
  buildWindowsMenu(m, popup, 1);
  // Cleared so that the test after the dispatch can tell whether handling the command has set a
  // current menu.
  menuSetSelf(nullptr, 0);
  TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, owner, nullptr);
  MSG msg;
  // TrackPopupMenu posts the choice as WM_COMMAND to the owner. It is taken off the queue here and
  // dispatched only after the temporary menus are gone and the handles are restored.
  const bool chosen = PeekMessageA(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE) != 0;
  // DestroyMenu takes the sub menus built for the pop-up with it.
  DestroyMenu(popup);
  // This has to happen before the dispatch: a command handler can release menus, and the pointers
  // in kept hold no references.
  for (auto& [r, h] : kept) r->hMenu = h;
  if (chosen) DispatchMessageA(&msg);
  // No current menu means nothing was recorded as chosen. aMenuExec then runs with this menu,
  // index 0 and a null operand.
  if (!ms.self) {
    menuSetSelf(m, 0);
    FeObj none;
    feMakeNull(&none);
    if (fePushFree(&feOperandStack, &none) == 0) feExecuteX("aMenuExec");
  }
  return 0;
}

int opMenu(const FeObj* arg, void** out) {
  UiMenu* m;
  if (int rc = menuBuild(arg, &m)) return rc;
  *out = m;
  return 0;
}

// The search goes on through the whole newest-first list, so the oldest menu of that name is
// returned, with a warning when there is more than one.
int opByName(FeText name, void** out) {
  UiMenu* found = nullptr;
  int32_t matches = 0;
  for (UiMenu* r = ms.list; r; r = r->next)
    if (r->name && menuTextCmp(r->name, name.text, name.length) == 0) {
      found = r;
      ++matches;
    }
  if (matches > 1)
    print("FE WARNING -- Multiply defined name in MENU system \"%.*s\"\n", static_cast<int>(name.length), name.text);
  *out = found;
  return found ? 0 : FE_UNDEFINED;
}

// Paints the items from the second on into a new monochrome bitmap and returns its handle as an
// integer. Nothing here deletes the bitmap afterwards; it passes to the caller.
int opDraw(void* rec, int32_t* out) {
  if (menuCheck(rec)) return FE_TYPECHECK;
  auto* m = static_cast<UiMenu*>(rec);
  // Starting from reversed extremes lets the first box set all four sides. If there is no box,
  // left stays greater than right and the area becomes zero.
  RECT all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t i = 2; i < m->cnt; ++i) {
    const int32_t* b = m->desc[i].box;
    all = RECT{std::min(all.left, b[0]), std::min(all.top, b[1]), std::max(all.right, b[2]),
               std::max(all.bottom, b[3])};
  }
  if (all.left > all.right) all = RECT{0, 0, 0, 0};
  // Boxes are inclusive; one pixel more on every side.
  const int32_t x0 = all.left - 1, y0 = all.top - 1;
  // For boxes from 0 to 15 the width is 15 - 0 + 3 = 18: sixteen inclusive pixels and one more on
  // either side.
  const int32_t w = all.right - all.left + 3, h = all.bottom - all.top + 3;
  HBITMAP bmp = CreateBitmap(w, h, 1, 1, nullptr);
  HDC dc = bmp ? CreateCompatibleDC(HDC{}) : HDC{};
  if (!dc) {
    if (bmp) DeleteObject(bmp);
    return -1;
  }
  HGDIOBJ was = SelectObject(dc, bmp);
  const RECT whole{0, 0, w, h};
  FillRect(dc, &whole, uiDocBrush());
  for (int32_t i = 2; i < m->cnt; ++i) {
    ActDesc& it = m->desc[i];
    const int32_t* b = it.box;
    // The box with its one-pixel margin, moved to the bitmap's origin. Right and bottom are
    // exclusive in a RECT, so 2 is added there where 1 is taken off at the left and top.
    const RECT grown{b[0] - 1 - x0, b[1] - 1 - y0, b[2] + 2 - x0, b[3] + 2 - y0};
    FillRect(dc, &grown, uiTextBrush());
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_MENU;
    d.itemID = it.id;
    d.itemAction = ODA_DRAWENTIRE;
    d.hDC = dc;
    d.rcItem = RECT{b[0] - x0, b[1] - y0, b[2] + 1 - x0, b[3] + 1 - y0};
    d.itemData = reinterpret_cast<ULONG_PTR>(&it);
    // The same route Windows uses, so the picture and the real menu are drawn by the same code.
    menuOwnerDraw(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
  }
  // The bitmap is taken out of the DC before the DC goes, which leaves it free for the caller to
  // use.
  SelectObject(dc, was);
  DeleteDC(dc);
  *out = static_cast<int32_t>(bmp.v);
  return 0;
}

int opSet(const FeObj* list) {
  if (!feIs(list, FeType::Array)) return FE_TYPECHECK;
  std::vector<UiMenu*> shown;
  // The whole list is checked before anything is changed, so a wrong entry leaves the present bar
  // as it is. Null entries are skipped.
  for (int32_t i = 0; i < feArrayLength(list); ++i) {
    const FeObj* v = feArrayAt(list, i);
    if (feIs(v, FeType::Null)) continue;
    if (!feIs(v, FeType::Instance) || menuCheck(v->inst)) return FE_TYPECHECK;
    auto* m = static_cast<UiMenu*>(v->inst);
    if (!(m->flags & kMenuLeftOut)) shown.push_back(m);
  }
  HMENU bar = CreateMenu();
  if (!bar) {
    print("Unable to create menu!\n");
    MessageBoxA(frame(), "Unable to create menu!", "CreateMenu", MB_OK);
    return 0;
  }
  std::vector<MenuTextSlot> names;
  for (UiMenu* m : shown) names.push_back({&m->name, &m->nameSize});
  // The names on the bar are given marks as one group, so that they do not share a key where that
  // can be avoided.
  menuAssignMnemonics(names);
  // Every Windows menu of a menu belongs to the old bar, which goes now.
  for (UiMenu* r = ms.list; r; r = r->next) r->hMenu = HMENU{};
  for (UiMenu* m : shown) {
    m->hMenu = CreateMenu();
    buildWindowsMenu(m, m->hMenu, 1);
    if (!InsertMenuA(bar, kAppend, m->barFlags | m->state | MF_BYPOSITION, m->hMenu.v, m->name ? m->name : ""))
      print("[menuMakeItem] InsertMenu failed.\n");
  }
  // The new bar is handed to the MDI client before the old one is destroyed, so the window does
  // not refer to a destroyed menu. DestroyMenu also frees the old drop-downs, and WM_MDISETMENU
  // needs the redraw that follows to show the new bar.
  HMENU old = ms.bar;
  ms.bar = bar;
  if (HWND client = windFrameSeams.mdiClient()) SendMessageA(client, WM_MDISETMENU, bar.v, 0);
  if (old) DestroyMenu(old);
  redrawBar();
  return 0;
}

template <auto F>
void install(const char* name, const char* signature) {
  feInstallOpDS<F>(name, signature);
}

// Capitals and digits qualify in all passes, small letters in the last one alone.
bool isMnemonicChar(unsigned char c, int pass) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return pass == 2 && c >= 'a' && c <= 'z';
}
// Capital and small letters share a slot, as Windows does not tell them apart in mnemonics: 'b'
// and 'B' give 1, '3' gives 29. The 36 slots are 26 letters and 10 digits.
int charSlot(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return 26 + (c - '0');
  return -1;
}

// The label: the text up to a backspace.
size_t labelLength(const char* text) {
  const char* end = std::strchr(text, '\b');
  return end ? static_cast<size_t>(end - text) : std::strlen(text);
}

}  // namespace

MenuSeams menuSeams = kMenuDefaults;
void menuSeamsReset() { menuSeams = kMenuDefaults; }

UiMenu* menuList() { return ms.list; }
uint16_t menuClass() { return ms.cls; }

// Returns 0 for a menu and an error otherwise, so a true result means "not a menu". Until menuInit
// has set the class, nothing passes.
int menuCheck(const void* rec) {
  return rec && ms.cls && static_cast<const UiMenu*>(rec)->cls == ms.cls ? 0 : FE_TYPECHECK;
}

// Hands out 2 to 254 in order and then reuses ids that have become free; 0 means none is left. A
// reused id counts as taken once its menu is in the list, so the caller must link the menu before
// another id is asked for.
uint16_t menuWalkForId() {
  if (ms.idCounter <= kLastId) return ms.idCounter++;
  uint16_t id = smallestFreeId(true);
  if (!id) uError(0, "S[menu]No more menu id's available", nullptr);
  return id;
}

// Gives back an existing menu as it is, or builds one from an array of key and value pairs. In
// neither case is a reference taken; that is up to whoever keeps the menu.
int menuBuild(const FeObj* arg, UiMenu** out) {
  *out = nullptr;
  if (feIs(arg, FeType::Instance) && menuCheck(arg->inst) == 0) {
    *out = static_cast<UiMenu*>(arg->inst);
    return 0;
  }
  if (!feIs(arg, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(arg);
  if (n % 2) return FE_LENGTHCHECK;
  int32_t tip = kMenuStd;
  AChklValue rec;
  // The type is looked up ahead of the loop because it decides which item keys are allowed and how
  // items start out, wherever it stands in the array.
  if (uiAArrayChkl(ms.keys, arg, kKeyType, &rec) == kKeyType &&
      !uiLookupName(kTypes, static_cast<const char*>(rec.ptr), rec.number, &tip))
    return FE_RANGECHECK;
  // All ids in use: the build fails rather than share id 0 among menus.
  const uint16_t id = menuWalkForId();
  if (!id) return FE_LIMITCHECK;

  UiMenu* m = nullptr;
  uAllocT(&m, nullptr, 1);
  m->cls = ms.cls;
  m->tip = tip;
  m->barFlags = MF_POPUP;
  m->menuId = static_cast<uint16_t>(id << 8 | 0xFF);
  // Linked before its items are built: sub menus built on the way ask for ids of their own and
  // must see this one as taken.
  m->next = ms.list;
  ms.list = m;
  // Makes room for the highest index in one step: keys 1, 2 and 7 need eight slots, counting slot
  // 0. Indexes left out here are judged by menuMakeItem.
  int32_t slots = 1;
  for (int32_t i = 0; i < n; i += 2) {
    const FeObj* k = feArrayAt(arg, i);
    if (feIs(k, FeType::Int) && feValInt(k) < 256) slots = std::max(slots, feValInt(k) + 1);
  }
  growItems(m, slots);

  int rc = 0;
  for (int32_t i = 0; i < n && rc == 0; i += 2) {
    const FeObj* k = feArrayAt(arg, i);
    const FeObj* v = feArrayAt(arg, i + 1);
    if (feIs(k, FeType::Int)) {
      rc = menuMakeItem(m, k, v);
    } else {
      int16_t kid = convertKey(k, v, &rec);
      rc = kid ? putMenuKey(m, kid, rec, Level::Build) : (rec.error ? rec.error : FE_TYPECHECK);
    }
  }
  if (rc) {
    // With a count of 0 menuRelease frees the menu straight away, along with the items built so
    // far.
    m->ref = 0;
    menuRelease(m);
    return rc;
  }
  mnemonicsOfItems(m);
  *out = m;
  return 0;
}

// Replaces, appends or, for null, deletes one item; key must already be known to be an integer. A
// replaced item starts blank, so keys that are not given again are lost.
int menuMakeItem(UiMenu* m, const FeObj* key, const FeObj* value) {
  const int32_t index = feValInt(key);
  if (index < 1 || index > kMenuMaxItems) return FE_RANGECHECK;
  if (feIs(value, FeType::Null)) {
    if (index >= m->cnt) return FE_RANGECHECK;
    // An item can be deleted only while the menu has a Windows menu.
    if (!m->hMenu) return FE_UNDEFINED;
    DeleteMenu(m->hMenu, static_cast<UINT>(index - 1), MF_BYPOSITION);
    redrawBar();
    freeItem(m->desc[index]);
    // Moves the later items down one slot: with cnt 6 and index 2, three items move. The last slot
    // is then blanked without freeing, because what it owned now belongs to the slot before it.
    std::memmove(&m->desc[index], &m->desc[index + 1], sizeof(ActDesc) * static_cast<size_t>(m->cnt - index - 1));
    m->desc[m->cnt - 1] = ActDesc{};
    --m->cnt;
    repointOwnerDrawn(m, index);
    return 0;
  }
  if (!feIs(value, FeType::Array)) return FE_TYPECHECK;
  if (feArrayLength(value) % 2) return FE_LENGTHCHECK;
  // A put may name an index beyond the slots the build made.
  growItems(m, index + 1);
  ActDesc& it = m->desc[index];
  freeItem(it);
  it.winFlags = m->tip == kMenuPalette ? MF_OWNERDRAW : 0;
  it.id = static_cast<uint16_t>((m->menuId & 0xFF00) | index);
  AChklValue rec;
  // The box is read ahead of the other keys since setPicture needs its width, even when the script
  // lists the picture first.
  if (m->tip == kMenuPalette && uiAArrayChkl(ms.keys, value, kKeyBbox, &rec) == kKeyBbox)
    uiRectCopy(static_cast<const int32_t*>(rec.ptr), it.box);
  for (int32_t i = 0; i + 1 < feArrayLength(value); i += 2) {
    int16_t id = convertKey(feArrayAt(value, i), feArrayAt(value, i + 1), &rec);
    if (id == 0) return rec.error ? rec.error : FE_TYPECHECK;
    if (int rc = putItemKey(m, index, id, rec, Level::Build)) return rc;
  }
  m->cnt = std::max(m->cnt, 1);
  menuAddKeyText(&it);
  if (m->hMenu) {
    UINT_PTR id = it.id;
    if (it.sub) {
      // A sub menu that already has a Windows menu is attached with that one; otherwise one is
      // built now.
      if (!it.sub->hMenu) {
        it.sub->hMenu = CreateMenu();
        buildWindowsMenu(it.sub, it.sub->hMenu, 1);
      }
      id = it.sub->hMenu.v;
    }
    const UINT flags = it.winFlags | it.state | MF_BYPOSITION;
    // The old cnt tells a replacement from a new entry, so cnt is raised only after this.
    if (index < m->cnt) {
      if (!ModifyMenuA(m->hMenu, static_cast<UINT>(index - 1), flags, id, content(it))) {
        print("[menuMakeItem] ModifyMenu failed.\n");
        uError(0, "TModifyMenu failed", nullptr);
      }
      redrawBar();
    } else if (!InsertMenuA(m->hMenu, kAppend, flags, id, content(it))) {
      print("[menuMakeItem] InsertMenu failed.\n");
    }
  }
  // An index beyond the end counts the blank slots before it too: with cnt 2, an item put at 5
  // makes cnt 6.
  if (index >= m->cnt) m->cnt = index + 1;
  return 0;
}

// Drops one reference and frees the menu when none is left. A count of 2 goes to 1 and the menu
// stays; 1 or 0 frees it, so a menu that nobody took can be freed with a single call.
void menuRelease(UiMenu* m) {
  if (!m || m->ref == 255) return;
  if (m->ref > 0 && --m->ref > 0) return;
  // Held at 255 while it goes: freeing items may come back to it.
  m->ref = 255;
  // Off the list first, so that inList denies this menu while its items and values are being
  // freed.
  unlink(m);
  if (ms.self == m) menuSetSelf(nullptr, 0);
  if (ms.lastPopup == m) ms.lastPopup = nullptr;
  for (int32_t i = 1; i < m->cnt; ++i) freeItem(m->desc[i]);
  clearValue(&m->def);
  clearValue(&m->proc);
  clearValue(&m->itemsel);
  uFree(&m->name);
  uFree(&m->desc);
  uFree(&m);
}

// Returns 0 for equal and 1 for different, without an order. Marks are skipped on both sides,
// ASCII case is ignored, and a ends at a backspace while b ends at its length: "&Open\bX" equals
// "open".
int menuTextCmp(const char* a, const char* b, int32_t length) {
  auto skip = [](char c) { return c == '&' || c == '~'; };
  auto fold = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  };
  int32_t j = 0;
  for (;;) {
    while (*a && skip(*a)) ++a;
    while (j < length && skip(b[j])) ++j;
    const bool endA = !*a || *a == '\b', endB = j >= length;
    if (endA || endB) return endA && endB ? 0 : 1;
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(b[j]))) return 1;
    ++a;
    ++j;
  }
}

// Gives labels without a mark an '&' before a letter or digit that no other label uses. Marks
// already present are collected first, since they must not be taken again. A label whose
// characters are all in use stays unmarked.
void menuAssignMnemonics(std::span<const MenuTextSlot> entries) {
  const size_t n = std::min(entries.size(), static_cast<size_t>(kMaxMnemonics));
  bool used[36] = {};
  std::vector<bool> done(n, false);
  for (size_t e = 0; e < n; ++e) {
    const char* t = *entries[e].text;
    // Empty labels and plain separators need no mark and count as done.
    if (!t || labelLength(t) == 0 || std::strcmp(t, "-") == 0) {
      done[e] = true;
      continue;
    }
    const size_t len = labelLength(t);
    for (size_t i = 0; i + 1 < len; ++i) {
      if (t[i] != '&') continue;
      // A double '&' stands for the character itself and is not a mark.
      if (t[i + 1] == '&') {
        ++i;
        continue;
      }
      int slot = charSlot(static_cast<unsigned char>(t[i + 1]));
      if (slot >= 0) used[slot] = true;
      done[e] = true;
      break;
    }
  }
  // The first pass serves labels with exactly one capital or digit, the second those with several,
  // and the third allows small letters. For "Open", "Save" and "Save As" the first gives O and S;
  // the second finds S taken and marks "Save &As".
  for (int pass = 0; pass < 3; ++pass) {
    bool left = false;
    for (size_t e = 0; e < n; ++e) {
      if (done[e]) continue;
      char*& t = *entries[e].text;
      const size_t len = labelLength(t);
      if (pass == 0) {
        int capitals = 0;
        for (size_t i = 0; i < len; ++i) capitals += isMnemonicChar(static_cast<unsigned char>(t[i]), 0);
        if (capitals != 1) {
          left = true;
          continue;
        }
      }
      size_t at = len;
      for (size_t i = 0; i < len && at == len; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (isMnemonicChar(c, pass) && !used[charSlot(c)]) at = i;
      }
      if (at == len) {
        left = true;
        continue;
      }
      used[charSlot(static_cast<unsigned char>(t[at]))] = true;
      const size_t whole = std::strlen(t);
      // Two bytes more, for the '&' and the terminator. Since t refers to the caller's pointer, it
      // follows the text if the block moves.
      uAllocT(entries[e].text, entries[e].size, static_cast<int32_t>(whole + 2));
      // The count includes the terminator: marking "Open" at 0 moves five bytes.
      std::memmove(t + at + 1, t + at, whole - at + 1);
      t[at] = '&';
      done[e] = true;
    }
    if (!left) break;
  }
}

// Orders owner-drawn items by left edge and then by top, so that Windows, which fills a menu
// column by column, lays them out as their boxes say.
void menuSortPalette(UiMenu* m) {
  if (m->cnt < 3) return;
  auto before = [](const ActDesc& a, const ActDesc& b) {
    if (!(a.winFlags & MF_OWNERDRAW) || !(b.winFlags & MF_OWNERDRAW)) return false;
    return a.box[0] != b.box[0] ? a.box[0] < b.box[0] : a.box[1] < b.box[1];
  };
  // Insertion sort: stable, and "others compare equal" is not an ordering
  // that the library sorts accept.
  for (int32_t i = 2; i < m->cnt; ++i)
    for (int32_t j = i; j > 1 && before(m->desc[j], m->desc[j - 1]); --j) std::swap(m->desc[j], m->desc[j - 1]);
  const ActDesc* prev = nullptr;
  for (int32_t i = 1; i < m->cnt; ++i) {
    ActDesc& it = m->desc[i];
    if (!(it.winFlags & MF_OWNERDRAW)) continue;
    // The old break is removed first, since an earlier sort may have left it on an item that no
    // longer starts a column. With left edges 0, 0, 20, 20 the third item gets the break.
    it.winFlags &= static_cast<uint16_t>(~MF_MENUBREAK);
    if (prev && it.box[0] != prev->box[0]) it.winFlags |= MF_MENUBREAK;
    prev = &it;
  }
}

// Answers the measure and draw messages for menu items and returns 1; for other messages, other
// controls and unknown items it returns 0.
int32_t menuOwnerDraw(UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (!mi || mi->CtlType != ODT_MENU) return 0;
    const ActDesc* it = itemOfData(mi->itemData);
    if (!it) return 0;
    const int32_t check = LOWORD(GetMenuCheckMarkDimensions());
    // Windows adds the width of a check mark to owner-drawn menu items, so it is taken off here.
    // Boxes are inclusive: from 0 to 23 with a check mark of 15, the width is 23 - 15 + 1 = 9.
    mi->itemWidth = static_cast<UINT>(std::max(it->box[2] - it->box[0] - check + 1, 0));
    mi->itemHeight = static_cast<UINT>(std::max(it->box[3] - it->box[1] + 1, 0));
    return 1;
  }
  if (msg == WM_DRAWITEM) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (!d || d->CtlType != ODT_MENU) return 0;
    const ActDesc* it = itemOfData(d->itemData);
    if (!it) return 0;
    if (it->picFlags & kMenuSwatch) drawColorItem(*d, *it);
    else drawPicItem(*d, *it);
    return 1;
  }
  return 0;
}

HBITMAP menuMonoPicture(const uint8_t* data, int32_t length, int32_t width, int32_t* error) {
  *error = 0;
  if (width <= 0) {
    *error = FE_RANGECHECK;
    return HBITMAP{};
  }
  // Rows are top-down; set bits are ink, stored inverted so that ink shows
  // in the text colour when the picture is copied.
  const int32_t row = (width + 7) / 8, padded = (width + 15) / 16 * 2;
  // Bytes left over after the last full row are ignored. For a width of 20, a row is 3 bytes in
  // the data and 4 in the bitmap, as CreateBitmap expects rows of whole 16-bit words.
  const int32_t rows = length / row;
  if (rows <= 0) return HBITMAP{};
  std::vector<uint8_t> bits(static_cast<size_t>(padded) * static_cast<size_t>(rows), 0xFF);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < row; ++x)
      bits[static_cast<size_t>(y * padded + x)] = static_cast<uint8_t>(~data[y * row + x]);
  return CreateBitmap(width, rows, 1, 1, bits.data());
}

HBITMAP menuColorPicture(const uint8_t* data, int32_t length, int32_t width, bool second, int32_t* error) {
  *error = 0;
  if (width <= 0) {
    *error = FE_RANGECHECK;
    return HBITMAP{};
  }
  // The data is the pixel array of a 24-bit DIB without its padding: blue,
  // green, red per pixel, and the first row is the picture's bottom row.
  // Reading back ("colorpic" get) gives the same bytes.
  const int32_t row = 3 * width, stride = (row + 3) & ~3;
  int32_t rows = length / row, first = 0;
  // More than 23 rows are taken as two pictures of equal height, one after the other. Of 32 rows,
  // 0 to 15 are used normally and 16 to 31 when second is set.
  if (rows > 23) {
    rows /= 2;
    if (second) first = rows;
  }
  if (rows <= 0) return HBITMAP{};
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * static_cast<size_t>(rows), 0);
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(&bits[static_cast<size_t>(y * stride)], data + static_cast<ptrdiff_t>(first + y) * row,
                static_cast<size_t>(row));
  const BITMAPINFOHEADER header{40, width, rows, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HWND owner;
  HDC dc = outputDC(&owner);
  HBITMAP bmp = uiDibToBitmap(dc, header, bits.data());
  ReleaseDC(owner, dc);
  return bmp;
}

// Makes a bitmap that fits the device and fills it from the DIB; the caller owns the result.
HBITMAP uiDibToBitmap(HDC dc, const BITMAPINFOHEADER& header, const void* bits) {
  BITMAPINFO info{};
  info.bmiHeader = header;
  return CreateDIBitmap(dc, &header, CBM_INIT, bits, &info, DIB_RGB_COLORS);
}

void menuSelf(UiMenu** m, int32_t* index) {
  *m = ms.self;
  *index = ms.selfIndex;
}
void menuSetSelf(UiMenu* m, int32_t index) {
  ms.self = m;
  ms.selfIndex = m ? index : 0;
}
int32_t menuCmdSource() { return ms.cmdSource; }
void menuSetCmdSource(int32_t source) { ms.cmdSource = source; }

// Greys or enables the items of standard menus from a state word. The upper half of an item's mask
// picks the state bits to look at, the lower half gives their wanted values, and bit 31 turns the
// result round. With 0x00030001, state 1 enables and state 3 greys. A mask of 0 enables, whatever
// the "enable" key said before.
int menuOpMask(int32_t state) {
  for (UiMenu* m = ms.list; m; m = m->next) {
    if (m->tip != kMenuStd) continue;
    for (int32_t i = 1; i < m->cnt; ++i) {
      ActDesc& it = m->desc[i];
      const uint32_t mask = it.mask;
      const bool match = (static_cast<uint32_t>(state) & 0x7FFFu & (mask >> 16)) == (mask & 0x7FFFu);
      const bool enabled = match != ((mask & 0x80000000u) != 0);
      it.state = enabled ? (it.state & ~MF_GRAYED) : (it.state | MF_GRAYED);
      if (!m->hMenu) continue;
      // Entries that open a sub menu have no command id, so they are changed by position, with the
      // sub menu's handle passed again.
      if ((it.id & 0xFF) == 0xFF && it.sub) {
        if (it.sub->hMenu)
          ModifyMenuA(m->hMenu, static_cast<UINT>(i - 1), MF_BYPOSITION | MF_POPUP | it.state, it.sub->hMenu.v,
                      it.text);
      } else {
        EnableMenuItem(m->hMenu, it.id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
      }
    }
  }
  return 0;
}

int menuOpGetMenuSet(FeObj* out) { return feMakeArray(out, nullptr, 0); }

void menuInit() {
  // The class comes first: menuCheck refuses every record until it is set.
  ms.cls = objClassDefD("menu", 0, menuMethod);
  install<opSetTwoByteFlag>("aSetTwoByteFlag", "!I#");
  install<opFindName>("aMenuFindName", "OS#Q");
  install<opListPointer>("aMenuListPointer", "!#Q");
  install<opPrintSum>("aMenuPrintSum", "!");
  install<opPrint>("aMenuPrint", "!");
  install<opLog>("aMenuLog", "!");
  uiDefAChkl(&ms.keys, kKeys);
  cmdKeyInit();
  install<opCheckOne>("aMenuCheckOne", "QIO#I");
  install<opSetSelf>("aMenuSetSelf", "!QI");
  install<opSelf>("aMenuSelf", "#QI");
  install<opPopUp>("aMenuPopUp", "!Q[menu]3I");
  install<opMenu>("aMenu", "O#Q");
  install<opByName>("aMenuByName", "S#Q");
  install<opDraw>("aMenuDraw", "Q#i");
  install<menuOpDoExec>("aMenuDoExec", "QI");
  install<opSet>("aMenuSet", "O");
  install<cmdKeyOpCmdKeys>("aCmdKeys", "O");
}

void menuExit() {
  if (UiMenu* last = ms.lastPopup) {
    // Cleared before the release so that the module no longer points at a menu that may go with
    // it.
    ms.lastPopup = nullptr;
    menuRelease(last);
  }
  // Items give back their sub menus; what is left is held by script values,
  // which free their menus when the interpreter closes after this.
  for (bool again = true; again;) {
    again = false;
    for (UiMenu* r = ms.list; r && !again; r = r->next) {
      // A count of 0 means the menu was built but nobody took it, so no later release would free
      // it.
      if (r->ref == 0) {
        menuRelease(r);
        again = true;
        break;
      }
      for (int32_t i = 1; i < r->cnt; ++i)
        if (UiMenu* sub = r->desc[i].sub) {
          // Detached before the release, so that freeing the owning menu later does not drop the
          // same reference twice.
          r->desc[i].sub = nullptr;
          menuRelease(sub);
          again = true;
          break;
        }
    }
  }
  while (UiMenu* m = ms.list) unlink(m);
  uiAChklFree(&ms.keys);
  cmdKeyExit();
  menuCmdReset();
  // The class outlives the reset because script values freed after this still come through
  // menuMethod, which needs it to find the parent class.
  const uint16_t cls = ms.cls;
  ms = MenuState{};
  ms.cls = cls;
}
