// Pictures in the real program on a private X server. The program's start
// script imports a placeable metafile and a BMP file (through "aPictImport"
// and the "Bitmaps" translator) into a new document and saves it; the
// frame must come to show what the headless program's frame showed after the
// same script. Then the saved document, given on the command line, opens
// showing its pictures as the headless program shows it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/kit/checker.h"
#include "tests/kit/display.h"

namespace {

using namespace kit;

class PictureProgramXvfb : public DisplayTest {
 protected:
  // The shipped scripts with the run's own script after their "start",
  // and the INI that places the frame.
  void scripts(const Session& r, const std::string& start) {
    const fs::path folder = r.dir / "scripts";
    fs::create_directories(folder / "Languages");
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", folder / "lang.fe", fs::copy_options::overwrite_existing);
    writeFile(folder / "draft.fe",
              readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") + "\n/kxStart /start load def /start { kxStart " + start +
                  " } def\n");
    std::string userIni = kSmallIni;
    userIni.insert(userIni.find('\n') + 1, "FEPath=" + folder.string() + "/\n");
    writeFile(r.user() / "Kestrune" / "Kestrune.ini", userIni);
  }
  // The script of one run: a new document, the two pictures, fitted to the
  // window (a new document shows its whole page, where the bitmap would
  // be a few pixels), saved as `doc`.
  std::string importing(const fs::path& doc) const {
    return "aFileNew (" + (pictures / "place.wmf").string() + ") 0 aPictImport aStore (Bitmaps) (" +
           (pictures / "in24.bmp").string() + ") 0 aXlateIn aStore aZoomAll (" + doc.string() + ") aWrite";
  }
  // The headless checkpoint holds the bitmap's colours: the pictures were
  // drawn, so that equal frames mean something.
  static void expectPictures(const Session& r, const std::string& name) {
    const Snap snap = readSnap(r.snap(name));
    const std::set<uint32_t> colours(snap.pixels.begin(), snap.pixels.end());
    EXPECT_GT(colours.size(), 40u) << name << ": the imported bitmap is not in the frame";
  }
  fs::path pictures;
};

TEST_F(PictureProgramXvfb, ImportedAndReopenedPicturesShowAsHeadless) {
  for (const char* tool : {"ppmtobmp"})
    if (checker::located(tool).empty()) KX_TOOL_MISSING("ppmtobmp (netpbm)");
  pictures = home / "pictures";
  fs::create_directories(pictures);
  KX_ASSERT_CHECKER(checker::python({checker::script("exchange/pictfile_fixtures.py"), pictures.string()}));
  // Only checkpoints: the pointer rests off every window, wherever the
  // frame lies.
  frameAt = {0, 0};
  const std::vector<Step> imported = {{"imported", Act::Checkpoint}}, opened = {{"opened", Act::Checkpoint}};

  const Session h = makeSession("headless", kSmallIni);
  const fs::path hDoc = h.dir / "pictures.kx6";
  scripts(h, importing(hDoc));
  runHeadless(h, {"-f"}, input::settle() + input::settle() + inputOf(imported, h) + input::chord("ctrl+q"),
              "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(fs::exists(hDoc)) << h.logs();
  expectPictures(h, "imported");

  const Session x = makeSession("x", kSmallIni);
  const fs::path xDoc = x.dir / "pictures.kx6";
  scripts(x, importing(xDoc));
  pid_t pid = startOnServer(x, {"-f"});
  ASSERT_TRUE(until([&] { return findPrefixed(dpy, kFrame) != 0; }, 60000)) << x.logs();
  ASSERT_TRUE(until([&] { return fs::exists(xDoc); }, 30000)) << "the script saved its document\n" << x.logs();
  drive(imported, h);
  expectQuits(pid, x);
  ASSERT_FALSE(HasFatalFailure());

  // The document the headless run saved, opened from the command line.
  const Session h2 = makeSession("headless_open", kSmallIni);
  scripts(h2, "");
  runHeadless(h2, {"-f", hDoc.string()}, input::settle() + input::settle() + inputOf(opened, h2) + input::chord("ctrl+q"),
              "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  expectPictures(h2, "opened");
  const Session x2 = makeSession("x_open", kSmallIni);
  scripts(x2, "");
  pid = startOnServer(x2, {"-f", hDoc.string()});
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrame) == 0 && findPrefixed(dpy, kFrame) != 0; }, 60000))
      << "the document opens\n" << x2.logs();
  drive(opened, h2);
  expectQuits(pid, x2);
}

}  // namespace
