// Opening files and addresses with the desktop's handler, and help as a
// folder of HTML pages opened the same way.
#include <spawn.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/kernel_object.h"
#include "platform/src/path_edge.h"
#include "platform/testing.h"
#include "platform/win/kernel.h"
#include "platform/win/shell.h"

// Turns a file, an address or a help command into one target for xdg-open, and records each
// request whether it succeeds or not. ShellExecuteA goes through open, which sorts addresses from
// paths, while HtmlHelpA first works out a page inside the help folder; both end in startHandler.
// Success means that the handler process was started, not that it managed to show anything. The
// testing functions read and clear the same records.
extern char** environ;

namespace {

struct Records {
  std::vector<platform::testing::ShellAction> shell;
  std::vector<platform::testing::HelpAction> help;
};
// Allocated once and not deleted, so the records stay usable while other statics are destroyed at
// exit.
Records& records() {
  static auto* r = new Records;
  return *r;
}

constexpr INT_PTR kStarted = 42;
constexpr INT_PTR kFileNotFound = 2;
// Help windows are the desktop's: callers only see that one was opened.
const HWND kHelpWindow{0x7E000001u};

// "scheme:..." with a scheme of two letters or more (one letter is a drive).
bool isAddress(std::string_view target) {
  // "C:/a.txt" has its colon at 1 and counts as a path; "mailto:x" has it at 6 and goes on to the
  // check of its letters.
  size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0])))
    return false;
  for (size_t k = 1; k < colon; ++k) {
    const auto c = static_cast<unsigned char>(target[k]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The target as one argument of xdg-open, found on PATH.
bool startHandler(const std::string& target) {
  platform::process::reapChildren();
  // No shell parses the target, so spaces and quotes in it arrive unchanged. The casts only
  // satisfy the argv type.
  std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Reaped by later calls once it ends.
  if (uint32_t h = platform::process::addHandle(pid, true)) CloseHandle(HANDLE{h});
  return true;
}

// `handed` is filled before the existence check, so the record shows the resolved path even when
// the file is missing. Gives 0 when the handler can't be started.
INT_PTR open(std::string_view target, std::string* handed) {
  *handed = isAddress(target) ? std::string(target) : platform::paths::resolve(target);
  if (!isAddress(target) && !exists(*handed)) return kFileNotFound;
  return startHandler(*handed) ? kStarted : 0;
}

// "X.chm" → "X/page"; the page of a context number from context.map.
std::string helpFolder(std::string_view file) {
  std::string path = platform::paths::resolve(file);
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "/a.b/guide" keeps its name, while
  // "/a/guide.chm" becomes "/a/guide/".
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + "/";
}

std::string contextPage(const std::string& folder, uint64_t number) {
  std::ifstream map(folder + "context.map");
  std::string line;
  while (std::getline(map, line)) {
    std::istringstream words(line);
    uint64_t n = 0;
    std::string page;
    // The first line with the number wins, and lines that don't start with a number and a page are
    // skipped. Without a map file the loop never runs and the result is empty.
    if (words >> n >> page && n == number) return page;
  }
  return {};
}

}  // namespace

PLATFORM_API INT_PTR ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
  platform::testing::ShellAction action{verb ? verb : "", "", 0};
  // A null verb counts as "open". A refused request is still recorded, with an empty target and
  // result 0.
  if (!file || !*file || (verb && std::string_view(verb) != "open")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    records().shell.push_back(action);
    return 0;
  }
  action.result = open(file, &action.target);
  records().shell.push_back(action);
  return action.result;
}

PLATFORM_API HWND HtmlHelpA(HWND owner, LPCSTR file, UINT command, DWORD_PTR data) {
  platform::testing::HelpAction action{owner, file ? file : "", command, data, "", false};
  if (file && *file) {
    const std::string folder = helpFolder(file);
    std::string page;
    switch (command) {
      case HH_DISPLAY_TOPIC:
      case HH_DISPLAY_TOC: page = "index.html"; break;
      case HH_DISPLAY_INDEX: page = "genindex.html"; break;
      case HH_DISPLAY_SEARCH: page = "search.html"; break;
      case HH_HELP_CONTEXT: page = contextPage(folder, data); break;
      default: break;
    }
    // A command without a page, an unknown context number or a missing file ends here: the action
    // is recorded as not shown and the caller gets a null handle.
    if (!page.empty() && exists(folder + page)) {
      action.page = folder + page;
      action.shown = startHandler(action.page);
    }
  }
  records().help.push_back(action);
  return action.shown ? kHelpWindow : HWND{};
}

namespace platform::testing {

// Both histories are the live vectors, so later requests or a clear change what the caller holds.
const std::vector<ShellAction>& shellHistory() { return records().shell; }
const std::vector<HelpAction>& helpHistory() { return records().help; }
void clearShellHistory() {
  records().shell.clear();
  records().help.clear();
}

}  // namespace platform::testing
