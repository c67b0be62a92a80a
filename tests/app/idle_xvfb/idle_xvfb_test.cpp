// The program idle on a display: two documents open, nothing selected and
// no input, it takes no processor time, and still answers the close.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/tools/tool_xvfb.h"

namespace {

using namespace tool_xvfb;

// The process's user and system time in clock ticks, from /proc; -1 when
// it cannot be read.
long processorTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The command name may hold spaces: the fields count from its ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = -1, stime = -1;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// The first top-level window whose title begins with the text, or 0.
::Window titled(::Display* dpy, const std::string& start) {
  ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name && std::string(name).rfind(start, 0) == 0) found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

// Two documents in windows of their own, the second active.
constexpr char kTwoDocuments[] =
    "/kxOpen { /kxName exch def /kxBox exch def "
    "<< /type /doc /name kxName /bbox kxBox >> aWind dup aNewWind aNewDoc } def "
    "[20 20 400 300] (First) kxOpen [60 60 440 340] (Second) kxOpen "
    "(sheet at ) print aCurSheet /screenbox get { 12 string cvs print ( ) print } forall (\\n) print";

class IdleXvfb : public ProgramSuite {};

TEST_F(IdleXvfb, TwoOpenDocumentsWithoutInputTakeNoProcessorTime) {
  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kTwoDocuments, &pid, box)) << readAll(errPath()) << readAll(logPath());
  // Start-up's own work (painting, the first command's end) settles first.
  long before = processorTicks(pid);
  ASSERT_GE(before, 0);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long now = processorTicks(pid);
    if (now == before) break;
    before = now;
  }
  std::this_thread::sleep_for(std::chrono::seconds(10));
  EXPECT_EQ(processorTicks(pid) - before, 0) << "ticks over ten idle seconds";
  // The frame's title names the active document as it is shown.
  ::Window frame = 0;
  ASSERT_TRUE(until([&] { return (frame = titled(dpy, kFrameAlone)) != 0; })) << readAll(errPath());
  xvfb_testing::sendCloseRequest(dpy, frame);
  const int status = waitOrKill(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(errPath());
}

}  // namespace
