/*
 * Opens help pages, files and addresses for the scripts and keeps the flag for context-help mode.
 * helpInit registers the built-ins; those for pages end in htmlHelp, while opHelpShow hands its
 * target to the shell. Both report a refusal as FE_UNDEFINED and success as 0. The mode flag is
 * separate from these and changes only in uiHelpMode and helpInit.
 */
#include "ui/help.h"

#include "fe/op.h"
#include "platform/win/shell.h"
#include "platform/win/user.h"
#include "ui/cursor.h"
#include "gx/gx.h"

namespace {

bool helpMode = false;

// Old-style help commands.
constexpr int32_t kWinHelpIndex = 1;
constexpr int32_t kWinHelpSearch = 2;
constexpr int32_t kWinHelpContext = 3;

// A shell result of 32 or less is a refusal.
constexpr INT_PTR kShellRefusedMax = 32;

HWND owner() {
  HWND w;
  gxGetWindow(&w);
  return w;
}

int htmlHelp(const char* file, UINT command, DWORD_PTR data) {
  return HtmlHelpA(owner(), file, command, data) ? 0 : FE_UNDEFINED;
}
int searchPage(const char* file) {
  HH_FTS_QUERY query{};
  query.cbStruct = sizeof query;
  query.pszSearchQuery = "";
  return htmlHelp(file, HH_DISPLAY_SEARCH, reinterpret_cast<DWORD_PTR>(&query));
}

int opHelpSearch(const char* file) { return searchPage(file); }
int opHelpContents(const char* file) { return htmlHelp(file, HH_DISPLAY_TOC, 0); }
int opHelpIndex(const char* file) { return htmlHelp(file, HH_DISPLAY_INDEX, 0); }
int opHelpContext(const char* file, int32_t topic) {
  // Going through uint32_t keeps a negative topic from being sign-extended where DWORD_PTR has 64
  // bits: -1 is passed as 4294967295.
  return htmlHelp(file, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(static_cast<uint32_t>(topic)));
}
int opHelpWinHelp(int32_t command, const char* file, int32_t data) {
  switch (command) {
    case kWinHelpIndex: return htmlHelp(file, HH_DISPLAY_INDEX, 0);
    case kWinHelpSearch: return searchPage(file);
    case kWinHelpContext: return opHelpContext(file, data);
    // Any other command opens the contents page; data matters only to the context command.
    default: return htmlHelp(file, HH_DISPLAY_TOC, 0);
  }
}
int opHelpShow(const char* target) {
  return ShellExecuteA(owner(), "open", target, nullptr, nullptr, SW_SHOWNORMAL) <= kShellRefusedMax ? FE_UNDEFINED
                                                                                                      : 0;
}

}  // namespace

int32_t uiHelpMode(int32_t request) {
  const int32_t before = helpMode ? 1 : 0;
  if ((request == 1 || request == 0) && request != before) {
    helpMode = request == 1;
    // Reached only on a real change, so asking for the current mode again leaves the cursor alone.
    uiSetCursor(-1);
  }
  return before;
}

void helpInit() {
  helpMode = false;
  feInstallOpDS<opHelpSearch>("aHelpSearch", "C");
  feInstallOpDS<opHelpContents>("aHelpContents", "C");
  feInstallOpDS<opHelpIndex>("aHelpIndex", "C");
  feInstallOpDS<opHelpContext>("aHelpContext", "CI");
  feInstallOpDS<opHelpWinHelp>("aHelpWinHelp", "ICI");
  feInstallOpDS<opHelpShow>("aHelpShowFile", "C");
  feInstallOpDS<opHelpShow>("aHelpShowURL", "C");
}
