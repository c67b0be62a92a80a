// The system's file chooser (GTK 3) as the file-dialog program's open and
// save dialogs: a module of its own, which the program loads only when a
// dialog is to be shown on a display, so that its other starts, and the
// main program and the layer's shared library always, stay without GTK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/src/common_dialog.h"
#include "platform/src/file_dialog.h"
#include "platform/win/commdlg.h"

// What the chooser takes from the layer linked into the program.
struct ChooserLayer {
  platform::filedlg::Plan (*plan)(const OPENFILENAMEA& r, bool save);
  std::string (*caseless)(std::string_view pattern);
  std::string (*withExtension)(const platform::filedlg::Plan& p, std::string_view path);
  std::string (*refusal)(const OPENFILENAMEA& r, std::string_view path);
  bool (*deliver)(OPENFILENAMEA& r, const std::string& path, DWORD filterIndex);
  std::string (*ansiToUtf8)(std::string_view text);
};

struct ChooserCall {
  const ChooserLayer* layer;
  // The window of the request, in the process that started the program:
  // the dialog stays above it, centred on it.
  int32_t callerHandle;
  // Run when the display goes away under the dialog, before the program
  // ends: the exchange must still be answered.
  void (*abandon)();
};

inline constexpr char kChooserModule[] = "libkxchooser.so";
inline constexpr char kChooserEntry[] = "kxChooserShow";
// The dialog the record asks for; the chosen path into the record.
extern "C" platform::commondlg::Outcome kxChooserShow(OPENFILENAMEA& record, bool save, const ChooserCall& call);
