// File > Import and File > Export on an X server, the program started from
// its image as a user starts it. Alt+F, I, I asks whether to skip
// annotations, Return takes the answer and the open dialog takes a
// fixture's name typed into it: the drawing comes and, once a click
// deselects it, shows as the headless program, driven by the same keys
// (its dialogs answered from the answers file), showed it. Then Ctrl+A
// and Alt+F, X, E write the selection as EPS through the save dialog, and
// Ghostscript draws the file with the EPS writer's stub procset. During an import of ten thousand entities the
// thermometer, titled with the format, comes and goes; Esc during the next
// one stops it with "User Aborted" and nothing is stored.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/checker.h"
#include "tests/kit/display.h"
#include "tests/plugins/iges_files.h"

namespace {

using namespace kit;

// Two lines and a circle, in inches.
void writeIges(const fs::path& to) {
  iges_files::IgesFile f;
  f.ents = {{110, "110,0.,0.,0.,4.,2.,0.;"}, {110, "110,4.,2.,0.,4.,5.,0.;"}, {100, "100,0.,1.,3.,1.5,3.,1.5,3.;"}};
  writeFile(to, iges_files::joined(f.lines(), "\n"));
}

// Ten thousand lines.
void writeBigIges(const fs::path& to) {
  iges_files::IgesFile f;
  for (int i = 0; i < 10000; ++i)
    f.ents.push_back({110, "110," + iges_files::num(i * 0.001) + ",0.,0.," + iges_files::num(i * 0.001) + ",1.,0.;"});
  writeFile(to, iges_files::joined(f.lines(), "\n"));
}

// The dark pixels of a binary PGM (comment lines allowed in its header);
// -1 when it cannot be read.
int darkPixels(const fs::path& pgm) {
  const std::string bytes = readAll(pgm);
  std::vector<int> header;
  size_t at = 2;
  while (header.size() < 3 && at < bytes.size()) {
    if (bytes[at] == '#') {
      at = bytes.find('\n', at);
      if (at == std::string::npos) return -1;
    } else if (std::isdigit(static_cast<unsigned char>(bytes[at]))) {
      size_t used = 0;
      header.push_back(std::stoi(bytes.substr(at, 12), &used));
      at += used;
      continue;
    }
    ++at;
  }
  if (bytes.rfind("P5", 0) != 0 || header.size() < 3) return -1;
  const size_t size = static_cast<size_t>(header[0]) * static_cast<size_t>(header[1]);
  if (bytes.size() < at + size) return -1;
  int dark = 0;
  for (size_t i = bytes.size() - size; i < bytes.size(); ++i) dark += static_cast<unsigned char>(bytes[i]) < 128;
  return dark;
}

class XlateXvfb : public DisplayTest {
 protected:
  static void SetUpTestSuite() { startServer("1280x1024x24"); }

  // The file dialog titled `title` takes the path typed into its name
  // field, then Return, and goes.
  void answerChooser(const std::string& title, const std::string& path) {
    ::Window dialog = 0;
    ASSERT_TRUE((dialog = awaitWindow(dpy, title, 60000)) != 0) << xSession.logs() << windowList(dpy);
    xdotool({"windowfocus", "--sync", std::to_string(dialog)});
    if (title == "Open") keys("ctrl+l");
    keys("ctrl+a");
    xdotool({"type", "--delay", "20", path});
    settled(dpy, dialog);
    keys("Return");
    ASSERT_TRUE(until([&] { return findWindow(dpy, title) == 0; }, 20000)) << xSession.logs() << windowList(dpy);
  }
};

TEST_F(XlateXvfb, AnIgesDrawingComesInAndItsSelectionGoesOutAsEps) {
  KX_NEEDS_XDOTOOL();
  for (const char* tool : {"gs", "file"})
    if (checker::located(tool).empty()) KX_TOOL_MISSING(std::string(tool) + " (ghostscript, file)");
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());

  const std::vector<Step> asking = {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"File > Import > IGES 4.0 asks first", Act::Keys, {}, "alt+f i i", Shows::Title, "IGES 4.0"},
      {"Return: annotations kept, the open dialog", Act::Keys, {}, "Return", Shows::Title, "Open"},
  };
  // Selected objects blink: the drawing is compared unselected.
  const std::vector<Step> shown = {
      {"a click where nothing is drawn deselects", Act::Click, {{600, 100}}, "", Shows::Frame},
      {"View > Zoom All draws it anew, with no trace of the blink", Act::Keys, {}, "alt+v a"},
      {"imported", Act::Checkpoint},
  };
  const std::vector<Step> exporting = {
      {"Ctrl+A selects it all", Act::Keys, {}, "ctrl+a", Shows::Frame},
      {"File > Export > EPS asks first", Act::Keys, {}, "alt+f x e", Shows::Title, "EPS"},
      {"Return: the save dialog", Act::Keys, {}, "Return", Shows::Title, "Save As"},
  };

  xSession = makeSession("x", ini);
  writeIges(xSession.dir / "part.IGS");
  const pid_t pid = startOnServer(xSession);
  ASSERT_NE(awaitStart(xSession), 0u);
  // Headless, its pointer where the server's frame lies, the dialogs take
  // their answers from the file; Exit's question is answered No.
  const Session h = makeSession("headless", ini);
  writeIges(h.dir / "part.IGS");
  runHeadless(h, {},
              input::settle() + inputOf(asking, h) + input::pause(3000) + inputOf(shown, h) + inputOf(exporting, h) +
                  input::settle() + input::chord("ctrl+q"),
              "open " + (h.dir / "part.IGS").string() + "\nsave " + (h.dir / "part.eps").string() + "\nbox IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(fs::exists(h.dir / "part.eps")) << h.logs();

  // The first input after start-up may be lost: a click on the empty frame first.
  click(onScreen({300, 300}));
  drive(asking, h);
  ASSERT_FALSE(HasFatalFailure());
  answerChooser("Open", (xSession.dir / "part.IGS").string());
  ASSERT_FALSE(HasFatalFailure());
  // The dialog's window goes before its answer reaches the program, which
  // throws input away until then: the drawing is waited for, come in
  // selected (in the blink's colours) where the headless program shows it
  // in the end.
  expectCheckpoint(h, "imported", frame(), true);
  ASSERT_FALSE(HasFailure());
  drive(shown, h);
  ASSERT_FALSE(HasFatalFailure());

  const fs::path eps = xSession.dir / "part.eps";
  drive(exporting, h);
  ASSERT_FALSE(HasFatalFailure());
  answerChooser("Save As", eps.string());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(until([&] { return fs::exists(eps) && fs::file_size(eps) > 0; }, 20000)) << xSession.logs();

  // The drawing is left unsaved: a click on the frame, where nothing is
  // drawn, gives it the keys back from the dialog that went.
  click(onScreen({600, 100}));
  keys("ctrl+q");
  ASSERT_TRUE(awaitWindow(dpy, "Close", 20000) != 0) << xSession.logs() << windowList(dpy);
  keys("n");
  expectExit(pid, xSession);

  const checker::Run file = checker::run({"file", "-b", eps.string()});
  EXPECT_EQ(file.out, "PostScript document text conforming DSC level 3.0, type EPS\n");
  const fs::path page = xSession.dir / "page.pgm";
  const checker::Run gs = checker::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pgmraw",
                                        "-r72", "-o", page.string(), "-f", checker::script("plugins/eps_procset.ps"),
                                        eps.string()});
  ASSERT_TRUE(gs.exitedZero()) << gs.err;
  EXPECT_EQ((gs.out + gs.err).find("rror"), std::string::npos) << gs.out << gs.err;
  // Two lines of 4.5 and 3 inches and a circle of 3 inches round: at 72
  // dots an inch, hundreds of inked pixels.
  EXPECT_GT(darkPixels(page), 500) << keepFile(eps, "part.eps").string();
}

TEST_F(XlateXvfb, TheThermometerComesAndGoesAndEscStopsAnImport) {
  KX_NEEDS_XDOTOOL();
  const Session s = makeSession("big", "");
  const fs::path big = s.dir / "big.igs", verdict = s.dir / "verdict.txt";
  writeBigIges(big);
  // Between the imports an alert waits for the test; then the counts. The
  // reader's pass over the entities lasts a fraction of a second, less than
  // a loaded machine may take to start xdotool: at the second import's first
  // step of progress the reader polls, as it does between entities, until
  // the Esc has come, which then stops it mid-import however late it came.
  // The poll's interrupt is raised in that script, not the command's: it is
  // caught there, and the flag it leaves stops the reader.
  startFromSources(
      s, "xlLoadPlugins aBarMenus aMenuSet aFileNew /(IGES 4.0) /(" + big.string() +
             ") 0 xlImportFile pop /kxN 0 aAll { pop 1 add } forall def (The first import is done.) aAlert "
             "/kxThermUpdate /aThermUpdate load def "
             "/aThermUpdate { kxThermUpdate /aThermUpdate /kxThermUpdate load store "
             "{ { 0 aSpin { exit } if } loop } stopped pop } store "
             "/(IGES 4.0) /(" + big.string() + ") 0 xlImportFile /kxRead exch def "
             "/kxOut /(" + verdict.string() + ") /(w) file def kxOut kxN 12 string cvs writestring kxOut /( ) "
             "writestring kxOut 0 aAll { pop 1 add } forall 12 string cvs writestring kxOut /( ) writestring "
             "kxOut kxRead { /(read) } { /(refused) } ifelse writestring kxOut closefile");
  xSession = s;
  ::Window therm = 0;
  ASSERT_TRUE(until([&] { return (therm = findWindow(dpy, "IGES 4.0")) != 0; }, 60000)) << s.logs() << windowList(dpy);
  // Mid-import: the dialog shows its bar.
  EXPECT_FALSE(grab(dpy, therm).empty());
  EXPECT_TRUE(until([&] { return findWindow(dpy, "IGES 4.0") == 0; }, 60000)) << "the thermometer goes\n" << s.logs();
  ASSERT_TRUE(awaitWindow(dpy, kFrame, 60000) != 0) << s.logs() << windowList(dpy);
  keys("Return");

  ASSERT_TRUE(until([&] { return findWindow(dpy, "IGES 4.0") != 0; }, 60000)) << s.logs() << windowList(dpy);
  keys("Escape");
  ASSERT_TRUE(awaitWindow(dpy, "Warning", 60000) != 0) << s.logs() << windowList(dpy);
  keys("Return");
  ASSERT_TRUE(until([&] {
    const std::string t = readAll(verdict);
    return t.ends_with("read") || t.ends_with("refused");
  }, 30000))
      << s.logs();
  EXPECT_EQ(readAll(verdict), "10000 10000 refused");
  EXPECT_TRUE(until([&] { return findWindow(dpy, "IGES 4.0") == 0; }, 10000)) << "the thermometer went with the import";
  // The Esc ended the command in order: no error escaped the scripts.
  EXPECT_EQ(s.logs().find("Error: "), std::string::npos) << s.logs();
  // The program is left to the test's end: a document that held this many
  // objects leaves its model's first spatial index behind when it closes,
  // which the leak checker of a sanitized build would report at an exit.
}

}  // namespace
