#include "app/tarvin.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/appinfo.h"
#include "app/draft.h"
#include "app/pmw.h"
#include "fe/conwin.h"
#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "base/sysbase.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"
#include "text/pdfwidth.h"

namespace {

bool containsNoCase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() &&
           std::tolower(static_cast<unsigned char>(hay[i + k])) == std::tolower(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// The programs announced on this display and session: a walk of every
// process of the user cost start-up more the more the user ran.
template <class Fn>
void forEachProcess(Fn fn) {
  HANDLE snap = platform::createInstanceSnapshot();
  if (!snap) return;
  PROCESSENTRY32 pe;
  for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
    if (fn(pe)) break;
  CloseHandle(snap);
}

uint64_t fileTimeOf(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

bool creationTime(HANDLE process, uint64_t* out) {
  FILETIME c{}, e{}, k{}, u{};
  if (!GetProcessTimes(process, &c, &e, &k, &u)) return false;
  *out = fileTimeOf(c);
  return true;
}

std::string userPath(const std::string& name) {
  char* p = nullptr;
  int32_t n = 0;
  userHomePath(name.data(), static_cast<int32_t>(name.size()), &p, &n);
  std::string s(p, static_cast<size_t>(n));
  uFree(&p);
  return s;
}

bool fileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

enum class CopyResult { Done, NoSource };

// Copies in pieces through a sibling renamed over the target, so that a
// failed copy never leaves half a file under the target's name. A target
// that cannot be written ends the program; a missing source is reported.
CopyResult copyFile(const std::string& from, const std::string& to) {
  std::FILE* in = win_fopen(from.c_str(), "rb");
  if (!in) return CopyResult::NoSource;
  // A sibling of this process's own: two programs provisioning one fresh
  // per-user folder at once each write and rename their own copy.
  std::string tmp = to + ".part" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  std::FILE* out = win_fopen(tmp.c_str(), "wbx");
  bool ok = out != nullptr;
  static char piece[60000];
  while (ok) {
    size_t n = std::fread(piece, 1, sizeof piece, in);
    if (n == 0) break;
    ok = std::fwrite(piece, 1, n, out) == n;
  }
  ok = ok && !std::ferror(in);
  std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  if (ok) ok = MoveFileExA(tmp.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) {
    ::unlink(tmp.c_str());
    uiFatal("Kestrune", ("Kestrune cannot write " + to).c_str());
  }
  return CopyResult::Done;
}

// Whether two files hold the same bytes (false when either cannot be read),
// compared piece by piece: memory touched for the first time is dear.
bool sameBytes(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size) return false;
  std::FILE* fa = win_fopen(a.c_str(), "rb");
  std::FILE* fb = fa ? win_fopen(b.c_str(), "rb") : nullptr;
  bool same = fa && fb;
  char pa[8192], pb[8192];
  while (same) {
    size_t n = std::fread(pa, 1, sizeof pa, fa);
    same = std::fread(pb, 1, sizeof pb, fb) == n && std::memcmp(pa, pb, n) == 0;
    if (n == 0) break;
  }
  same = same && !std::ferror(fa) && !std::ferror(fb);
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

void copyRequired(const std::string& from, const std::string& to) {
  if (copyFile(from, to) == CopyResult::NoSource) uiFatal("Kestrune", ("Kestrune cannot open " + from).c_str());
}

// Traps: a fault's handler runs and the process then ends (the layer never
// returns into the faulting code).
void mainFP(int) { print("mainFP:Floating point exception fpErr=%x (hex)\n", _clearfp()); }
void mainIll(int) { panic("tarvin.c:mainIll> Illegal Instruction:"); }
void WTrap(int sig) {
  char num[16];
  std::snprintf(num, sizeof num, "%x", static_cast<unsigned>(sig));
  uError(0, "WTrap: signal = ^0", num);
}

void applyControlWord() { _control87(kAppFpControlWord, kAppFpMask); }

}  // namespace

AppCommandLine appParseCommandLine(std::string_view line) {
  AppCommandLine cl;
  size_t p = 0;
  auto blank = [&](size_t i) { return i < line.size() && (line[i] == ' ' || line[i] == '\t'); };
  auto letter = [&](size_t i) { return i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])); };
  while (p < line.size()) {
    if (blank(p)) {
      ++p;
      continue;
    }
    bool isSwitch = (line[p] == '-' && letter(p + 1)) ||
                    // A "/" is a switch only when one letter stands alone after it, so that an
                    // absolute path stays a document name.
                    (line[p] == '/' && letter(p + 1) && (p + 2 >= line.size() || blank(p + 2)));
    if (!isSwitch) {
      cl.docArg = std::string(line.substr(p));
      break;
    }
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[p + 1])));
    p += 2;
    cl.switches |= 1u << (c - 'a');
    if (c == 'd') cl.switches |= 1u << ('b' - 'a');
    if (c == 'm') cl.leaveControlWord = true;
    if (c == 'i') {
      while (blank(p)) ++p;
      if (p < line.size() && (line[p] == ':' || line[p] == '=')) ++p;
      while (blank(p)) ++p;
      cl.iniPath = std::string(line.substr(p, 259));
      break;
    }
  }
  return cl;
}

std::string appCheckIniPath(const std::string& path) {
  if (path.empty() || path.find_first_of("*?") != std::string::npos) return {};
  char full[PATH_MAX];
  if (!::realpath(path.c_str(), full)) return {};
  struct stat st {};
  if (::stat(full, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return full;
}

std::string appProgramFileIn(const char* extension) {
  return userPath(std::string(appEdition().programName) + "." + extension);
}
std::string appIniName() { return appProgramFileIn("ini"); }

// The folder is worked out once and only names it holds are unlinked: a
// lookup of the per-user folder per name cost a hundred times its checks.
void appPurgeUndoFiles() {
  char first[kUiPathMax];
  uiTmpPath("undof00.tmp", first);
  std::string folder(first);
  folder.resize(folder.size() - std::strlen("undof00.tmp"));
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (std::strlen(n) == 11 && std::strncmp(n, "undof", 5) == 0 && std::isdigit(static_cast<unsigned char>(n[5])) &&
        std::isdigit(static_cast<unsigned char>(n[6])) && std::strcmp(n + 7, ".tmp") == 0)
      names.push_back(n);
  }
  ::closedir(dir);
  for (const std::string& n : names) ::unlink((folder + n).c_str());
}

bool appIsOtherEdition(std::string_view name) {
  const AppEdition& e = appEdition();
  // The custom edition's name contains the standard one's: a name of our own
  // edition is not the other one.
  return containsNoCase(name, e.otherEdition) &&
         (!containsNoCase(e.programName, e.otherEdition) || !containsNoCase(name, e.programName));
}

bool appOtherEditionRunning() {
  bool found = false;
  forEachProcess([&](const PROCESSENTRY32& pe) { return found = appIsOtherEdition(pe.szExeFile); });
  return found;
}

// A running instance may have the library beside the program mapped: the
// copy goes to a new sibling that is renamed over it (CopyFileA does so), so
// that instance keeps the file it mapped and no loader ever sees half a copy.
// A library already holding the edition's bytes is left alone: most starts
// find it so, and a copy costs a write and a sync each time.
void appCopyHostlink() {
  std::string from = uiPgmFolder() + appEdition().hostlinkFolder + "/Hostlink.so";
  std::string to = uiPgmFolder() + "Hostlink.so";
  if (sameBytes(from, to)) return;
  if (!CopyFileA(from.c_str(), to.c_str(), FALSE))
    print("[WinMain] cannot copy %s to %s (error %u)\n", from.c_str(), to.c_str(), GetLastError());
}

std::string appUserLanguage() {
  const char* loc = win_setlocale(LC_ALL, "");
  std::string name = loc ? loc : "";
  name = name.substr(0, name.find('_'));
  for (const char* known : {"French", "German", "Italian", "Portuguese", "Russian", "Spanish", "Swedish"})
    if (name == known) return name;
  return "English(USA)";
}

void appProvisionUserFolder() {
  const AppEdition& e = appEdition();
  std::string stampPath = userPath("verinfo.dat");
  char word[64] = "";
  if (std::FILE* f = win_fopen(stampPath.c_str(), "r")) {
    if (std::fscanf(f, "%63s", word) != 1) word[0] = '\0';
    std::fclose(f);
  }
  if (std::strcmp(word, e.versionStamp) != 0) {
    std::FILE* f = win_fopen(stampPath.c_str(), "w");
    bool ok = f && std::fputs(e.versionStamp, f) >= 0;
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) uiFatal("Kestrune", ("Kestrune cannot write " + stampPath).c_str());
    for (const char* stale : {"KestruneCustom.feb", "Kestrune.feb", "KestruneCustom.ini", "Kestrune.ini"})
      ::unlink(userPath(stale).c_str());
  }
  for (const char* ini : {"Kestrune.ini", "KestruneCustom.ini"}) {
    std::string to = userPath(ini);
    if (!fileExists(to)) copyRequired(uiPgmFolder() + ini, to);
  }
  std::string image = appProgramFileIn("feb");
  if (fileExists(image)) return;
  std::string lang = appUserLanguage();
  std::string folder = uiPgmFolder();
  if (copyFile(folder + e.languagesFolder + "/" + lang + ".feb", image) == CopyResult::NoSource) return;
  copyFile(folder + "Prefs/" + lang + ".kx6", userPath("PREFS.kx6"));
}

bool appEarlierInstance() {
  uint64_t mine = 0;
  if (!creationTime(GetCurrentProcess(), &mine)) return false;
  DWORD self = GetCurrentProcessId();
  bool found = false;
  forEachProcess([&](const PROCESSENTRY32& pe) {
    if (pe.th32ProcessID == self || !containsNoCase(pe.szExeFile, "kestrune")) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
    uint64_t theirs = 0;
    if (h && creationTime(h, &theirs) && theirs < mine) found = true;
    if (h) CloseHandle(h);
    return found;
  });
  return found;
}

bool appHandOff(const std::string& name, uint32_t waitMs) {
  DWORD start = GetTickCount();
  HWND frame;
  while (!(frame = FindWindowA(kAppFrameClass, nullptr))) {
    if (GetTickCount() - start >= waitMs) return false;
    Sleep(1);
  }
  std::string text = name;
  AppCopyData cd{kAppHandOffTag, static_cast<DWORD>(text.size() + 1), text.data()};
  SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
  return true;
}

int doInit() {
  win_signal(SIGFPE, mainFP);
  win_signal(SIGILL, mainIll);
  win_signal(SIGABRT, WTrap);
  if (appSwitch('d')) consoleOpen();
  if ((appSwitch('b') || appSwitch('d')) && !appSwitch('n')) {
    print("[doInit] Floating point exception test: ");
    volatile double tiny = DBL_MIN / 4;
    volatile double square = tiny * tiny;
    (void)square;
    print("passed [%x]\n", _clearfp());
    applyControlWord();
  }
  if (!appSwitch('m')) applyControlWord();
  if (draftInit() == 2) return 0;
  // The start-up activates the frame as its palettes come up: the console
  // asked for comes back in front, with the focus.
  if (HWND console = appSwitch('d') ? consoleWindow() : HWND{}) {
    SetActiveWindow(console);
    SetFocus(consoleControl());
  }
  appSeams.trace("ready");
  appSetReady(true);
  appSendPending();
  return 1;
}

bool appRun(int (*start)(), HINSTANCE instance, HINSTANCE, const char*, int show) {
  if (!appInit(instance, show)) {
    print("[appRun] the main window could not be created\n");
    return false;
  }
  if (start() != 1) return false;
  appMessageLoop();
  return true;
}

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int show) {
  messageSeams.productInfo = appProductInfo;
  uiFolderFailureFatal = true;
  appPurgeUndoFiles();
  if (appOtherEditionRunning()) {
    MessageBoxA(HWND{}, "Kestrune and KestruneCustom can't run be simultaneously.", "", MB_OK);
    return 0;
  }
  // From here on a start of the other edition, or a second start handing
  // over a document, finds this one.
  platform::announceInstance();
  appCopyHostlink();
  appProvisionUserFolder();
  appSetInstance(instance);

  AppCommandLine cl = appParseCommandLine(commandLine ? commandLine : "");
  if (cl.switches & (1u << ('i' - 'a'))) {
    print("Command Line INI:%s\n", cl.iniPath.c_str());
    std::string full = appCheckIniPath(cl.iniPath);
    if (full.empty() || full.size() > 259) {
      print("INI from program name!\n");
      cl.switches &= ~(1u << ('i' - 'a'));
    } else {
      std::snprintf(appIniPath(), 260, "%s", full.c_str());
    }
  }
  if (cl.leaveControlWord) cl.switches |= 1u << ('m' - 'a');
  appSetSwitchWord(cl.switches);
  appSetDocArg(cl.docArg.c_str());
  if (!cl.docArg.empty() && appEarlierInstance() && appHandOff(cl.docArg, kAppHandOffWaitMs)) return 0;
  uiFolderFailureFatal = false;

  bool ran = false;
  try {
    ran = appRun(doInit, instance, previous, commandLine, show);
  } catch (const UAbandon&) {
    appAbandonReset();
    ran = true;
    appMessageLoop();
  }
  print("WinMain: Calling Close routines...\n");
  appSeams.trace("pdfWidthsFreeAll");
  pdfWidthsFreeAll();
  appClose(appCloseModules);
  appDisconnectServices();
  // The traps report through the interface, which is gone now: a fault in
  // what runs after (the exit's destructors) takes the default action.
  for (int sig : {SIGFPE, SIGILL, SIGABRT}) win_signal(sig, SIG_DFL);
  return ran ? 0 : 1;
}
