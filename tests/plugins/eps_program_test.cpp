// The EPS writer as the program runs it: loaded by a script through
// "aLoadDLL" (its calls go through the plug-in interface library) and run by
// "aXlateOut" on lines, a circle and a fill with a hole on two layers. The
// files as outside readers see them: file(1), the structure checker,
// Ghostscript's bbox device, and Ghostscript's rendering (after a stub of
// the dialect's procedures) against a plain PostScript drawing of the same
// geometry.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/exchange/program_run.h"
#include "tests/kit/checker.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;
using program_run::replaced;
using scripts_testing::readAll;

// The same drawing in plain PostScript, on a page the size of the EPS box
// moved to its corner.
std::string reference(double s, int llx, int lly, int urx, int ury) {
  char text[2048];
  std::snprintf(text, sizeof text,
                "%%!PS\n<< /PageSize [%d %d] >> setpagedevice\n%d %d translate\n/s %.17g def\n"
                "newpath 0 0 moveto 2 s mul 0 lineto 2 s mul 1 s mul lineto stroke\n"
                "newpath 1 s mul 2 s mul 0.5 s mul 0 360 arc closepath stroke\n"
                "newpath 3 s mul 0 moveto 4.5 s mul 0 lineto 4.5 s mul 1.5 s mul lineto 3 s mul 1.5 s mul lineto "
                "closepath 3.5 s mul 0.5 s mul moveto 4 s mul 0.5 s mul lineto 4 s mul 1 s mul lineto "
                "3.5 s mul 1 s mul lineto closepath eofill\nshowpage\n",
                urx - llx, ury - lly, -llx, -lly, s);
  return text;
}

TEST(EpsProgram, TheProgramExportsADrawingGhostscriptDrawsAlike) {
  for (const char* tool : {"gs", "file"})
    if (checker::located(tool).empty()) KX_TOOL_MISSING(std::string(tool) + " (ghostscript, file)");
  const fs::path dir = checker::scratch("epsexport");
  fs::remove_all(dir);
  fs::create_directories(dir / "home" / "scripts");
  const std::string part = replaced(replaced(readAll(kxPath(KX_SOURCE_DIR, "/tests/plugins/epsexport.fe")), "DIR", dir.string()),
                                    "LIB", kxPath(KX_PROGRAM_DIR, "/EpsExport.so"));
  const fs::path home = dir / "home", verdicts = home / "verdicts.txt";
  const pid_t pid = scripts_testing::spawnShipped(home, part, verdicts, "");
  ASSERT_EQ(start_spawn::waitExit(pid, 120000), 0);
  const std::string log = readAll(home / "err.txt");
  scripts_testing::expectVerdictsOk(verdicts, log);
  EXPECT_EQ(log.find("[Hostlink]"), std::string::npos) << "a call reached a library fallback\n" << log;

  for (const char* name : {"drawing.eps", "single.eps"}) {
    SCOPED_TRACE(name);
    const std::string eps = (dir / name).string();
    ASSERT_TRUE(fs::exists(eps)) << log;
    const checker::Run f = checker::run({"file", "-b", eps});
    EXPECT_EQ(f.out, "PostScript document text conforming DSC level 3.0, type EPS\n");
    KX_EXPECT_CHECKER(checker::python({checker::script("plugins/eps_check.py"), "dsc", eps}));

    // The box the file declares holds every mark Ghostscript makes.
    int box[4] = {0, 0, 0, 0};
    std::istringstream header(readAll(eps));
    for (std::string line; std::getline(header, line);)
      if (std::sscanf(line.c_str(), "%%%%BoundingBox: %d %d %d %d", &box[0], &box[1], &box[2], &box[3]) == 4) break;
    ASSERT_LT(box[0], box[2]);
    const std::string procset = checker::script("plugins/eps_procset.ps");
    const checker::Run b = checker::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", "-c",
                                         "<< /PageSize [4000 4000] >> setpagedevice 1000 1000 translate", "-f",
                                         procset, eps});
    ASSERT_TRUE(b.exitedZero()) << b.err;
    int found[4] = {0, 0, 0, 0};
    ASSERT_EQ(std::sscanf(b.err.c_str(), "%%%%BoundingBox: %d %d %d %d", &found[0], &found[1], &found[2], &found[3]), 4)
        << b.err;
    EXPECT_GE(found[0] - 1000, box[0]) << b.err;
    EXPECT_GE(found[1] - 1000, box[1]) << b.err;
    EXPECT_LE(found[2] - 1000, box[2]) << b.err;
    EXPECT_LE(found[3] - 1000, box[3]) << b.err;

    // Rendered at 72 dpi, its ink and the reference's lie within 2 pixels
    // of each other.
    double scale = 0;
    ASSERT_EQ(std::sscanf(readAll(dir / "facts.txt").c_str(), "%lf", &scale), 1);
    const std::string ref = (dir / "reference.ps").string(), mine = (dir / "eps.pgm").string(),
                      theirs = (dir / "reference.pgm").string();
    std::ofstream(ref) << reference(scale * 72, box[0], box[1], box[2], box[3]);
    const std::string page = "<< /PageSize [" + std::to_string(box[2] - box[0]) + " " + std::to_string(box[3] - box[1]) +
                             "] >> setpagedevice " + std::to_string(-box[0]) + " " + std::to_string(-box[1]) + " translate";
    const checker::Run r1 = checker::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72", "-o",
                                          mine, "-c", page, "-f", procset, eps});
    ASSERT_TRUE(r1.exitedZero()) << r1.err;
    EXPECT_EQ((r1.out + r1.err).find("rror"), std::string::npos) << r1.out << r1.err;
    const checker::Run r2 =
        checker::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72", "-o", theirs, ref});
    ASSERT_TRUE(r2.exitedZero()) << r2.err;
    KX_EXPECT_CHECKER(checker::python({checker::script("plugins/eps_check.py"), "ink", mine, theirs}));
  }
  EXPECT_FALSE(fs::exists(dir / "empty.eps"));
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
