// The "edit" class, single- and multi-line. The text is the window's own
// title (code-page bytes; CR LF ends a line in multi-line fields), so
// WM_GETTEXT and GetWindowTextA read it as for any window. Every change by
// the user, EM_REPLACESEL or WM_SETTEXT tells the parent EN_UPDATE, then
// EN_CHANGE.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/src/controls.h"
#include "platform/src/scrollbar.h"
#include "platform/src/user_internal.h"
#include "platform/win/clipboard.h"

namespace platform::controls {
namespace {

// Runs an edit field as a window procedure over two stores: the bytes in the window's title, and a
// per-window Edit record holding selection, scroll offsets, limit and flags. editProc looks the
// record up for each message and passes keys, mouse and scrolling to helpers. Typing, pasting,
// deleting and EM_REPLACESEL meet in replaceSelection, which writes the text, moves the caret,
// then calls refresh and changed. Line starts are not stored but worked out from the text where
// they are needed. Messages to the parent can end the field, which is why several steps look the
// record up again.
constexpr int kMargin = 2;
// In force until EM_SETLIMITTEXT sets another limit. It counts bytes, so a CR LF uses up two.
constexpr size_t kDefaultLimit = 32767;
// The ceiling for EM_SETLIMITTEXT, and also what a request of zero gives.
constexpr size_t kLargestLimit = 0x7FFFFFFE;

// anchor and caret are byte offsets into the title, and either may be the larger; selStart and
// selEnd put them in order. Equal values mean a bare caret with nothing selected. WM_SETTEXT
// zeroes both, because old offsets could lie past the end of the new text.
struct Edit {
  size_t anchor = 0, caret = 0;  // the selection runs between them
  size_t limit = kDefaultLimit;
  HFONT font;
  bool focus = false;
  bool selecting = false;  // the mouse is held
  bool canUndo = false;
  int firstLine = 0;  // multi-line: the top line shown
  int scrollX = 0;    // pixels scrolled to the left
  bool barsStale = false;   // the text changed while the drawing was held
  bool barsUndrawn = false;  // worked out since, not drawn yet
};

// The table is built on the first call, so it does not depend on the order in which static objects
// are set up. A record exists from WM_NCCREATE to WM_NCDESTROY; outside that span find gives null.
StateTable<Edit>& edits() {
  static StateTable<Edit> table;
  return table;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }
bool multiLine(HWND h) { return (styleOf(h) & ES_MULTILINE) != 0; }
// The field's text; empty once the handle went stale (messages sent while
// the field is being destroyed).
std::string& textOf(HWND h) {
  static std::string none;
  if (user::Window* w = user::lookup(h, 0)) return w->title;
  // Callers get a writable reference and may have stored text here, so the shared fallback is
  // emptied before each use.
  none.clear();
  return none;
}

size_t selStart(const Edit& e) { return std::min(e.anchor, e.caret); }
size_t selEnd(const Edit& e) { return std::max(e.anchor, e.caret); }

// Where each line starts: after each CR LF in multi-line fields.
std::vector<size_t> lineStarts(const std::string& t, bool multi) {
  // Even an empty text has one line, starting at 0, so the result is never empty and lineOf has
  // something to find. "ab\r\ncd" gives 0 and 4; a text ending in CR LF gets a last, empty line
  // starting at its end.
  std::vector<size_t> starts{0};
  if (!multi) return starts;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] == '\r' && t[i + 1] == '\n') starts.push_back(i + 2);
  return starts;
}

int lineOf(const std::vector<size_t>& starts, size_t pos) {
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

size_t lineEnd(const std::string& t, const std::vector<size_t>& starts, int line) {
  if (static_cast<size_t>(line) + 1 < starts.size()) return starts[static_cast<size_t>(line) + 1] - 2;
  return t.size();
}

// Measures text in the control's font.
class Measure {
 public:
  // Holds a device context with the control's font selected for as long as the object lives. When
  // GetDC fails, the default height of 16 and width of 8 stand in, so layout still gets usable
  // numbers. The height is kept at 1 or more because other code divides by it.
  explicit Measure(HWND h, HFONT font) : h_(h), dc_(GetDC(h)) {
    if (dc_) old_ = SelectObject(dc_, drawingFont(font));
    TEXTMETRICA tm;
    if (dc_ && GetTextMetricsA(dc_, &tm)) lineHeight_ = std::max<int>(tm.tmHeight, 1), average_ = tm.tmAveCharWidth;
  }
  ~Measure() {
    if (!dc_) return;
    // The former font goes back in before the context is released, so the control's font is not
    // left selected in it.
    SelectObject(dc_, old_);
    ReleaseDC(h_, dc_);
  }
  // Copies are forbidden because two objects would release the same device context.
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  int width(const char* s, size_t n) const {
    if (!dc_) return static_cast<int>(n) * average_;
    SIZE size{};
    GetTextExtentPoint32A(dc_, s, static_cast<int>(n), &size);
    return size.cx;
  }
  int lineHeight() const { return lineHeight_; }
  int average() const { return std::max(average_, 1); }

 private:
  HWND h_;
  HDC dc_;
  HGDIOBJ old_;
  int lineHeight_ = 16;
  int average_ = 8;
};

// Counts whole lines only: a height of 100 with lines of 16 gives 6. At least 1 is reported even
// for a field lower than one line, so that scrollCaret can still put the caret's line on top.
int visibleLines(HWND h, const Measure& m) { return std::max(1, clientRect(h).bottom / m.lineHeight()); }

// The character position nearest a client point.
size_t positionAt(HWND h, const Edit& e, const Measure& m, POINT p) {
  const std::string& t = textOf(h);
  auto starts = lineStarts(t, multiLine(h));
  // A point above the field counts as one line above the top one, and a point below it as a line
  // further down. That is how dragging outside the field scrolls it, once moveCaret brings the
  // caret into view.
  int line = multiLine(h) ? e.firstLine + (p.y < 0 ? -1 : p.y / m.lineHeight()) : 0;
  line = std::clamp(line, 0, static_cast<int>(starts.size()) - 1);
  size_t from = starts[static_cast<size_t>(line)], to = lineEnd(t, starts, line);
  // Turns the client x into a distance from the line's start, undoing the margin and the scrolling
  // that draw applies.
  int x = p.x - kMargin + e.scrollX;
  size_t best = from;
  int bestDistance = std::abs(x);
  // Each prefix is measured whole rather than by adding up single characters. A later position
  // wins only when strictly nearer, so a tie keeps the earlier one; a point right of the text ends
  // at the line's end.
  for (size_t i = from + 1; i <= to; ++i) {
    int d = std::abs(x - m.width(t.data() + from, i - from));
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// The bars' range, page and position from the text, drawn or not.
void setBars(HWND h, const Edit& e, const Measure& m, BOOL draw) {
  DWORD style = styleOf(h);
  if (!(style & (WS_VSCROLL | WS_HSCROLL))) return;
  const std::string& t = textOf(h);
  auto starts = lineStarts(t, multiLine(h));
  SCROLLINFO info;
  // SIF_DISABLENOSCROLL keeps a bar in place, greyed, when everything fits; without it the bar
  // would vanish and the client area would change size.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  if (style & WS_VSCROLL) {
    // The range counts from 0, so ten lines give 0 to 9, in the same unit as firstLine.
    info.nMax = static_cast<int>(starts.size()) - 1;
    info.nPage = static_cast<UINT>(visibleLines(h, m));
    info.nPos = e.firstLine;
    SetScrollInfo(h, SB_VERT, &info, draw);
  }
  if (style & WS_HSCROLL) {
    // The widest line sets the range, so every line of the text is measured here. This is the cost
    // that updateBars puts off while drawing is held.
    int widest = 0;
    for (int i = 0; i < static_cast<int>(starts.size()); ++i)
      widest = std::max(widest, m.width(t.data() + starts[static_cast<size_t>(i)], lineEnd(t, starts, i) - starts[static_cast<size_t>(i)]));
    info.nMax = widest + 2 * kMargin;
    info.nPage = static_cast<UINT>(clientRect(h).right);
    info.nPos = e.scrollX;
    SetScrollInfo(h, SB_HORZ, &info, draw);
  }
}

bool redrawHeld(HWND h) {
  const user::Window* w = user::lookup(h, 0);
  return w && !w->redraw;
}

// While WM_SETREDRAW holds the drawing back the bars are worked out once,
// when it is let go, and drawn at the next paint: a log appending line after
// line would otherwise measure every line and draw both bars for each one.
void updateBars(HWND h, Edit& e, const Measure& m) {
  if (redrawHeld(h)) {
    e.barsStale = true;
    return;
  }
  setBars(h, e, m, TRUE);
}

// Changes the scroll offsets only as far as needed to show the caret; bars and pixels are left to
// the caller.
void scrollCaret(HWND h, Edit& e, const Measure& m) {
  const std::string& t = textOf(h);
  auto starts = lineStarts(t, multiLine(h));
  int line = lineOf(starts, e.caret);
  if (multiLine(h)) {
    int shown = visibleLines(h, m);
    if (line < e.firstLine) e.firstLine = line;
    if (line >= e.firstLine + shown) e.firstLine = line - shown + 1;
  }
  int x = m.width(t.data() + starts[static_cast<size_t>(line)], e.caret - starts[static_cast<size_t>(line)]);
  int room = std::max(1, clientRect(h).right - 2 * kMargin);
  // Jumps a third of the width beyond the caret, so that typing at an edge does not scroll at
  // every character. With room 300 and offset 0, a caret at 320 gives 320 - 300 + 100 = 120, which
  // leaves it 200 pixels into the view.
  if (x < e.scrollX) e.scrollX = std::max(0, x - room / 3);
  else if (x > e.scrollX + room) e.scrollX = x - room + room / 3;
}

void draw(HDC dc, HWND h) {
  Edit* found = edits().find(h);
  if (!found) return;
  DWORD style = styleOf(h);
  bool greyField = (style & ES_READONLY) || !IsWindowEnabled(h);
  HBRUSH brush = parentColours(h, dc, greyField ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  // The parent is asked for its colours just before and may destroy the field while answering, so
  // the record is looked up again rather than using the earlier pointer.
  Edit* e = edits().find(h);
  if (!e) return;
  RECT r = clientRect(h);
  FillRect(dc, &r, brush);
  HGDIOBJ oldFont = SelectObject(dc, drawingFont(e->font));
  TEXTMETRICA tm;
  int lineHeight = GetTextMetricsA(dc, &tm) ? std::max<int>(tm.tmHeight, 1) : 16;
  // Keeps the text colour in effect after the parent was asked, as selected runs overwrite it and
  // the run after them needs it back.
  COLORREF ink = GetTextColor(dc);
  const std::string& t = textOf(h);
  auto starts = lineStarts(t, (style & ES_MULTILINE) != 0);
  bool showSelection = e->focus || (style & ES_NOHIDESEL);
  // A hidden selection becomes the empty range 0 to 0, which leaves the middle run empty on each
  // line and so draws the text plain.
  size_t s0 = showSelection ? selStart(*e) : 0, s1 = showSelection ? selEnd(*e) : 0;
  auto width = [&](size_t from, size_t n) {
    SIZE size{};
    GetTextExtentPoint32A(dc, t.data() + from, static_cast<int>(n), &size);
    return static_cast<int>(size.cx);
  };
  for (int line = e->firstLine; line < static_cast<int>(starts.size()); ++line) {
    int y = (line - e->firstLine) * lineHeight;
    if (y >= r.bottom) break;
    size_t from = starts[static_cast<size_t>(line)], to = lineEnd(t, starts, line);
    int x = kMargin - e->scrollX;
    // Three runs: before, inside and after the selection.
    const size_t cuts[] = {from, std::clamp(s0, from, to), std::clamp(s1, from, to), to};
    // Clamping keeps the cuts in order on lines the selection misses or only touches. For a line
    // from 10 to 20 and a selection from 15 to 40 they are 10, 15, 20 and 20, so the last run is
    // empty and skipped.
    for (int run = 0; run < 3; ++run) {
      size_t a = cuts[run], b = cuts[run + 1];
      if (b <= a) continue;
      bool selected = run == 1;
      SetBkMode(dc, selected ? OPAQUE : TRANSPARENT);
      if (selected) {
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, ink);
      }
      TextOutA(dc, x, y, t.data() + a, static_cast<int>(b - a));
      x += width(a, b - a);
    }
    // The caret is painted as part of the text, one pixel wide, only with the focus and no
    // selection. Both ends of the line count; the next line starts two bytes after this one's end,
    // so the caret shows on one line only.
    if (e->focus && s0 == s1 && e->caret >= from && e->caret <= to) {
      int cx = kMargin - e->scrollX + width(from, e->caret - from);
      RECT caret{cx, y, cx + 1, y + lineHeight};
      FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
  }
  SelectObject(dc, oldFont);
}

void redraw(HWND h) { drawNow(h, draw); }

// The bars as they stand, when they changed while the drawing was held.
void drawHeldBars(HWND h, Edit& e) {
  user::Window* w = user::lookup(h, 0);
  if (!e.barsUndrawn || !w || !w->redraw || !IsWindowVisible(h)) return;
  e.barsUndrawn = false;
  if (HDC dc = GetWindowDC(h)) {
    scrollbar::paintWindowBars(w, dc);
    ReleaseDC(h, dc);
  }
}

// After the selection or the text moved: caret in view, bars, pixels.
void refresh(HWND h) {
  Edit* e = edits().find(h);
  if (!e) return;
  {
    Measure m(h, e->font);
    scrollCaret(h, *e, m);
    updateBars(h, *e, m);
  }
  redraw(h);
}

void changed(HWND h) {
  notify(h, EN_UPDATE);
  // The parent may destroy the field while handling EN_UPDATE, so EN_CHANGE goes out only if the
  // window still exists.
  if (IsWindow(h)) notify(h, EN_CHANGE);
}

// Replaces the selection. The user's input (`typed`) is refused on a
// read-only field and, without auto-scrolling, when it would not fit the
// field; text over the limit is cut and the parent told EN_MAXTEXT.
// Returns whether anything changed.
bool replaceSelection(HWND h, std::string insert, bool typed) {
  Edit* e = edits().find(h);
  if (!e) return false;
  DWORD style = styleOf(h);
  if (typed && (style & ES_READONLY)) return false;
  std::string& t = textOf(h);
  size_t s0 = selStart(*e), s1 = selEnd(*e);
  // The selected bytes are about to go, so they count as free. With a limit of 10, a text of 8 and
  // 3 selected, 5 remain and the room is 5. The comparison comes first because the sizes are
  // unsigned and a text already over the limit would wrap the subtraction.
  size_t room = t.size() - (s1 - s0) >= e->limit ? 0 : e->limit - (t.size() - (s1 - s0));
  // Tells an insertion cut down to nothing, which counts as refused, from a deletion, which passes
  // an empty text on purpose.
  bool asked = !insert.empty();
  bool full = insert.size() > room;
  if (full) {
    insert.resize(room);
    if (insert.size() && insert.back() == '\r') insert.pop_back();  // never half a line end
  }
  std::string after = t.substr(0, s0) + insert + t.substr(s1);
  if (typed && !full && asked) {
    // Without auto-scrolling, what the user adds must fit the field.
    Measure m(h, e->font);
    bool multi = (style & ES_MULTILINE) != 0;
    if (!multi && !(style & ES_AUTOHSCROLL) && m.width(after.data(), after.size()) > clientRect(h).right - 2 * kMargin)
      full = true, insert.clear();
    if (multi && !(style & ES_AUTOVSCROLL) &&
        static_cast<int>(lineStarts(after, true).size()) * m.lineHeight() > clientRect(h).bottom)
      full = true, insert.clear();
  }
  if (full) {
    notify(h, EN_MAXTEXT);
    // EN_MAXTEXT runs the parent's code, after which the record may be gone.
    if (!(e = edits().find(h))) return false;
  }
  // Input refused whole leaves the selection standing.
  if ((asked && insert.empty()) || (!asked && s0 == s1)) return false;
  after = textOf(h).substr(0, s0) + insert + textOf(h).substr(std::min(s1, textOf(h).size()));
  textOf(h) = std::move(after);
  // The selection collapses to a caret behind the inserted text. This has to come before refresh,
  // which measures up to the caret in the new text.
  e->anchor = e->caret = s0 + insert.size();
  e->canUndo = true;
  refresh(h);
  changed(h);
  return true;
}

// The position one character before or after `p`; a CR LF counts as one.
size_t previous(const std::string& t, size_t p) {
  if (p >= 2 && t[p - 2] == '\r' && t[p - 1] == '\n') return p - 2;
  return p ? p - 1 : 0;
}
size_t following(const std::string& t, size_t p) {
  if (p + 1 < t.size() && t[p] == '\r' && t[p + 1] == '\n') return p + 2;
  return std::min(p + 1, t.size());
}

// With extend the anchor stays and the selection grows or shrinks from it; otherwise anchor and
// caret meet and the selection is gone.
void moveCaret(HWND h, Edit& e, size_t to, bool extend) {
  e.caret = to;
  if (!extend) e.anchor = to;
  refresh(h);
}

void keyDown(HWND h, Edit& e, WPARAM vk) {
  const std::string& t = textOf(h);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  auto starts = lineStarts(t, multiLine(h));
  int line = lineOf(starts, e.caret);
  switch (vk) {
    case VK_LEFT: moveCaret(h, e, previous(t, e.caret), shift); return;
    case VK_RIGHT: moveCaret(h, e, following(t, e.caret), shift); return;
    case VK_HOME: moveCaret(h, e, ctrl ? 0 : starts[static_cast<size_t>(line)], shift); return;
    case VK_END: moveCaret(h, e, ctrl ? t.size() : lineEnd(t, starts, line), shift); return;
    case VK_UP:
    case VK_DOWN: {
      int to = line + (vk == VK_UP ? -1 : 1);
      if (!multiLine(h) || to < 0 || to >= static_cast<int>(starts.size())) return;
      Measure m(h, e.font);
      // Up and down keep the caret's pixel distance rather than its character count, since widths
      // differ. The margin and scroll offset added here are taken off again by positionAt, which
      // picks the nearest position on the new line.
      int x = m.width(t.data() + starts[static_cast<size_t>(line)], e.caret - starts[static_cast<size_t>(line)]);
      POINT p{x + kMargin - e.scrollX, (to - e.firstLine) * m.lineHeight()};
      size_t pos = positionAt(h, e, m, p);
      moveCaret(h, e, pos, shift);
      return;
    }
    case VK_DELETE:
      if (shift) {
        SendMessageA(h, WM_CUT, 0, 0);
      } else if (selStart(e) == selEnd(e)) {
        if (styleOf(h) & ES_READONLY) return;
        // With nothing selected, the next character is selected first and then replaced by
        // nothing, so a CR LF goes as a whole. At the end of the text the range stays empty and
        // replaceSelection changes nothing. Backspace does the same with the anchor moved back.
        e.caret = following(t, e.caret);
        replaceSelection(h, "", true);
      } else {
        SendMessageA(h, WM_CLEAR, 0, 0);
      }
      return;
    case VK_INSERT:
      if (ctrl) SendMessageA(h, WM_COPY, 0, 0);
      else if (shift) SendMessageA(h, WM_PASTE, 0, 0);
      return;
    default: return;
  }
}

// Ctrl with a letter arrives in WM_CHAR as the letter's place in the alphabet: C is 3, V is 22, X
// is 24.
constexpr WPARAM kCtrlC = 3, kCtrlV = 0x16, kCtrlX = 0x18;

void typed(HWND h, Edit& e, WPARAM ch) {
  switch (ch) {
    case kCtrlC: SendMessageA(h, WM_COPY, 0, 0); return;
    case kCtrlV: SendMessageA(h, WM_PASTE, 0, 0); return;
    case kCtrlX: SendMessageA(h, WM_CUT, 0, 0); return;
    case VK_BACK:
      if (styleOf(h) & ES_READONLY) return;
      if (selStart(e) == selEnd(e)) e.anchor = previous(textOf(h), e.caret);
      replaceSelection(h, "", true);
      return;
    case VK_RETURN:
      if (multiLine(h)) replaceSelection(h, "\r\n", true);
      return;
    default:
      // A tab is text only in a multi-line field. Other codes below 0x20 are dropped here, so
      // control keys leave no bytes in the text.
      if (ch == '\t' ? multiLine(h) : ch >= 0x20 && ch <= 0xFF)
        replaceSelection(h, std::string(1, static_cast<char>(ch)), true);
  }
}

void scrollBy(HWND h, Edit& e, int lines, int pixels) {
  const std::string& t = textOf(h);
  int count = static_cast<int>(lineStarts(t, multiLine(h)).size());
  e.firstLine = std::clamp(e.firstLine + lines, 0, std::max(0, count - 1));
  e.scrollX = std::max(0, e.scrollX + pixels);
  Measure m(h, e.font);
  updateBars(h, e, m);
}

void scrollMessage(HWND h, Edit& e, UINT msg, WPARAM wParam) {
  Measure m(h, e.font);
  bool vertical = msg == WM_VSCROLL;
  int page = vertical ? visibleLines(h, m) : clientRect(h).right;
  int line = vertical ? 1 : m.average();
  // Each command sets a target position, and scrollBy gets the difference from the present one.
  // Vertical positions count lines, horizontal ones pixels.
  int now = vertical ? e.firstLine : e.scrollX, to = now;
  switch (LOWORD(static_cast<DWORD>(wParam))) {
    case SB_LINEUP: to -= line; break;
    case SB_LINEDOWN: to += line; break;
    case SB_PAGEUP: to -= page; break;
    case SB_PAGEDOWN: to += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = HIWORD(static_cast<DWORD>(wParam)); break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = 0x7FFFFFF; break;
    // Other codes, such as SB_ENDSCROLL, move nothing and so skip the redraw.
    default: return;
  }
  if (vertical) scrollBy(h, e, to - now, 0);
  else scrollBy(h, e, 0, to - now);
  redraw(h);
}

LRESULT lineQuery(HWND h, Edit& e, UINT msg, WPARAM wParam, LPARAM lParam) {
  const std::string& t = textOf(h);
  auto starts = lineStarts(t, multiLine(h));
  int count = static_cast<int>(starts.size());
  // Takes the low 32 bits as signed, so a -1 passed as 0xFFFFFFFF is still negative. Below zero
  // the queries mean the current selection or caret instead of an index.
  auto index = static_cast<int64_t>(static_cast<int32_t>(wParam));
  switch (msg) {
    case EM_GETLINECOUNT: return count;
    case EM_LINEFROMCHAR:
      return lineOf(starts, index < 0 ? selStart(e) : std::min(static_cast<size_t>(index), t.size()));
    case EM_LINEINDEX:
      if (index < 0) return static_cast<LRESULT>(starts[static_cast<size_t>(lineOf(starts, e.caret))]);
      return index < count ? static_cast<LRESULT>(starts[static_cast<size_t>(index)]) : -1;
    case EM_LINELENGTH: {
      if (index < 0) {
        // The characters left unselected on the lines the selection touches.
        int a = lineOf(starts, selStart(e)), b = lineOf(starts, selEnd(e));
        // In a single line "abcdef" with 2 to 4 selected, this gives 2 before plus 2 after, so 4.
        return static_cast<LRESULT>((selStart(e) - starts[static_cast<size_t>(a)]) + (lineEnd(t, starts, b) - selEnd(e)));
      }
      int line = lineOf(starts, std::min(static_cast<size_t>(index), t.size()));
      return static_cast<LRESULT>(lineEnd(t, starts, line) - starts[static_cast<size_t>(line)]);
    }
    case EM_GETLINE: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      int line = multiLine(h) ? static_cast<int>(index) : 0;
      if (!buffer || line < 0 || line >= count) return 0;
      // The caller puts the buffer's size in its first two bytes, low byte first, so it is read
      // before the copy overwrites them. No NUL is added: the returned count is the only mark of
      // where the line ends.
      size_t size = static_cast<uint8_t>(buffer[0]) | static_cast<size_t>(static_cast<uint8_t>(buffer[1])) << 8;
      size_t from = starts[static_cast<size_t>(line)], n = std::min(lineEnd(t, starts, line) - from, size);
      std::copy_n(t.data() + from, n, buffer);
      return static_cast<LRESULT>(n);
    }
    default: return 0;
  }
}

// Puts the selection on the clipboard as CF_TEXT; false when it could not.
bool copySelection(HWND h, const Edit& e) {
  size_t s0 = selStart(e), n = selEnd(e) - s0;
  if (!n) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n + 1);
  auto* bytes = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (!bytes) {
    if (block) GlobalFree(block);
    return false;
  }
  std::copy_n(textOf(h).data() + s0, n, bytes);
  bytes[n] = '\0';
  GlobalUnlock(block);
  if (!OpenClipboard(h)) {
    GlobalFree(block);
    return false;
  }
  // Emptying comes first: it drops the old contents and makes this window the clipboard's owner.
  bool ok = EmptyClipboard() && SetClipboardData(CF_TEXT, HANDLE(block.v));
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

// The clipboard's text up to its first NUL, empty when it holds none.
std::string clipboardText(HWND h) {
  std::string text;
  if (!OpenClipboard(h)) return text;
  HANDLE data = GetClipboardData(CF_TEXT);
  HGLOBAL block(data.v);
  if (const auto* bytes = data ? static_cast<const char*>(GlobalLock(block)) : nullptr) {
    // The search for the NUL stops at the block's size, so a block without one is still read only
    // to its end. The block stays the clipboard's: it is unlocked, not freed, and copied before
    // the clipboard is closed.
    size_t size = GlobalSize(block);
    text.assign(bytes, std::find(bytes, bytes + size, '\0'));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

LRESULT editProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Edit* e = edits().find(h);
  // Without a record, a message gets the default handling; only WM_NCCREATE goes on, as it makes
  // the record.
  if (!e && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: edits().make(h); return DefWindowProcA(h, msg, wParam, lParam);
    case WM_NCDESTROY: edits().drop(h); return DefWindowProcA(h, msg, wParam, lParam);
    case WM_GETDLGCODE:
      // DLGC_WANTALLKEYS lets Enter and Tab reach a multi-line field instead of working the
      // dialog's default button and tab order.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (multiLine(h) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
      e->font = HFONT(static_cast<uint32_t>(wParam));
      if (LOWORD(static_cast<uint64_t>(lParam))) refresh(h);
      return 0;
    case WM_GETFONT: return e->font.v;
    case WM_SETTEXT: {
      // The program's text replaces everything directly: neither the limit nor ES_READONLY is
      // applied, and a null pointer counts as empty text.
      textOf(h) = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      e->anchor = e->caret = 0;
      e->firstLine = e->scrollX = 0;
      e->canUndo = false;
      refresh(h);
      changed(h);
      return TRUE;
    }
    case WM_ENABLE: redraw(h); return 0;
    // Reports the background as erased, since draw fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_SETREDRAW: {
      // The default handling runs first, so the drawing flag is up to date before the bars are
      // dealt with.
      LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
      if (wParam && e->barsStale) {
        e->barsStale = false;
        e->barsUndrawn = true;
        Measure m(h, e->font);
        setBars(h, *e, m, FALSE);
      }
      return r;
    }
    case WM_PAINT:
      drawHeldBars(h, *e);
      return paintMessage(h, draw);
    case WM_SIZE: refresh(h); return 0;
    case WM_SETFOCUS:
      e->focus = true;
      redraw(h);
      notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focus = false;
      e->selecting = false;
      redraw(h);
      notify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      focusOnClick(h);
      // Moving the focus runs handlers that may destroy the field, so the record is looked up
      // anew.
      if (!(e = edits().find(h))) return 0;
      size_t at;
      {
        Measure m(h, e->font);
        at = positionAt(h, *e, m, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      e->selecting = true;
      SetCapture(h);
      moveCaret(h, *e, at, (wParam & MK_SHIFT) != 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e->selecting && GetCapture() == h) {
        size_t at;
        {
          Measure m(h, e->font);
          at = positionAt(h, *e, m, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        }
        // Moves within the same character position are skipped, which saves a full refresh for
        // each.
        if (at != e->caret) moveCaret(h, *e, at, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (e->selecting) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure.
        e->selecting = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: e->selecting = false; return 0;
    case WM_KEYDOWN: keyDown(h, *e, wParam); return 0;
    case WM_CHAR: typed(h, *e, wParam); return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // A zero lParam marks the window's own bars; a scroll bar control would send its handle.
      if (lParam == 0) scrollMessage(h, *e, msg, wParam);
      return 0;
    case EM_GETSEL: {
      auto s0 = static_cast<DWORD>(selStart(*e)), s1 = static_cast<DWORD>(selEnd(*e));
      if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = s0;
      if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = s1;
      // The result packs two 16-bit halves, so an offset above 65535 makes it -1. The two
      // pointers, where given, still receive the full values.
      return s0 > 0xFFFF || s1 > 0xFFFF ? -1 : static_cast<LRESULT>(MAKELONG(static_cast<WORD>(s0), static_cast<WORD>(s1)));
    }
    case EM_SETSEL: {
      auto start = static_cast<int32_t>(wParam), end = static_cast<int32_t>(lParam);
      size_t size = textOf(h).size();
      if (start == -1) {
        e->anchor = e->caret;
      } else {
        e->anchor = std::min(static_cast<size_t>(std::max(start, 0)), size);
        // A negative end means the end of the text, so 0 and -1 select everything. Nothing scrolls
        // here; EM_SCROLLCARET brings the caret into view.
        e->caret = end < 0 ? size : std::min(static_cast<size_t>(end), size);
      }
      redraw(h);
      return 0;
    }
    case EM_REPLACESEL: {
      auto* text = reinterpret_cast<LPCSTR>(lParam);
      bool undoable = wParam != 0;
      // The program's text skips the read-only and fitting checks but not the limit.
      // replaceSelection has just set canUndo, so the caller's wish is stored afterwards, provided
      // the field outlived its notifications.
      if (replaceSelection(h, text ? text : "", false) && (e = edits().find(h))) e->canUndo = undoable;
      return 0;
    }
    case EM_SETLIMITTEXT: e->limit = wParam ? std::min<size_t>(wParam, kLargestLimit) : kLargestLimit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e->limit);
    case EM_CANUNDO: return e->canUndo;
    case EM_EMPTYUNDOBUFFER: e->canUndo = false; return 0;
    case EM_SETREADONLY: {
      DWORD style = styleOf(h);
      SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      redraw(h);
      return TRUE;
    }
    case EM_GETFIRSTVISIBLELINE: return e->firstLine;
    case EM_LINESCROLL: {
      if (!multiLine(h)) return FALSE;
      Measure m(h, e->font);
      // wParam counts characters and becomes pixels at the font's average width; lParam counts
      // lines.
      scrollBy(h, *e, static_cast<int>(lParam), static_cast<int>(static_cast<int32_t>(wParam)) * m.average());
      redraw(h);
      return TRUE;
    }
    case EM_SCROLLCARET: refresh(h); return TRUE;
    case EM_GETLINECOUNT:
    case EM_LINEFROMCHAR:
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_GETLINE: return lineQuery(h, *e, msg, wParam, lParam);
    case WM_CLEAR:
      if (!(styleOf(h) & ES_READONLY) && selStart(*e) != selEnd(*e)) replaceSelection(h, "", true);
      return 0;
    case WM_COPY: copySelection(h, *e); return 0;
    case WM_CUT:
      // A read-only field keeps its text, and so does a failed copy.
      if (!(styleOf(h) & ES_READONLY) && selStart(*e) != selEnd(*e) && copySelection(h, *e))
        replaceSelection(h, "", true);
      return 0;
    case WM_PASTE: {
      if (styleOf(h) & ES_READONLY) return 0;
      std::string text = clipboardText(h);
      // A single line takes what comes before the first line end.
      if (!multiLine(h)) text.resize(std::min(text.size(), text.find_first_of("\r\n")));
      if (!text.empty()) replaceSelection(h, std::move(text), true);
      return 0;
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

// Registers the class while static objects are set up. CS_DBLCLKS makes a quick second press
// arrive as WM_LBUTTONDBLCLK, which is handled like the first.
[[maybe_unused]] const bool registered = registerBuiltIn("edit", editProc, CS_DBLCLKS);

}  // namespace
}  // namespace platform::controls
