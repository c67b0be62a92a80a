/*
 * Runs a common dialog from a Spec and reports chosen, cancelled or failed. A scripted answer
 * comes first, then under X11 the chooser or else the dialog template; with none of these the
 * dialog counts as cancelled, so a headless run never waits.
 */
#include "platform/src/common_dialog.h"

#include "platform/src/backend.h"
#include "platform/src/test_hooks.h"
#include "platform/win/commdlg.h"
#include "platform/win/kernel.h"

namespace platform::commondlg {

// Kept per thread; run() does not set it.
thread_local DWORD extendedError = 0;

Outcome run(HWND owner, const Spec& spec) {
  if (owner && !IsWindow(owner)) return Outcome::failed;
  testing::TranscriptEntry entry;
  entry.kind = spec.kind;
  entry.title = spec.title;
  entry.text = spec.text;
  entry.type = spec.flags;

  hooks::Answer answer;
  Outcome outcome = Outcome::cancelled;
  if (hooks::takeAnswer(&answer)) {
    std::string line = answer.kind + (answer.argument.empty() ? "" : " " + answer.argument);
    if (answer.kind != "cancel") {
      // The kind is compared first, so apply never sees an argument meant for another dialog.
      bool fits = answer.kind == spec.kind && spec.apply && spec.apply(answer.argument, spec.ctx);
      if (!fits) {
        entry.answer = line;
        std::string message = "answer \"" + line + "\" does not fit the " + spec.kind + " dialog \"" + spec.title + "\"";
        hooks::record(std::move(entry));
        hooks::fail(message);
        return Outcome::failed;
      }
      outcome = Outcome::chosen;
    }
    entry.answer = line;
  } else if (backend::onX11() && spec.chooser) {
    outcome = spec.chooser(spec.ctx);
    // A failed chooser leaves no transcript entry, nor does a dialog that could not be created.
    if (outcome == Outcome::failed) return outcome;
    entry.answer = outcome == Outcome::chosen ? spec.kind : "cancel";
  } else if (backend::onX11() && spec.dialog) {
    INT_PTR r = DialogBoxIndirectParamA(HINSTANCE{}, spec.dialog, owner, spec.proc, spec.init);
    if (r == -1) return Outcome::failed;
    // Every result but IDOK counts as a cancel.
    outcome = r == IDOK ? Outcome::chosen : Outcome::cancelled;
    entry.answer = outcome == Outcome::chosen ? spec.kind : "cancel";
  } else {
    entry.answer = "cancel";
  }
  hooks::record(std::move(entry));
  return outcome;
}

}  // namespace platform::commondlg

PLATFORM_API DWORD CommDlgExtendedError() { return platform::commondlg::extendedError; }
