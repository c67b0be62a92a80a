// Test hooks of the platform layer: the answer hook and its transcript for
// modal elements, the virtual clock, scripted input, recorded cursors, and
// the failure handler behind the deadlock detector.
//
// All hooks are C++ functions in namespace platform::testing and run on the
// UI thread. The environment can feed the same hooks without code:
//   PLATFORM_ANSWERS  a file of answers, one per line ("box IDYES", "cancel",
//                     "open /p" ...); blank lines and lines starting with '#'
//                     are skipped. Read when the first modal element asks.
//   PLATFORM_INPUT    a file of input steps in the syntax of queueInput.
//                     Read at the first poll of the queue.
//   PLATFORM_TRANSCRIPT  a file every transcript entry is appended to, as
//                     "key=value" lines ending in a blank line, so that a
//                     test can read what a child process showed.
//   PLATFORM_CLIPBOARD_FILE  a file through which headless processes share
//                     one clipboard: the last to close it with new data
//                     wrote it; the others see that data with no owner, and
//                     the writer it replaced gets WM_DESTROYCLIPBOARD at its
//                     next message poll.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/user.h"

namespace platform::testing {

// --- Failures --------------------------------------------------------------
// The layer calls the handler when a test has gone wrong in a way the program
// cannot see: a wait that could never end, an answer that does not fit the
// element that takes it. The default handler prints the message to stderr and
// aborts. A handler that returns lets the call fail instead (GetMessageA then
// returns FALSE with WM_QUIT; a message box returns 0).
using FailureHandler = void (*)(const char* message);
// Returns the previous handler; nullptr restores the default.
FailureHandler setFailureHandler(FailureHandler handler);

// Headless, a wait with nothing queued, no input script and no timer due is a
// failure (above) even while a top-level window listens for other processes:
// a program without a display or input would otherwise hang for good. On the
// virtual clock so is one for timers that have all fired a hundred times
// over since the queue last gave out anything else (they would only fire on,
// as fast as the processor allows). A process that is meant to wait for other processes' packets (a
// hand-off receiver) turns this on; PLATFORM_WAIT_FOR_PEERS=1 does the same.
void setWaitForPeers(bool on);

// --- OpenGL ----------------------------------------------------------------
// Makes wglCreateContext fail (NULL, ERROR_NOT_SUPPORTED) as on a machine
// without a usable driver, until turned off.
void failGlContexts(bool on);

// --- Processes -------------------------------------------------------------
// Limits the process walk (CreateToolhelp32Snapshot) to the processes
// `accept` takes, given a process id and its parent's; nullptr lists all
// again. A test that asks whether some process runs sees only those it
// started, whatever else runs on the machine.
using ProcessFilter = bool (*)(uint32_t pid, uint32_t parentPid);
void setProcessFilter(ProcessFilter accept);

// --- Answers and transcript ------------------------------------------------
// Queues one answer in the syntax of a PLATFORM_ANSWERS line: "box IDOK",
// "box IDCANCEL", "box IDYES", "box IDNO", "box IDABORT", "box IDRETRY",
// "box IDIGNORE", "open /p", "save /p", "folder /p", "color 255 0 0",
// "print copies=2 from=1 to=2" or "cancel". A line that cannot be read fails
// the test at once.
void pushAnswer(std::string_view line);
// Answers queued and not yet taken.
size_t pendingAnswers();
// Drops queued answers and the transcript; PLATFORM_ANSWERS is read again
// when the next element asks.
void clearAnswers();

// One modal element the layer showed.
struct TranscriptEntry {
  std::string kind;   // "box", or the dialog's kind ("open", "save" ...)
  std::string title;
  std::string text;
  uint32_t type = 0;  // the MB_* flags of a box, the flags of a dialog
  std::string answer; // what it returned, as an answer line ("box IDYES", "cancel")
  HWND owner{};       // a box's owner window
};
const std::vector<TranscriptEntry>& transcript();

// --- Virtual clock ---------------------------------------------------------
// Under the headless backend GetTickCount reads a virtual clock. It starts at
// 0, moves by `step` milliseconds at every GetTickCount (default 1, may be 0,
// so busy waits end), by Sleep, by timed waits, and by advanceClock.
void advanceClock(uint64_t milliseconds);
void setClockStep(uint32_t milliseconds);
// The clock in milliseconds without moving it (not wrapped to 32 bits).
uint64_t clockNow();
bool clockIsVirtual();
// Headless, runs the clock on real time (true) or virtual time again; the
// reading carries on from where it was.
void useRealClock(bool real);

// --- Clipboard -------------------------------------------------------------
// Headless stand-ins for other programs: one copies `text` (code-page bytes)
// to the clipboard, taking it from us (our owner gets WM_DESTROYCLIPBOARD);
// one holds the clipboard open, so that OpenClipboard fails, until released.
void foreignClipboardText(std::string_view text);
// The same with a picture in the bytes other programs offer: a BMP file
// (CF_BITMAP), a placeable or bare metafile (CF_METAFILEPICT). Malformed
// bytes offer nothing.
void foreignClipboardBitmap(std::span<const uint8_t> bmp);
void foreignClipboardMetafile(std::span<const uint8_t> wmf);
void holdClipboardElsewhere(bool held);
// Forgets the clipboard's contents and state without telling anyone.
void clearClipboard();

// --- Scripted input --------------------------------------------------------
// Steps are taken one at a time when the program polls or waits with an empty
// queue, so a script advances in step with the program. Syntax of a step, one
// per line (screen coordinates; buttons "left", "right", "middle"; keys are
// virtual-key numbers, or names such as "esc", "enter", "shift", "f1", "a"):
//   move X Y | down BUTTON | up BUTTON | click BUTTON | key KEY
//   | keydown KEY | keyup KEY | type TEXT | wheel DELTA | wait MS
//   | snap CLASS FILE | snaptitled TITLE FILE
// "snap" writes the client area of the first top-level window of that class
// to FILE (writeClientPpm), once what waits to be painted is; "snaptitled"
// that of the window so titled (one word), where windows of one class
// differ only by title; no such window fails the test. "wait" moves the
// clock on, and the step after it comes once the program has painted and run
// its due timers, as it would meanwhile on a display. A line that cannot be
// read fails the test at once.
void queueInput(std::string_view lines);
// Writes the client area of a top-level window, as its backing store holds
// it, as a binary PPM whose comment line "# client X Y" gives the area's
// offset in the part of the window an X window shows (all of it, or without
// the caption and borders the window manager draws), so that a capture of
// that X window can be cut alike; false when the window has no store.
bool writeClientPpm(HWND topLevel, const std::string& path);
void mouseMove(int x, int y);
void mouseDown(int vkButton);  // VK_LBUTTON, VK_RBUTTON, VK_MBUTTON
void mouseUp(int vkButton);
void keyDown(int vk);
void keyUp(int vk);
void typeText(std::string_view text);
void wheel(int delta);
void waitInput(uint32_t milliseconds);
// Steps not yet injected.
size_t pendingInput();
// Drops the steps not yet injected; PLATFORM_INPUT is read again at the next
// poll.
void clearInput();

// --- Records ---------------------------------------------------------------
// Every cursor SetCursor was given, in order (including repeats and NULL).
const std::vector<HCURSOR>& cursorHistory();
// The system cursor id (32512 ...) behind a cursor handle, 0 when none.
int systemCursorId(HCURSOR cursor);
// A cursor CreateCursor made, as it was given.
struct CursorImage {
  int hotX = 0, hotY = 0, width = 0, height = 0;
  std::vector<uint8_t> andPlane, xorPlane;
};
// False when the handle is not a live cursor that CreateCursor made.
bool createdCursor(HCURSOR cursor, CursorImage* out);
// Every ShellExecuteA, and every HtmlHelpA with the page it chose (empty
// when none), in order; the targets as handed to xdg-open.
struct ShellAction {
  std::string verb, target;
  int64_t result = 0;
};
const std::vector<ShellAction>& shellHistory();
struct HelpAction {
  HWND owner;
  std::string file;
  uint32_t command = 0;
  uint64_t data = 0;
  std::string page;
  bool shown = false;
};
const std::vector<HelpAction>& helpHistory();
void clearShellHistory();  // both lists
// Every MessageBeep, with the sound it asked for, in order.
const std::vector<uint32_t>& beepHistory();
void clearBeeps();

}  // namespace platform::testing
