// Edit fields: EN_CHANGE counts, selection edges by message, keys and mouse,
// the limit and the right edge, read-only fields, typed code-page bytes,
// multi-line queries on a CR LF text and the end kept in view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls_test_util.h"
#include "platform/win/clipboard.h"

namespace {

using ctltest::countOf;
using ctltest::notifications;
using usertest::logged;

// Each test makes a field under the shared parent window, acts on it by message or by queued
// input, then pumps and reads back its text, its selection and the notifications the parent
// logged. The log belongs to the whole test, so counts grow until something clears it, and field()
// does that for each field it makes.
class Edits : public ctltest::Parent {
 protected:
  // The pump runs before the clear so that whatever creation leaves in the queue is logged and
  // dropped. A test that makes a second field this way loses the first one's notifications, so it
  // must check those first.
  HWND field(DWORD style, const char* text = "", int w = 200, int h = 24) {
    HWND e = make("edit", text, style, 10, 10, w, h);
    usertest::pump();
    logged().clear();
    return e;
  }
  static std::string text(HWND e) {
    // One byte more than the length leaves room for the terminator, and the resize to the count
    // returned drops it again: "abc" takes a buffer of 4 and ends as 3.
    std::string s(static_cast<size_t>(GetWindowTextLengthA(e)) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowTextA(e, s.data(), static_cast<int>(s.size()))));
    return s;
  }
  static std::pair<DWORD, DWORD> selection(HWND e) {
    // The start value 99 lies outside the texts measured here, so a message that writes nothing
    // shows up as 99, 99 and not as an empty selection at 0.
    DWORD a = 99, b = 99;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  // Keyboard input goes to the window with the focus, so the focus must be set before the text is
  // queued. Nothing reaches the field until the pump.
  void type(HWND e, const char* s) {
    SetFocus(e);
    platform::testing::typeText(s);
    usertest::pump();
  }
};

TEST_F(Edits, ChangeNotificationsCountEachChange) {
  struct Case {
    const char* name;
    // A plain function pointer takes just lambdas without captures, so the actions can't call the
    // fixture's type() and spell out focus, input and pump themselves.
    void (*act)(HWND);
    size_t changes;
    const char* after;
  };
  // Typing three letters makes three changes, while replacing "x" of "xy" by "QQ" is one change
  // although it both removes and inserts. Clearing with nothing selected changes nothing and must
  // stay silent.
  const Case cases[] = {
      {"typing", [](HWND e) { SetFocus(e); platform::testing::typeText("abc"); usertest::pump(); }, 3, "xyabc"},
      {"replace selection", [](HWND e) { SendMessageA(e, EM_SETSEL, 0, 1); SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("QQ")); }, 1, "QQy"},
      {"set text", [](HWND e) { SetWindowTextA(e, "new"); }, 1, "new"},
      {"backspace", [](HWND e) { SetFocus(e); SendMessageA(e, EM_SETSEL, 2, 2); platform::testing::queueInput("key backspace"); usertest::pump(); }, 1, "x"},
      {"clear without a selection", [](HWND e) { SendMessageA(e, WM_CLEAR, 0, 0); }, 0, "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND e = field(ES_AUTOHSCROLL, "xy");
    // Puts the caret after "xy" with nothing selected. The typing case needs it to append, and the
    // WM_CLEAR case needs the empty selection.
    SendMessageA(e, EM_SETSEL, 2, 2);
    c.act(e);
    auto codes = notifications(parent, e);
    EXPECT_EQ(countOf(codes, EN_CHANGE), c.changes);
    // EN_UPDATE must come as often as EN_CHANGE; a count that differs means one of the pair was
    // sent alone or twice.
    EXPECT_EQ(countOf(codes, EN_UPDATE), c.changes);
    EXPECT_EQ(text(e), c.after);
    DestroyWindow(e);
  }
}

// Returns a copy, since the block belongs to the clipboard and may not be used after it is closed;
// it is unlocked but not freed. "<closed>" tells a clipboard that could not be opened from one
// without text, which gives an empty string.
std::string clipboardText() {
  std::string out;
  if (!OpenClipboard(HWND{})) return "<closed>";
  HANDLE h = GetClipboardData(CF_TEXT);
  if (h) out = static_cast<const char*>(GlobalLock(HGLOBAL(h.v)));
  if (h) GlobalUnlock(HGLOBAL(h.v));
  CloseClipboard();
  return out;
}

// Replaces the clipboard's content with the text and its terminator. After SetClipboardData the
// system owns the block, so it is not freed here. The function returns void because ASSERT_TRUE
// needs that.
void putClipboard(const std::string& text) {
  ASSERT_TRUE(OpenClipboard(HWND{}));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  EmptyClipboard();
  SetClipboardData(CF_TEXT, HANDLE(block.v));
  CloseClipboard();
}

// Runs copy, cut and paste first by Ctrl keys and then by messages. The clipboard carries over
// from step to step, so the order matters: the paste at the start of "one" inserts the " two" that
// the cut before it left there.
TEST_F(Edits, CutCopyAndPasteThroughTheClipboard) {
  HWND e = field(ES_AUTOHSCROLL, "one two");
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 0, 3);
  platform::testing::queueInput("keydown ctrl\nkey c\nkeyup ctrl");
  usertest::pump();
  EXPECT_EQ(clipboardText(), "one");
  EXPECT_EQ(text(e), "one two");
  SendMessageA(e, EM_SETSEL, 3, 7);
  platform::testing::queueInput("keydown ctrl\nkey x\nkeyup ctrl");
  usertest::pump();
  EXPECT_EQ(clipboardText(), " two");
  EXPECT_EQ(text(e), "one");
  // The count runs from the field's creation, so 1 covers the copy as well: copying sent no
  // EN_CHANGE, the cut sent one. The paste below brings it to 2.
  EXPECT_EQ(countOf(notifications(parent, e), EN_CHANGE), 1u);
  SendMessageA(e, EM_SETSEL, 0, 0);
  platform::testing::queueInput("keydown ctrl\nkey v\nkeyup ctrl");
  usertest::pump();
  EXPECT_EQ(text(e), " twoone");
  EXPECT_EQ(countOf(notifications(parent, e), EN_CHANGE), 2u);
  // A single line takes the first line of what is pasted; a multi-line field all.
  putClipboard("caf\xE9\r\nsecond");
  SetWindowTextA(e, "");
  SendMessageA(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), "caf\xE9");
  HWND m = field(ES_MULTILINE | ES_AUTOVSCROLL, "", 200, 80);
  SendMessageA(m, WM_PASTE, 0, 0);
  EXPECT_EQ(text(m), "caf\xE9\r\nsecond");
  // A read-only field copies but neither cuts nor pastes.
  SendMessageA(m, EM_SETREADONLY, TRUE, 0);
  // Characters 0 to 4 are the four bytes before the CR LF, so the copy further down must shrink
  // the clipboard from both lines to that piece.
  SendMessageA(m, EM_SETSEL, 0, 4);
  SendMessageA(m, WM_CUT, 0, 0);
  EXPECT_EQ(text(m), "caf\xE9\r\nsecond");
  SendMessageA(m, WM_COPY, 0, 0);
  EXPECT_EQ(clipboardText(), "caf\xE9");
  SendMessageA(m, WM_PASTE, 0, 0);
  EXPECT_EQ(text(m), "caf\xE9\r\nsecond");
}

// The field holds six characters. An end of -1 means the end of the text, reversed ends are
// swapped, and positions past the end are cut to 6, so 3, 100 becomes 3, 6.
TEST_F(Edits, SetSelectionEdges) {
  HWND e = field(ES_AUTOHSCROLL, "abcdef");
  struct Case {
    int32_t start, end;
    DWORD a, b;
  };
  // The last case depends on the one before it: a start of -1 drops the selection and leaves the
  // caret at its end, and 2, 4 was selected, so the result is 4, 4. Reordering the table breaks
  // it.
  const Case cases[] = {{0, -1, 0, 6}, {4, 2, 2, 4}, {3, 100, 3, 6}, {100, 100, 6, 6}, {2, 4, 2, 4}, {-1, 0, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.end));
    // The start goes through uint32_t, so -1 arrives as 0xFFFFFFFF without sign extension, the way
    // a 32-bit argument would; the end is passed sign-extended.
    SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(static_cast<uint32_t>(c.start)), c.end);
    EXPECT_EQ(selection(e), std::make_pair(c.a, c.b));
  }
  SendMessageA(e, EM_SETSEL, 1, 3);
  // Without pointers the answer comes packed in the result, start in the low word and end in the
  // high word: 1 and 3 give 0x00030001.
  EXPECT_EQ(SendMessageA(e, EM_GETSEL, 0, 0), static_cast<LRESULT>(MAKELONG(1, 3)));
}

TEST_F(Edits, ShiftKeysAndTheMouseSelect) {
  HWND e = field(ES_AUTOHSCROLL, "hello world");
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 5, 5);
  platform::testing::queueInput("keydown shift\nkey left\nkey left\nkeyup shift");
  usertest::pump();
  EXPECT_EQ(selection(e), std::make_pair(DWORD{3}, DWORD{5}));
  // The anchor stays at 5, where the first Shift selection began. Shift+End therefore gives 5 to
  // 11; an anchor moved to the caret would give 3 to 11.
  platform::testing::queueInput("keydown shift\nkey end\nkeyup shift");
  usertest::pump();
  EXPECT_EQ(selection(e), std::make_pair(DWORD{5}, DWORD{11}));
  platform::testing::queueInput("key home");
  usertest::pump();
  EXPECT_EQ(selection(e), std::make_pair(DWORD{0}, DWORD{0}));
  // A drag from before the text to far right selects all of it.
  ctltest::queueAt(parent, "down left", 11, 20);
  ctltest::queueAt(parent, "up left", 205, 20);
  usertest::pump();
  EXPECT_EQ(selection(e), std::make_pair(DWORD{0}, DWORD{11}));
  // Typing replaces the selection.
  type(e, "x");
  EXPECT_EQ(text(e), "x");
}

// Two separate bounds are tested: the character limit set by message, and the visible width of a
// field without ES_AUTOHSCROLL. Both report refused input by EN_MAXTEXT.
TEST_F(Edits, LimitAndRightEdgeTellMaxText) {
  HWND e = field(ES_AUTOHSCROLL);
  SendMessageA(e, EM_SETLIMITTEXT, 5, 0);
  type(e, "abcdefg");
  EXPECT_EQ(text(e), "abcde");
  // Of seven letters five fit, so "f" and "g" are refused one by one: two EN_MAXTEXT and five
  // EN_CHANGE.
  EXPECT_EQ(countOf(notifications(parent, e), EN_MAXTEXT), 2u);
  EXPECT_EQ(countOf(notifications(parent, e), EN_CHANGE), 5u);
  SendMessageA(e, EM_SETSEL, 1, 2);
  // Replacing "b" frees one place under the limit of 5, so just the "1" of "123" goes in and the
  // cut is reported once more. The part that fits is kept, not thrown away with the rest.
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("123"));
  EXPECT_EQ(text(e), "a1cde");
  EXPECT_EQ(countOf(notifications(parent, e), EN_MAXTEXT), 3u);
  EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 5);
  // Without auto-scrolling the field takes no more than fits.
  HWND narrow = field(0, "", 40);
  type(narrow, "WWWWWWWWWWWWWWWW");
  std::string kept = text(narrow);
  // How many letters fit depends on the font, so the test asks for some but fewer than the 16
  // typed.
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), 16u);
  EXPECT_GT(countOf(notifications(parent, narrow), EN_MAXTEXT), 0u);
  // A refused letter leaves a selection standing; deleting still works.
  putClipboard("WW");
  // The field already refused another "W", so putting two in place of one can't fit. The paste
  // must be dropped as a whole, before the selected letter is deleted.
  SendMessageA(narrow, EM_SETSEL, 0, 1);
  SendMessageA(narrow, WM_PASTE, 0, 0);
  EXPECT_EQ(text(narrow), kept);
  EXPECT_EQ(selection(narrow), std::make_pair(DWORD{0}, DWORD{1}));
  // Setting the text by program is not bound by the width, which gives a field that is already too
  // full. Backspace must still work there, though the text stays too wide afterwards.
  SetWindowTextA(narrow, "a text far wider than the field is");
  SendMessageA(narrow, EM_SETSEL, 1, 1);
  platform::testing::queueInput("key backspace");
  usertest::pump();
  EXPECT_EQ(text(narrow), " text far wider than the field is");
}

TEST_F(Edits, ReadOnlyRefusesInputButNotThePrograms) {
  HWND e = field(ES_AUTOHSCROLL | ES_READONLY, "fixed");
  // The subclass sits in front of the field's own procedure and records what arrives, which shows
  // below that the read-only field drops the character itself and that it is not held back
  // earlier.
  ctltest::subclass(e);
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 0, -1);
  platform::testing::queueInput("type x\nkey backspace\nkey delete");
  usertest::pump();
  SendMessageA(e, WM_CLEAR, 0, 0);
  EXPECT_EQ(text(e), "fixed");
  EXPECT_EQ(countOf(notifications(parent, e), EN_CHANGE), 0u);
  EXPECT_FALSE(ctltest::seenMessages({WM_CHAR}).empty());  // typed characters pass the subclass
  // EM_REPLACESEL works on a read-only field. The whole text is still selected, so "fixed" becomes
  // "set" with the caret after it, which is where the "!" goes later.
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("set"));
  EXPECT_EQ(text(e), "set");
  EXPECT_TRUE(SendMessageA(e, EM_SETREADONLY, FALSE, 0));
  EXPECT_EQ(GetWindowLongPtrA(e, GWL_STYLE) & ES_READONLY, 0);
  type(e, "!");
  EXPECT_EQ(text(e), "set!");
  // The replacement was sent with FALSE, as not undoable, so it is the typed "!" that gives the
  // field something to undo.
  EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
  SendMessageA(e, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
}

TEST_F(Edits, TypedTextArrivesAsCodePageBytes) {
  HWND e = field(ES_AUTOHSCROLL);
  // The display's input method turns letters into code-page bytes (the X11
  // test covers that); the field takes every byte from 0x20 up.
  type(e, "caf\xE9 \x80");
  EXPECT_EQ(text(e), "caf\xE9 \x80");
}

TEST_F(Edits, FocusNotifications) {
  HWND a = field(ES_AUTOHSCROLL);
  // The second field is made directly with its own position and identifier 101, since field()
  // would place it over the first.
  HWND b = make("edit", "", ES_AUTOHSCROLL, 10, 50, 100, 24, 101);
  SetFocus(a);
  SetFocus(b);
  EXPECT_EQ(notifications(parent, a), (std::vector<WORD>{EN_SETFOCUS, EN_KILLFOCUS}));
  EXPECT_EQ(notifications(parent, b), std::vector<WORD>{EN_SETFOCUS});
  // The comparison is exact: neither DLGC_WANTTAB nor DLGC_WANTALLKEYS may be set, so in a dialog
  // Tab and Enter stay with the dialog.
  EXPECT_EQ(SendMessageA(a, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(Edits, MultiLineQueriesOnCrLfText) {
  // The lines start at 0, 7, 20 and 22, since each CR LF counts as two characters: "first" takes 0
  // to 4, its CR LF 5 and 6. The third line is empty, and a text without a final CR LF has no
  // further line, hence four.
  const char* fixture = "first\r\nsecond line\r\n\r\nlast";
  HWND e = field(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, fixture, 200, 100);
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 4);
  struct Case {
    UINT msg;
    int32_t arg;
    LRESULT want;
  };
  // EM_LINEINDEX takes a line number, but EM_LINELENGTH takes a character position: 24 lies inside
  // "last" and gives 4. A missing line gives -1, while a position past the end counts as the last
  // line. Position 21 is the LF of the empty line and still belongs to it.
  const Case cases[] = {
      {EM_LINEINDEX, 0, 0},     {EM_LINEINDEX, 1, 7},      {EM_LINEINDEX, 2, 20},    {EM_LINEINDEX, 3, 22},
      {EM_LINEINDEX, 4, -1},    {EM_LINELENGTH, 7, 11},    {EM_LINELENGTH, 20, 0},   {EM_LINELENGTH, 24, 4},
      {EM_LINEFROMCHAR, 0, 0},  {EM_LINEFROMCHAR, 8, 1},   {EM_LINEFROMCHAR, 21, 2}, {EM_LINEFROMCHAR, 99, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.arg));
    EXPECT_EQ(SendMessageA(e, c.msg, static_cast<WPARAM>(static_cast<uint32_t>(c.arg)), 0), c.want);
  }
  char line[32] = {};
  // EM_GETLINE reads the buffer's size from its first 16-bit word; the zeroed second byte
  // completes it. The result has no terminator, so the string below is built with an explicit
  // length.
  line[0] = 6;  // room for six characters
  EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 6);
  EXPECT_EQ(std::string(line, 6), "second");
  SendMessageA(e, EM_SETSEL, 9, 9);
  EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
  EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 7);
  // Return adds a line; Backspace at a line's start takes the whole CR LF.
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 5, 5);
  platform::testing::queueInput("key enter");
  usertest::pump();
  // Enter at 5 inserts a CR LF and leaves the caret at 7, the start of the new line. Removing just
  // one of the two bytes on Backspace would fail the comparison with the fixture.
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 5);
  platform::testing::queueInput("key backspace");
  usertest::pump();
  EXPECT_EQ(text(e), fixture);
  platform::testing::queueInput("key down\nkey delete");
  usertest::pump();
  EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
  // Down moves the caret into "second line" and Delete takes one of its 11 letters. The check
  // leaves open which one.
  EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 7, 0), 10);
}

TEST_F(Edits, AppendingKeepsTheEndInView) {
  HWND e = field(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_READONLY, "", 200, 60);
  for (int i = 0; i < 20; ++i) {
    int end = GetWindowTextLengthA(e);
    // An empty selection at the end makes the replacement an append. It also leaves the caret
    // there, which EM_SCROLLCARET relies on further down.
    SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(end), end);
    std::string line = "line " + std::to_string(i) + "\r\n";
    SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  }
  LRESULT first = SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0);
  // Each of the 20 lines ends in CR LF, so there is an empty 21st line with index 20. In a field
  // 60 pixels high a first line above 15 means that the view followed the text.
  EXPECT_GT(first, 15);
  EXPECT_EQ(GetScrollPos(e, SB_VERT), first);
  EXPECT_TRUE(SendMessageA(e, EM_LINESCROLL, 0, -100));
  EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageA(e, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageA(e, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), first);
}

TEST_F(Edits, ParentBrushAndBadHandles) {
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  // Returning false leaves the other messages to their usual handling. The lambda refers to the
  // local brush, so it has to be removed before the test ends.
  usertest::override() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CTLCOLOREDIT) return false;
    *r = static_cast<LRESULT>(yellow.v);
    return true;
  };
  HWND e = field(ES_AUTOHSCROLL, "");
  InvalidateRect(e, nullptr, TRUE);
  usertest::pump();
  // The field is empty, so this point shows the background and no glyph.
  EXPECT_EQ(pixel(e, 150, 12), RGB(255, 255, 0));
  usertest::override() = nullptr;
  // The field goes before its brush, so it can't paint with a deleted object. The stale handle is
  // used again below.
  DestroyWindow(e);
  DeleteObject(yellow);

  usertest::CollectFailures quiet;
  HWND button = make("button", "b", BS_PUSHBUTTON, 0, 0, 20, 20);
  DWORD a = 0, b = 0;
  char buffer[8] = {4};
  // A destroyed field, a handle not given out, a null handle and a window of another class. Each
  // must answer the edit messages with 0 and record no failure, which is checked at the end.
  for (HWND h : {e, HWND{0xFFFFFFFFu}, HWND{}, button}) {
    EXPECT_EQ(SendMessageA(h, EM_SETSEL, 0, -1), 0);
    EXPECT_EQ(SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b)), 0);
    EXPECT_EQ(SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("x")), 0);
    EXPECT_EQ(SendMessageA(h, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_EQ(SendMessageA(h, EM_LINEINDEX, 0, 0), 0);
  }
  // A focused field destroyed while the parent watches its notifications.
  HWND focused = field(ES_MULTILINE | WS_VSCROLL, "text\r\nmore", 100, 60);
  // Focus and a full selection give the field as much state as possible to tear down while its
  // parent still listens.
  SetFocus(focused);
  SendMessageA(focused, EM_SETSEL, 0, -1);
  DestroyWindow(focused);
  EXPECT_EQ(SendMessageA(focused, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_TRUE(usertest::failures().empty());
}

// A log appending line after line with the drawing held: the bars take
// their new state without being drawn, and the next paint draws them as a
// field that was never held shows them.
TEST_F(Edits, HeldDrawingLeavesTheBarsToTheNextPaint) {
  const DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL;
  HWND held = field(style, "", 150, 80), plain = make("edit", "", style, 200, 10, 150, 80);
  usertest::pump();
  // The window-DC pixels of the vertical bar and the corner under it.
  auto bar = [](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    const int w = r.right - r.left, hgt = r.bottom - r.top, cx = GetSystemMetrics(SM_CXVSCROLL);
    std::vector<COLORREF> px;
    HDC dc = GetWindowDC(h);
    for (int y = 0; y < hgt; ++y)
      for (int x = w - cx; x < w; ++x) px.push_back(GetPixel(dc, x, y));
    ReleaseDC(h, dc);
    return px;
  };
  const std::vector<COLORREF> before = bar(held);
  // Both fields must look alike before the test, or comparing them at the end would prove nothing.
  ASSERT_EQ(before, bar(plain));
  auto append = [](HWND h) {
    for (int i = 0; i < 30; ++i) {
      const int end = GetWindowTextLengthA(h);
      SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(end), end);
      SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("a line of the log, somewhat wide\r\n"));
    }
  };
  // Holds the drawing of the first field; the second gets the same lines undisturbed and serves as
  // the reference.
  SendMessageA(held, WM_SETREDRAW, FALSE, 0);
  append(held);
  append(plain);
  EXPECT_EQ(bar(held), before) << "drawn while held";
  // Guards the check above: if appending left the bar as it was anyway, an unchanged held field
  // would mean nothing.
  ASSERT_NE(bar(plain), before) << "the text moved no bar";
  SendMessageA(held, WM_SETREDRAW, TRUE, 0);
  // Allowing drawing again is not relied on to paint. The invalidation marks the field and
  // UpdateWindow paints it at once, without waiting for a pump.
  InvalidateRect(held, nullptr, FALSE);
  UpdateWindow(held);
  EXPECT_EQ(bar(held), bar(plain));
}

}  // namespace
