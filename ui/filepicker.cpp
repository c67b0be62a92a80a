/*
 * Shows the open and save file dialogs in a separate program and talks to it over a named pipe.
 * The two built-ins go through runPicker, which checks the script's arguments, fills the one
 * shared request record and calls xGetPath. That function creates the pipe, starts the program and
 * lets a server thread hand out the request and collect the answer, while the calling thread keeps
 * the windows painted. The record and the exchange state are static, so only one request can run
 * at a time. The seams supply the folders, the owner window and the paint pump.
 */
#include "ui/filepicker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "base/alloc.h"
#include "base/sysbase.h"
#include "fe/array.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "platform/win/commdlg.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/pipes.h"
#include "platform/win/threads.h"
#include "platform/win/user.h"
#include "ui/askdlog.h"
#include "ui/uiutil.h"

namespace {

// Gives an empty folder for every kind, so the request then names no folder.
int noFolders(int32_t, const char** text, int32_t* length) {
  *text = "";
  *length = 0;
  return 0;
}
HWND noOwner() { return HWND{}; }
// Empties the queue but dispatches paint messages only: keys and clicks made while the dialog is
// up are dropped instead of acting on the windows behind it. A quit request is posted again, since
// taking it off the queue would lose it.
void pumpPaintOnly() {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (msg.message == WM_PAINT) DispatchMessageA(&msg);
  }
}

constexpr FilePickerSeams kLeastSeams{
    .dirPathGet = noFolders,
    .owner = noOwner,
    .pumpPaint = pumpPaintOnly,
};

// One exchange at a time: the server thread reads `request` and fills
// `answer`; the main thread looks at them only before and after it.
struct Exchange {
  HANDLE pipe{};
  DWORD client = 0;  // the only process served
  std::array<uint8_t, kPickerMessageSize> request{};
  std::array<uint8_t, kPickerMessageSize> answer{};
  // Bytes of the last message received; 0 when there was none or it was cut.
  DWORD answerLength = 0;
  int served = 0;  // connections that brought a message
};
Exchange ex;

// Serves until two connections have each brought a message. Every message read is answered with
// the same request, and each overwrites the one before, so the answer that counts is the last
// message of the second connection.
DWORD serve(LPVOID) {
  while (ex.served < 2) {
    // The program may connect before this call is reached; ERROR_PIPE_CONNECTED reports just that
    // and counts as success. Other failures, including a wait cancelled by xGetPath, end the
    // thread.
    if (!ConnectNamedPipe(ex.pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) break;
    ULONG pid = 0;
    if (!GetNamedPipeClientProcessId(ex.pipe, &pid) || pid != ex.client) {
      DisconnectNamedPipe(ex.pipe);  // not the program we started
      continue;
    }
    bool exchanged = false;
    DWORD got = 0;
    while (ReadFile(ex.pipe, ex.answer.data(), kPickerMessageSize, &got, nullptr) && got > 0) {
      exchanged = true;
      ex.answerLength = got;
      DWORD put = 0;
      if (!WriteFile(ex.pipe, ex.request.data(), kPickerMessageSize, &put, nullptr) || put != kPickerMessageSize)
        break;
    }
    // A message longer than the buffer was cut: it is no answer.
    if (GetLastError() == ERROR_MORE_DATA) ex.answerLength = 0;
    // Disconnecting discards whatever the client has not read yet, so the flush waits for it to
    // take the request first.
    FlushFileBuffers(ex.pipe);
    DisconnectNamedPipe(ex.pipe);
    // A connection that sent nothing is not counted, and the loop waits for another.
    if (exchanged) ++ex.served;
  }
  return 0;
}

// Two random words make the name differ between running copies of the program. It needs 10 + 16
// characters and the zero, 27 bytes in all, so the buffer of 40 holds it.
std::string endpointName() {
  std::random_device random;
  char name[40];
  std::snprintf(name, sizeof name, "kx-picker-%08x%08x", random(), random());
  return std::string(kPickerPipePrefix) + name;
}

// The text of a field whose text fits; false when it does not.
bool setField(char (&field)[kPathFieldSize], std::string_view text) {
  // One byte is kept for the terminating zero, so the longest text that fits has kPathFieldSize -
  // 1 bytes. The field is left untouched when the text is refused.
  if (text.size() >= kPathFieldSize) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

struct Filters {
  std::string text;
  FeObj firstValue{};
  bool hasValue = false;
};

// The filters come in threes: two texts and a value of any type. The texts are strung together
// with a bar after each, so (Text) (*.txt) 5 gives "Text|*.txt|" and keeps 5 as the first value.
// An empty array is accepted and leaves hasValue false.
int readFilters(const FeObj* filters, Filters* out) {
  if (!feIs(filters, FeType::Array)) return FE_TYPECHECK;
  int32_t n = feArrayLength(filters);
  if (n % 3 != 0) return FE_LENGTHCHECK;
  for (int32_t i = 0; i < n; i += 3) {
    for (int32_t k = 0; k < 2; ++k) {
      const char* text;
      int32_t length;
      if (uiValString(feArrayAt(filters, i + k), &text, &length)) return FE_TYPECHECK;
      out->text.append(text, static_cast<size_t>(length)).push_back('|');
    }
  }
  if (n > 0) {
    // Assigned without feDup and never freed here, so it is good only as long as the filters array
    // lives.
    out->firstValue = *feArrayAt(filters, 2);
    out->hasValue = true;
  }
  return 0;
}

// Built by the first readOptions call and kept for later ones.
AChklEntry* optionKeys = nullptr;
// readOptions tests these ids by number. Id 0 ends the table and also means an unknown key there,
// so no option may use it.
constexpr AChklDef kOptionDefs[] = {{1, "title", "C"}, {2, "file", "C"}, {3, "pathSetMode", "C"}, {0, nullptr, nullptr}};

struct UiNameKind {
  const char* name;
  int32_t kind;
};
constexpr UiNameKind kFolderKinds[] = {
    {"OPEN_MODE", kDirOpen}, {"SAVE_MODE", kDirSave}, {"IMPORT_MODE", kDirImport},
    {"EXPORT_MODE", kDirExport}, {"SYMBOL_MODE", kDirSymbol},
};

struct Options {
  std::string file;
  std::string folder;
};

// Reads key and value pairs in order, so of two equal keys the later one wins. Unknown keys are
// skipped, but a known key with a value of the wrong type fails the whole call.
int readOptions(const FeObj* options, Options* out) {
  if (!feIs(options, FeType::Array)) return FE_TYPECHECK;
  int32_t n = feArrayLength(options);
  if (n % 2 != 0) return FE_LENGTHCHECK;
  if (!optionKeys) uiDefAChkl(&optionKeys, kOptionDefs);
  for (int32_t i = 0; i < n; i += 2) {
    AChklValue rec;
    int id = uiAIdl(optionKeys, feArrayAt(options, i), &rec);
    if (id == 0) continue;  // other keys are not ours
    if (!uiAChkl(optionKeys, feArrayAt(options, i), feArrayAt(options, i + 1), &rec)) return rec.error;
    std::string text(static_cast<const char*>(rec.ptr), static_cast<size_t>(rec.number));
    if (id == 2) {
      // Cut to what the field holds, which lets runPicker ignore setField's result for it. A
      // folder that is too long is not cut and ends in FE_LIMITCHECK.
      out->file = text.substr(0, kPathFieldSize - 1);
    } else if (id == 3) {
      auto known = std::find_if(std::begin(kFolderKinds), std::end(kFolderKinds),
                                [&](const UiNameKind& k) { return text == k.name; });
      if (known == std::end(kFolderKinds)) {
        out->folder = text;  // an unknown kind names the folder itself
      } else {
        // Stays empty if the seam sets nothing, as its result is not looked at; a negative length
        // is taken as 0 below.
        const char* folder = "";
        int32_t length = 0;
        filePickerSeams.dirPathGet(known->kind, &folder, &length);
        out->folder.assign(folder, static_cast<size_t>(std::max(length, 0)));
      }
    }
  }
  return 0;
}

// Shared by both built-ins; its answer holds only until the next request.
PathRequest record;

int pushBool(bool b) {
  FeObj v;
  feMakeBool(&v, b);
  return fePushFree(&feOperandStack, &v);
}

// Fills the record from the arguments and runs the exchange; false when no
// path came back.
int runPicker(char mode, const FeObj* filters, const FeObj* options, Filters* f, bool* chosen) {
  Options o;
  if (int rc = readFilters(filters, f)) return rc;
  if (int rc = readOptions(options, &o)) return rc;
  // Checked before the pipe or the program exists, so a refused request leaves nothing to undo.
  if (!setField(record.filter, f->text) || !setField(record.folder, o.folder)) return FE_LIMITCHECK;
  record.mode = mode;
  record.title[0] = '\0';
  // An open request may leave an older name in this field; it does no harm, as
  // pickerRequestMessage sends the file for 'S' only.
  if (mode == 'S') setField(record.file, o.file);
  record.answer[0] = '\0';
  setField(record.program, uiPgmPathOf(kPickerProgram, static_cast<int32_t>(std::strlen(kPickerProgram))).substr(0, kPathFieldSize - 1));
  HWND owner = filePickerSeams.owner();
  int32_t got = xGetPath(&record, &owner);
  // A dialog closed without a choice returns 1, so it raises no alert; only a failed start is
  // negative.
  if (got < 0) {
    record.answer[0] = '\0';
    // The user asked for a dialog: nothing at all would look like a dead key.
    std::string why = got == kPickerNotStarted ? "The program " + std::string(record.program) + " could not be started."
                                               : "No channel to the file dialog could be made.";
    uiAlert("The file dialog could not be shown. " + why);
  }
  *chosen = record.answer[0] != '\0';
  return 0;
}

}  // namespace

FilePickerSeams filePickerSeams = kLeastSeams;
void filePickerSeamsReset() { filePickerSeams = kLeastSeams; }

int dirPathGet(int32_t kind, const char** text, int32_t* length) { return filePickerSeams.dirPathGet(kind, text, length); }

// Writes the mode byte, then zero-terminated texts: filter, title, folder, the owner's handle in
// decimal and, for a save, the file name. An open request with an empty title, folder "C:\a" and
// owner 1234 ends in an empty text, "C:\a" and "1234". Bytes after the last text are not touched,
// so the caller clears the buffer beforehand.
void pickerRequestMessage(const PathRequest& request, HWND owner, std::span<uint8_t, kPickerMessageSize> out) {
  size_t at = 0;
  auto put = [&](std::string_view text) {
    // The difference is unsigned, so at least one byte must be left at each call;
    // kPickerMessageSize has to stay large enough for all the fields. A text that does not fit is
    // cut but still gets its zero.
    size_t n = std::min(text.size(), out.size() - at - 1);
    std::memcpy(out.data() + at, text.data(), n);
    at += n;
    out[at++] = '\0';
  };
  out[at++] = static_cast<uint8_t>(request.mode);
  auto field = [](const char (&f)[kPathFieldSize]) { return std::string_view(f, strnlen(f, kPathFieldSize)); };
  put(field(request.filter));
  put(field(request.title));
  put(field(request.folder));
  put(std::to_string(static_cast<int32_t>(owner.v)));
  if (request.mode == 'S') put(field(request.file));
}

// Takes the text up to the first zero byte and ignores the rest. A message without a zero, or with
// a text too long for the field, is refused and leaves out empty. An empty text is valid and means
// that nothing was chosen.
bool pickerAnswer(std::span<const uint8_t> message, char (&out)[kPathFieldSize]) {
  out[0] = '\0';
  auto nul = std::find(message.begin(), message.end(), uint8_t{0});
  if (nul == message.end()) return false;
  size_t n = static_cast<size_t>(nul - message.begin());
  if (n >= kPathFieldSize) return false;
  std::memcpy(out, message.data(), n);
  out[n] = '\0';
  return true;
}

// How long the file-dialog program is given to end after its exchange.
constexpr DWORD kPickerExitWait = 5000;

// Returns the length of the answer plus one, so 8 for "C:\a.kx" and 1 when no path came back. It
// returns -1 without a pipe and kPickerNotStarted without the program, and request->answer is then
// left as it was.
extern "C" int32_t xGetPath(PathRequest* request, const HWND* owner) {
  std::string name = endpointName();
  // The pipe must exist before the program starts, which gets its name as an argument. With a
  // single instance, the program's second connection has to wait until serve has dropped the
  // first.
  ex.pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                             1, kPickerMessageSize, kPickerMessageSize, 1000, nullptr);
  if (ex.pipe == INVALID_HANDLE_VALUE) return -1;
  HWND window = owner ? *owner : HWND{};
  // Nothing of an earlier request travels with this one.
  ex.request.fill(0);
  pickerRequestMessage(*request, window, ex.request);
  ex.answer.fill(0);
  ex.answerLength = 0;
  ex.served = 0;

  // Started before the server thread: the thread serves only this process.
  std::string program(request->program, strnlen(request->program, kPathFieldSize));
  intptr_t process = _spawnl(_P_NOWAIT, program.c_str(), program.c_str(), "_spawnl", "two", name.c_str(), nullptr);
  HANDLE child(process == -1 ? 0u : static_cast<uint32_t>(process));
  if (!child) {
    CloseHandle(ex.pipe);
    ex.pipe = HANDLE{};
    return kPickerNotStarted;
  }
  // Set before the thread is created, since serve compares each client with it and takes no lock.
  ex.client = child ? GetProcessId(child) : 0;
  HANDLE thread = child ? CreateThread(nullptr, 0, serve, nullptr, 0, nullptr) : HANDLE{};
  if (thread) {
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);  // best effort
    // The short wait lets this loop repaint about every millisecond. Once the program has ended,
    // the thread's blocked pipe call is cancelled again in each round, because a single cancel
    // could fall between two calls and miss.
    while (WaitForSingleObject(thread, 1) == WAIT_TIMEOUT) {
      filePickerSeams.pumpPaint();
      if (window) UpdateWindow(window);
      // A program that has gone will not connect again.
      if (WaitForSingleObject(child, 0) == WAIT_OBJECT_0) CancelSynchronousIo(thread);
    }
    // The thread has ended here, so the exchange state can be read without a lock from now on.
    CloseHandle(thread);
  }
  if (child) {
    // Waited for, so that it is reaped now: it ends once it has answered,
    // and a handle closed on a running child leaves a zombie until later.
    WaitForSingleObject(child, kPickerExitWait);
    CloseHandle(child);
  }
  CloseHandle(ex.pipe);
  ex.pipe = HANDLE{};
  // Fewer than two connections means the program left before the exchange was complete, so
  // whatever it sent is not used.
  if (ex.served < 2 ||
      !pickerAnswer(std::span<const uint8_t>(ex.answer.data(), ex.answerLength), request->answer))
    request->answer[0] = '\0';
  return static_cast<int32_t>(std::strlen(request->answer)) + 1;
}

// Leaves false alone on the stack when no path was chosen, else the path with true above it.
int uiOpPutFilePicker(const FeObj* filters, const FeObj* options) {
  Filters f;
  bool chosen = false;
  if (int rc = runPicker('S', filters, options, &f, &chosen)) return rc;
  if (!chosen) return pushBool(false);
  if (int rc = fePushString(record.answer)) return rc;
  return pushBool(true);
}

int uiOpGetFilePicker(const FeObj* filters, const FeObj* options) {
  Filters f;
  bool chosen = false;
  if (int rc = runPicker('O', filters, options, &f, &chosen)) return rc;
  if (!chosen) return pushBool(false);
  if (int rc = fePushString(record.answer)) return rc;
  int rc = f.hasValue ? fePushCopy(&feOperandStack, &f.firstValue) : fePushString("????");
  if (rc) return rc;
  return pushBool(true);
}

int uiFileTitle(const char* text, int32_t length, char** title, int32_t* titleLength) {
  *title = nullptr;
  *titleLength = 0;
  std::string path(text, static_cast<size_t>(std::max(length, 0)));
  char buffer[64];
  // A non-zero result is either negative for an invalid name or the buffer size needed for a title
  // that does not fit in 64 bytes. Both are passed on, with the title left null.
  if (short rc = GetFileTitleA(path.c_str(), buffer, sizeof buffer)) return rc;
  *titleLength = static_cast<int32_t>(std::strlen(buffer));
  *title = strMake(buffer, *titleLength, nullptr);
  return 0;
}
