// The open and save dialogs' record, read into what a chooser shows and
// written back from what the user chose (internal). A program with a
// toolkit of its own installs a chooser; the layer keeps its scripted
// answers and its least dialog for every other program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/src/common_dialog.h"
#include "platform/win/commdlg.h"

namespace platform::filedlg {

struct Filter {
  std::string name;                   // the description, in the code page
  std::vector<std::string> patterns;  // ';'-separated in the record
};

// What the record asks of a dialog.
struct Plan {
  bool save = false;
  std::string title;   // the record's, else "Open" or "Save As"
  std::string folder;  // the initial folder
  std::string name;    // the initial name
  std::vector<Filter> filters;
  size_t selected = 0;  // into filters: the record's index, the first when it lies outside
  bool mustExist = false;
  bool overwritePrompt = false;
  std::string extension;  // the default extension without its period
};
Plan plan(const OPENFILENAMEA& r, bool save);

// A pattern for a case-sensitive glob that matches as the record's does:
// letters either case, "*.*" every name.
std::string caseless(std::string_view pattern);

// The chosen path with the default extension after a name that has none.
std::string withExtension(const Plan& p, std::string_view path);

// Why the path cannot go back through the record, for the user; empty when
// it can.
std::string refusal(const OPENFILENAMEA& r, std::string_view path);

// The path, its title and offsets, and the filter chosen (from 1) into the
// record; false (FNERR_BUFFERTOOSMALL) when it does not fit.
bool deliver(OPENFILENAMEA& r, const std::string& path, DWORD filterIndex);

// Shows the dialog on a display in place of the layer's own; what the user
// did. Called only when no scripted answer is queued.
using Chooser = commondlg::Outcome (*)(OPENFILENAMEA& record, bool save);
void setChooser(Chooser chooser);

}  // namespace platform::filedlg
