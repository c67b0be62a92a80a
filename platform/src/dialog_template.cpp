// The template reader and the builder that writes the same layout.

#include "platform/src/dialog_template.h"

#include <cstring>

#include "platform/win/kernel.h"

namespace platform::dialogs {
namespace {

// Reads the packed little-endian dialog template layout into a Template and writes the same layout
// from calls. readTemplate() goes through the block once with a Reader that checks each step
// against the end, and it fills the caller's Template only when the whole block has passed.
// DialogTemplateBuilder writes the header in its constructor, then appends items and raises the
// stored count in place, so its bytes form a complete template after each call. Field order and
// padding must stay the same on both sides.
constexpr WORD kOrdinal = 0xFFFF;
// Style and extended style (8 bytes), the item count (2) and four coordinates (8).
constexpr size_t kHeaderBytes = 18;
// Style and extended style (8 bytes), four coordinates (8) and the id (2).
constexpr size_t kItemBytes = 18;
constexpr int kMaxExtent = 0x7FFF;

struct Atom {
  WORD atom;
  const char* name;
};
constexpr Atom kAtoms[] = {{kDlgAtomButton, "button"},       {kDlgAtomEdit, "edit"},
                           {kDlgAtomStatic, "static"},       {kDlgAtomListBox, "listbox"},
                           {kDlgAtomScrollBar, "scrollbar"}, {kDlgAtomComboBox, "combobox"}};

// Cursor over the block. at_ never passes the end, so size() - at_ cannot wrap. A failed dword or
// string may already have moved the cursor, so callers stop at the first failure.
class Reader {
 public:
  explicit Reader(std::span<const BYTE> b) : b_(b) {}
  bool word(WORD* v) {
    if (b_.size() - at_ < 2) return false;
    *v = static_cast<WORD>(b_[at_] | b_[at_ + 1] << 8);
    at_ += 2;
    return true;
  }
  bool dword(DWORD* v) {
    WORD lo, hi;
    if (!word(&lo) || !word(&hi)) return false;
    *v = static_cast<DWORD>(lo) | static_cast<DWORD>(hi) << 16;
    return true;
  }
  // Coordinates are signed: the word 0xFFF6 reads as -10.
  bool coord(int* v) {
    WORD w;
    if (!word(&w)) return false;
    *v = static_cast<int16_t>(w);
    return true;
  }
  // A NUL-ended UTF-16 string, given back in the process code page.
  bool string(std::string* out) {
    std::vector<WCHAR> wide;
    for (WORD c;;) {
      if (!word(&c)) return false;
      if (c == 0) break;
      wide.push_back(c);
    }
    out->clear();
    // WideCharToMultiByte fails on a length of zero, so an empty string ends here. For others, the
    // first call measures and the second converts; with an explicit length no NUL is counted.
    if (wide.empty()) return true;
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    out->resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out->data(), n, nullptr, nullptr);
    return true;
  }
  // None (0), an ordinal (0xFFFF then a word) or a string.
  bool nameOrOrdinal(std::string* name, WORD* ordinal) {
    *ordinal = 0;
    name->clear();
    if (b_.size() - at_ < 2) return false;
    // The first word is only looked at, because it may be the first character of a string that
    // string() has to read from its start.
    WORD first = static_cast<WORD>(b_[at_] | b_[at_ + 1] << 8);
    if (first == 0) return word(&first);
    if (first == kOrdinal) return word(&first) && word(ordinal);
    return string(name);
  }
  bool align() {
    // Rounds up to a multiple of 4 from the start of the block: 18 becomes 20, and 20 stays.
    size_t to = (at_ + 3) & ~size_t{3};
    if (to > b_.size()) return false;
    at_ = to;
    return true;
  }
  bool skip(size_t n) {
    if (b_.size() - at_ < n) return false;
    at_ += n;
    return true;
  }
  size_t left() const { return b_.size() - at_; }

 private:
  std::span<const BYTE> b_;
  size_t at_ = 0;
};

bool extentOk(int cx, int cy) { return cx >= 0 && cy >= 0 && cx <= kMaxExtent && cy <= kMaxExtent; }

bool refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

// On failure *out is left as it was, and `why`, if given, names the reason.
bool readTemplate(std::span<const BYTE> block, Template* out, std::string* why) {
  Reader r(block);
  Template t;
  WORD count = 0, ordinal = 0;
  // With the whole header known to be there, the seven reads below cannot fail, so their results
  // are not tested.
  if (block.size() < kHeaderBytes) return refuse(why, "shorter than a template header");
  if (block[0] == 1 && block[1] == 0 && block[2] == 0xFF && block[3] == 0xFF)
    return refuse(why, "extended templates are not read");
  r.dword(&t.style);
  r.dword(&t.exStyle);
  r.word(&count);
  r.coord(&t.x);
  r.coord(&t.y);
  r.coord(&t.cx);
  r.coord(&t.cy);
  if (!extentOk(t.cx, t.cy)) return refuse(why, "dialog size out of range");
  // The menu is read only to step past it; nothing keeps it.
  std::string menu;
  if (!r.nameOrOrdinal(&menu, &ordinal)) return refuse(why, "menu name runs past the end");
  if (!r.nameOrOrdinal(&t.className, &ordinal)) return refuse(why, "class name runs past the end");
  if (ordinal) return refuse(why, "a dialog class by atom is not known");
  if (!r.string(&t.title)) return refuse(why, "title runs past the end");
  // The font fields exist only with this style bit. Reading them without it would swallow the
  // start of the items.
  if (t.style & DS_SETFONT) {
    if (!r.word(&t.pointSize) || !r.string(&t.face)) return refuse(why, "font runs past the end");
  }
  // Each item takes at least its fixed part and three words, so a count
  // the block cannot hold is refused before anything is reserved.
  if (count > r.left() / (kItemBytes + 6)) return refuse(why, "item count past the end");
  t.items.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    TemplateItem item;
    WORD id = 0, extra = 0;
    if (!r.align() || !r.dword(&item.style) || !r.dword(&item.exStyle) || !r.coord(&item.x) || !r.coord(&item.y) ||
        !r.coord(&item.cx) || !r.coord(&item.cy) || !r.word(&id))
      return refuse(why, "item runs past the end");
    if (!extentOk(item.cx, item.cy)) return refuse(why, "item size out of range");
    item.id = id;
    if (!r.nameOrOrdinal(&item.className, &ordinal)) return refuse(why, "item class runs past the end");
    if (ordinal) {
      for (const Atom& a : kAtoms)
        if (a.atom == ordinal) item.className = a.name;
      // nameOrOrdinal() emptied the name, so it is still empty only if no atom matched.
      if (item.className.empty()) return refuse(why, "item class atom not known");
    } else if (item.className.empty()) {
      return refuse(why, "item without a class");
    }
    if (!r.nameOrOrdinal(&item.text, &ordinal)) return refuse(why, "item text runs past the end");
    // Creation data is stepped over and not kept.
    if (!r.word(&extra) || !r.skip(extra)) return refuse(why, "item data runs past the end");
    t.items.push_back(std::move(item));
  }
  *out = std::move(t);
  return true;
}

}  // namespace platform::dialogs

namespace platform {
namespace {

void putWord(std::vector<BYTE>& b, WORD v) {
  b.push_back(static_cast<BYTE>(v & 0xFF));
  b.push_back(static_cast<BYTE>(v >> 8));
}
void putDword(std::vector<BYTE>& b, DWORD v) {
  putWord(b, static_cast<WORD>(v & 0xFFFF));
  putWord(b, static_cast<WORD>(v >> 16));
}
// Null is written like an empty string, as a single zero word.
void putString(std::vector<BYTE>& b, const char* s) {
  int len = s ? static_cast<int>(std::strlen(s)) : 0;
  std::vector<WCHAR> wide(static_cast<size_t>(len));
  if (len) MultiByteToWideChar(CP_ACP, 0, s, len, wide.data(), len);
  for (WCHAR c : wide) putWord(b, c);
  putWord(b, 0);
}
void putBox(std::vector<BYTE>& b, int x, int y, int cx, int cy) {
  for (int v : {x, y, cx, cy}) putWord(b, static_cast<WORD>(static_cast<int16_t>(v)));
}

}  // namespace

DialogTemplateBuilder::DialogTemplateBuilder(DWORD style, int x, int y, int cx, int cy, const char* title,
                                             WORD pointSize, const char* face) {
  // A face turns the style bit on. If the caller set the bit without a face, the size and an empty
  // name are still written, so the reader stays in step.
  if (face) style |= DS_SETFONT;
  putDword(bytes_, style);
  putDword(bytes_, 0);
  // Remembers where the count lies, so that item() can raise it later.
  countAt_ = bytes_.size();
  putWord(bytes_, 0);
  putBox(bytes_, x, y, cx, cy);
  putWord(bytes_, 0);  // no menu
  putWord(bytes_, 0);  // the dialog class
  putString(bytes_, title);
  if (style & DS_SETFONT) {
    putWord(bytes_, pointSize);
    putString(bytes_, face);
  }
}

DialogTemplateBuilder& DialogTemplateBuilder::item(WORD classAtom, const char* text, int id, DWORD style, int x, int y,
                                                   int cx, int cy) {
  // The atom travels as a small pointer value, which the other overload recognises by its size and
  // never follows.
  return item(reinterpret_cast<const char*>(static_cast<uintptr_t>(classAtom)), text, id, style, x, y, cx, cy);
}

// Appends one item. The padding goes in front of it, matching the reader's align(), so nothing is
// added after the last item.
DialogTemplateBuilder& DialogTemplateBuilder::item(const char* className, const char* text, int id, DWORD style, int x,
                                                   int y, int cx, int cy) {
  while (bytes_.size() % 4) bytes_.push_back(0);
  putDword(bytes_, style);
  putDword(bytes_, 0);
  putBox(bytes_, x, y, cx, cy);
  putWord(bytes_, static_cast<WORD>(id));
  if (reinterpret_cast<uintptr_t>(className) <= 0xFFFF) {
    putWord(bytes_, 0xFFFF);
    putWord(bytes_, static_cast<WORD>(reinterpret_cast<uintptr_t>(className)));
  } else {
    putString(bytes_, className);
  }
  putString(bytes_, text);
  putWord(bytes_, 0);  // no creation data
  // Takes the count from its two bytes, low byte first, and puts it back raised by one.
  WORD count = static_cast<WORD>(bytes_[countAt_] | bytes_[countAt_ + 1] << 8);
  ++count;
  bytes_[countAt_] = static_cast<BYTE>(count & 0xFF);
  bytes_[countAt_ + 1] = static_cast<BYTE>(count >> 8);
  return *this;
}

}  // namespace platform
