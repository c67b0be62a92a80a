// The base of the layer's common dialogs (print, colour, file, folder;
// internal). Each records its transcript entry and takes the next queued
// answer before showing; with none queued it is cancelled headless, and on a
// display the user answers the dialog itself. An answer of another kind, or
// one its dialog cannot take, fails the test as it does for message boxes.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/dialog.h"

namespace platform::commondlg {

enum class Outcome { chosen, cancelled, failed };

struct Spec {
  const char* kind = "";  // the answer kind: "print", "color", "open" ...
  std::string title;
  std::string text;  // what the transcript records of the request
  uint32_t flags = 0;
  // Takes an answer's argument into the caller's result; false when it does
  // not fit.
  bool (*apply)(std::string_view argument, void* ctx) = nullptr;
  void* ctx = nullptr;
  // What the user sees on a display: ended with IDOK when chosen.
  const DLGTEMPLATEA* dialog = nullptr;
  DLGPROC proc = nullptr;
  LPARAM init = 0;
  // A program's own dialog on a display, in place of `dialog`.
  Outcome (*chooser)(void* ctx) = nullptr;
};

// What CommDlgExtendedError answers: the last common dialog's error, 0
// after a cancel or a success.
extern thread_local DWORD extendedError;

Outcome run(HWND owner, const Spec& spec);

}  // namespace platform::commondlg
