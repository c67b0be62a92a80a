// Window classes: names are case-insensitive. Extra bytes are kept as one
// 8-byte slot per 4-byte index, so that a pointer stored at any index fits
// without overwriting its neighbour.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/src/window_class.h"

namespace platform::user {
namespace {

// Keeps the table of window classes and answers the calls that register, remove, look up and read
// or change them. The table is a process-wide list, filled with the built-in classes on first use,
// and findClass takes the first match in it. Registration puts new classes at the front, so list
// order decides which of two equal names wins. Calls that take a window reach its class through
// the window's own pointer, not by name, so a class must stay in the list while windows use it.
struct Classes {
  std::vector<std::unique_ptr<WindowClass>> list;
  ATOM nextAtom = 0xC000;
  // The class last found by name: controls are made many at a time. Any
  // change of the list forgets it.
  WindowClass* recent = nullptr;
};

// The controls, menus and dialogs register these names themselves; until
// they do, windows of these classes answer with DefWindowProcA.
constexpr const char* kBuiltIn[] = {"button", "edit", "listbox", "combobox", "scrollbar", "static",
                                    "MDICLIENT", "#32768", "#32770"};

// Built once, on the first call, and never deleted, so the table stays usable during static
// destruction. The nine built-in names take atoms 0xC000 to 0xC008, and the first registered class
// gets 0xC009.
Classes& classes() {
  static Classes* c = [] {
    auto* made = new Classes;
    for (const char* name : kBuiltIn) {
      auto cls = std::make_unique<WindowClass>();
      cls->name = name;
      cls->atom = made->nextAtom++;
      cls->proc = DefWindowProcA;
      cls->builtIn = true;
      made->list.push_back(std::move(cls));
    }
    return made;
  }();
  return *c;
}


WindowClass* classOf(HWND hwnd) {
  Window* w = lookup(hwnd);
  return w ? w->cls : nullptr;
}


}  // namespace

WindowClass* findClass(LPCSTR name) {
  if (!name) return nullptr;
  Classes& c = classes();
  // A class can also be named by its atom, passed as a small integer in the pointer. It must be
  // sorted out before the string_view below, which would read memory at that address.
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& cls : c.list)
      if (cls->atom == atom) return cls.get();
    return nullptr;
  }
  const std::string_view wanted(name);
  if (c.recent && equalNoCase(c.recent->name, wanted)) return c.recent;
  for (auto& cls : c.list)
    if (equalNoCase(cls->name, wanted)) return c.recent = cls.get();
  return nullptr;
}

// Folds only ASCII letters, whatever the locale: 'B' (66) becomes 98, 'b'. The size test comes
// first because std::equal gets no end for b and would read past a shorter one.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; };
           return lower(x) == lower(y);
         });
}

}  // namespace platform::user

using namespace platform::user;

PLATFORM_API ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName || !wc->lpfnWndProc ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 40000 || wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Classes& c = classes();
  // Registered classes stand ahead of built-ins, so a built-in found here means that no registered
  // class has this name yet.
  if (WindowClass* old = findClass(wc->lpszClassName)) {
    if (!old->builtIn) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
    // Our own control classes take over a built-in name; windows made before
    // keep the procedure they were created with.
  }
  auto cls = std::make_unique<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->atom = c.nextAtom++;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) cls->menuName = wc->lpszMenuName;
  cls->wndExtraBytes = wc->cbWndExtra;
  cls->clsExtraBytes = wc->cbClsExtra;
  cls->extra.assign(extraSlots(wc->cbClsExtra), 0);
  // Copied out now because cls is empty after the move into the list.
  ATOM atom = cls->atom;
  // The findClass call above may have left recent on the built-in that is erased next. Even if
  // that one stays, a leftover pointer would hide the new class from lookups by name.
  c.recent = nullptr;
  // Compares with cls->name, so it has to run before cls is moved. A built-in with live windows is
  // kept, since those windows still point to it.
  std::erase_if(c.list, [&](const std::unique_ptr<WindowClass>& old) {
    return old->builtIn && old->liveWindows == 0 && equalNoCase(old->name, cls->name);
  });
  c.list.insert(c.list.begin(), std::move(cls));  // found before a built-in that still has windows
  return atom;
}

// Accepts a name or an atom, and ignores the instance. Built-ins are reported as not existing.
PLATFORM_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  WindowClass* cls = findClass(className);
  if (!cls || cls->builtIn) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->liveWindows > 0) {
    SetLastError(kErrorClassHasWindows);
    return FALSE;
  }
  classes().recent = nullptr;
  // Matches by pointer, not name, so a built-in kept behind a registered class of the same name
  // survives and is found again.
  std::erase_if(classes().list, [cls](const std::unique_ptr<WindowClass>& c) { return c.get() == cls; });
  return TRUE;
}

PLATFORM_API int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  WindowClass* cls = classOf(hwnd);
  if (!cls) return 0;
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Leaves one byte for the terminator: "button" with size 4 gives "but" and returns 3.
  size_t n = std::min(cls->name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, cls->name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

PLATFORM_API ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  WindowClass* cls = classOf(hwnd);
  if (!cls) return 0;
  switch (index) {
    case GCLP_HBRBACKGROUND: return cls->background.v;
    case GCLP_HCURSOR: return cls->cursor.v;
    case GCLP_HICON: return cls->icon.v;
    case GCLP_HMODULE: return cls->instance.v;
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(cls->proc);
    case GCL_STYLE: return cls->style;
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(cls->wndExtraBytes);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(cls->clsExtraBytes);
    default: break;
  }
  size_t slot;
  if (!extraSlot(index, cls->extra.size(), &slot)) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  return static_cast<ULONG_PTR>(cls->extra[slot]);
}

PLATFORM_API ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  WindowClass* cls = classOf(hwnd);
  if (!cls) return 0;
  // Read before the switch overwrites the value, since the caller gets the previous one back.
  ULONG_PTR old = GetClassLongPtrA(hwnd, index);
  switch (index) {
    // Handles keep only the low 32 bits of the value.
    case GCLP_HBRBACKGROUND: cls->background = HBRUSH(static_cast<uint32_t>(value)); return old;
    case GCLP_HCURSOR: cls->cursor = HCURSOR(static_cast<uint32_t>(value)); return old;
    case GCLP_HICON: cls->icon = HICON(static_cast<uint32_t>(value)); return old;
    case GCLP_WNDPROC: cls->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GCL_STYLE: cls->style = static_cast<UINT>(value); return old;
    // The module and the two extra-byte counts can be read but have no case here, so their indexes
    // go on to the extraSlot check.
    default: break;
  }
  size_t slot;
  if (!extraSlot(index, cls->extra.size(), &slot)) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  cls->extra[slot] = value;
  return old;
}
