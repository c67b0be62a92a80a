// The frame's wiring in the running program: a document a second start
// hands over opens in the first program's frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/tools/tool_xvfb.h"

namespace {

using namespace tool_xvfb;

// A top-level window whose title holds the text, or 0.
::Window frameTitled(::Display* dpy, const std::string& part) {
  ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name && std::string(name).find(part) != std::string::npos)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

std::string frameTitle(::Display* dpy, ::Window w) {
  char* name = nullptr;
  std::string title = XFetchName(dpy, w, &name) && name ? name : "";
  if (name) XFree(name);
  return title;
}

class FrameXvfb : public ProgramSuite {
 protected:
  void SetUp() override {
    ProgramSuite::SetUp();
    if (IsSkipped()) return;
    // The programs find each other through sockets in the runtime folder:
    // a private one keeps other programs on this machine out of the test.
    runtime = home / "run";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  fs::path runtime;
};

TEST_F(FrameXvfb, ASecondStartOpensItsDocumentInTheFirstProgramsFrame) {
  const fs::path plan = home / "plan.kx6";
  // The first program writes the drawing, closes it and waits.
  const std::string startText = "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
                                "(" + plan.string() + ") aWrite aCurDoc aRemoveDoc (written\\n) print";
  pid_t first = start(startText, display.c_str(), "");
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("written") != std::string::npos; }, 30000))
      << readAll(errPath()) << readAll(logPath());
  ASSERT_TRUE(fs::exists(plan));
  ASSERT_TRUE(until([&] { return frameTitled(dpy, "Kestrune v8 SP1") != 0; }, 10000));

  pid_t second = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {plan.string()},
                                    {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                                     {"XDG_DATA_HOME", home.c_str()}},
                                    home, home / "second.txt");
  EXPECT_EQ(start_spawn::waitExit(second, 30000), 0) << readAll(home / "second.txt");
  ::Window frame = 0;
  EXPECT_TRUE(until([&] { return (frame = frameTitled(dpy, "plan.kx6")) != 0; }, 10000))
      << readAll(errPath()) << readAll(logPath());
  closeProgram(first, "written", frame ? frameTitle(dpy, frame).c_str() : "Kestrune v8 SP1");
}

}  // namespace
