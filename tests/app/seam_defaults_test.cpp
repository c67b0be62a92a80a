// Which members of the seam records the running program leaves at their
// least defaults. The program starts through the real start-up with the
// shipped scripts; at the end of start-up every record is copied, and after
// the close every reset gives the defaults to compare with. The names come
// from the records' own declarations, so a member added later is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/appinfo.h"
#include "app/draft.h"
#include "app/objops.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "app/ticket.h"
#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "base/sysbase.h"
#include "base/translate.h"
#include "classes/arcgeom.h"
#include "classes/clstool.h"
#include "classes/contain.h"
#include "classes/grid.h"
#include "classes/instanc.h"
#include "classes/line.h"
#include "classes/surface.h"
#include "classes/symb.h"
#include "dimension/parstore.h"
#include "e2e_testing.h"
#include "exchange/defdir.h"
#include "exchange/xlate.h"
#include "fe/api.h"
#include "fe/conwin.h"
#include "fe/exec.h"
#include "fe/newbio.h"
#include "fe/obj.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctab.h"
#include "model/docdict.h"
#include "model/edition.h"
#include "model/expr.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/layer.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/penop.h"
#include "model/stream.h"
#include "model/style.h"
#include "model/tbl.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "platform/testing.h"
#include "text/font.h"
#include "tools/polysel.h"
#include "tools/ptsel.h"
#include "tools/sel.h"
#include "tools/tracksnap.h"
#include "ui/etxtctl.h"
#include "ui/event.h"
#include "ui/filepicker.h"
#include "ui/files.h"
#include "ui/menu.h"
#include "ui/picctl.h"
#include "ui/plugin.h"
#include "ui/print.h"
#include "ui/splash.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "ui/windproc.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/forms.h"
#include "view/preview.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwevent.h"
#include "view/vwframe.h"
#include "view/vwio.h"
#include "view/vwobj.h"
#include "view/vwpage.h"
#include "view/vwview.h"

namespace {

using namespace e2e;

struct Record {
  const char* name;
  const char* header;
  void* at;
  size_t size;
};
#define KX_SEAM(rec, header) Record{#rec, header, &rec, sizeof(rec)}

const Record kRecords[] = {
    KX_SEAM(allocSeams, "base/alloc.h"),
    KX_SEAM(logSeams, "base/log.h"),
    KX_SEAM(translateSeams, "base/translate.h"),
    KX_SEAM(messageSeams, "base/message.h"),
    KX_SEAM(feLangSeams, "fe/newbio.h"),
    KX_SEAM(consoleSeams, "fe/conwin.h"),
    KX_SEAM(feExecSeams, "fe/exec.h"),
    KX_SEAM(feApiSeams, "fe/api.h"),
    KX_SEAM(feSeams, "fe/obj.h"),
    KX_SEAM(feInstOps, "fe/obj.h"),
    KX_SEAM(feFileOps, "fe/obj.h"),
    KX_SEAM(tblSeams, "model/tbl.h"),
    KX_SEAM(viewSeams, "model/viewseams.h"),
    KX_SEAM(lnfontViewSeams, "model/lnfont.h"),
    KX_SEAM(layerSeams, "model/layer.h"),
    KX_SEAM(layerViewSeams, "model/layer.h"),
    KX_SEAM(vectSeams, "model/vect.h"),
    KX_SEAM(gobjectSeams, "model/gobject.h"),
    KX_SEAM(styleFontSeams, "model/style.h"),
    KX_SEAM(fontSeams, "text/font.h"),
    KX_SEAM(exprSeams, "model/expr.h"),
    KX_SEAM(docdictSeams, "model/docdict.h"),
    KX_SEAM(ctabSeams, "model/ctab.h"),
    KX_SEAM(unitsSeams, "model/units.h"),
    KX_SEAM(objSeams, "model/gobj.h"),
    KX_SEAM(editionSeams, "model/edition.h"),
    KX_SEAM(penViewSeams, "model/pen.h"),
    KX_SEAM(lineArrowSeams, "model/penop.h"),
    KX_SEAM(ioSeams, "model/stream.h"),
    KX_SEAM(achklSeams, "model/achkl.h"),
    KX_SEAM(gxSeams, "gx/gx.h"),
    KX_SEAM(menuSeams, "ui/menu.h"),
    KX_SEAM(eventSeams, "ui/event.h"),
    KX_SEAM(uiSeams, "ui/windproc.h"),
    KX_SEAM(uiPluginSeams, "ui/plugin.h"),
    KX_SEAM(picSeams, "ui/picctl.h"),
    KX_SEAM(printSeams, "ui/print.h"),
    KX_SEAM(uiFileSeams, "ui/files.h"),
    KX_SEAM(splashSeams, "ui/splash.h"),
    KX_SEAM(etxtKeyEventSeam, "ui/etxtctl.h"),
    KX_SEAM(windFrameSeams, "ui/wind.h"),
    KX_SEAM(uiColorSeams, "ui/uifont.h"),
    KX_SEAM(filePickerSeams, "ui/filepicker.h"),
    KX_SEAM(vwIoSeams, "view/vwio.h"),
    KX_SEAM(vwPlaneSeams, "view/vwview.h"),
    KX_SEAM(vwViewSeams, "view/vwview.h"),
    KX_SEAM(vwSelIdleSeam, "view/vwevent.h"),
    KX_SEAM(docUndoSeams, "view/doc.h"),
    KX_SEAM(docUiSeams, "view/doc.h"),
    KX_SEAM(docFileSeams, "view/doc.h"),
    KX_SEAM(docSliceOwners, "view/doc.h"),
    KX_SEAM(docVdefSeams, "view/doc.h"),
    KX_SEAM(vwSheetSeams, "view/vwobj.h"),
    KX_SEAM(vwSnapFeedbackSeams, "view/vwdraw.h"),
    KX_SEAM(vwToolOps, "view/vwpage.h"),
    KX_SEAM(undoSeams, "view/undo.h"),
    KX_SEAM(docDataOwners, "view/docdata.h"),
    KX_SEAM(vwTextWidthSeam, "view/vwframe.h"),
    KX_SEAM(formsSeams, "view/forms.h"),
    KX_SEAM(previewSeams, "view/preview.h"),
    KX_SEAM(surfaceSeams, "classes/surface.h"),
    KX_SEAM(containSeams, "classes/contain.h"),
    KX_SEAM(arcGeomSeams, "classes/arcgeom.h"),
    KX_SEAM(lineSeams, "classes/line.h"),
    KX_SEAM(instWallSeams, "classes/instanc.h"),
    KX_SEAM(symbSolverSeams, "classes/symb.h"),
    KX_SEAM(parSeams, "dimension/parstore.h"),
    KX_SEAM(gridAlignSeams, "classes/grid.h"),
    KX_SEAM(classToolSeams, "classes/clstool.h"),
    KX_SEAM(splineSeams, "classes/clstool.h"),
    KX_SEAM(selPolySeams, "tools/polysel.h"),
    KX_SEAM(selIdleSeams, "tools/sel.h"),
    KX_SEAM(trackSnapSeams, "tools/tracksnap.h"),
    KX_SEAM(ptSelSeams, "tools/ptsel.h"),
    KX_SEAM(appSeams, "app/pmw.h"),
    KX_SEAM(objOpsSeams, "app/objops.h"),
    KX_SEAM(ticketSeams, "app/ticket.h"),
    KX_SEAM(xlateSeams, "exchange/xlate.h"),
    KX_SEAM(defDirSeams, "exchange/defdir.h"),
};

// Every record back to its defaults: what the program's close gives back,
// the start-up's own services and the edition's. A record the close misses
// stays connected here, so its members show as left at their defaults by the
// running program.
void resetAll() {
  appDisconnectServices();
  appSeamsReset();
  editionSeamsReset();
}

// The members of the record's type, in order, from its declaration.
std::vector<std::string> memberNames(const Record& r) {
  const std::string text = readFile(fs::path(KX_SOURCE_DIR) / r.header);
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("extern (\\w+) " + std::string(r.name) + ";"))) return {};
  const std::string head = "struct " + m[1].str() + " {";
  const size_t begin = text.find(head);
  const size_t end = text.find("\n};", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string body =
      std::regex_replace(text.substr(begin + head.size(), end - begin - head.size()), std::regex("//[^\n]*"), "");
  std::vector<std::string> names;
  size_t from = 0;
  for (size_t semi; (semi = body.find(';', from)) != std::string::npos; from = semi + 1) {
    const std::string statement = body.substr(from, semi - from);
    std::smatch n;
    if (std::regex_search(statement, n, std::regex("\\(\\s*\\*\\s*(\\w+)\\s*\\)")) ||
        std::regex_search(statement, n, std::regex("(\\w+)\\s*$")))
      names.push_back(n[1].str());
  }
  return names;
}

std::vector<std::string> copyAll() {
  std::vector<std::string> copy;
  for (const Record& r : kRecords) copy.emplace_back(static_cast<const char*>(r.at), r.size);
  return copy;
}

// The members (as "record.member") whose bytes in the copy equal the
// records' bytes now (same), or differ from them.
std::vector<std::string> membersComparedWith(const std::vector<std::string>& copy, bool same) {
  std::vector<std::string> found;
  for (size_t k = 0; k < std::size(kRecords); ++k) {
    const Record& r = kRecords[k];
    const std::vector<std::string> names = memberNames(r);
    EXPECT_EQ(names.size() * sizeof(void*), r.size) << r.name << ": members that are no single pointer";
    for (size_t i = 0; i < names.size() && (i + 1) * sizeof(void*) <= r.size; ++i) {
      const size_t at = i * sizeof(void*);
      if ((std::memcmp(copy[k].data() + at, static_cast<const char*>(r.at) + at, sizeof(void*)) == 0) == same)
        found.push_back(std::string(r.name) + "." + names[i]);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string linesOf(const std::vector<std::string>& names) {
  std::string shown;
  for (const std::string& n : names) shown += n + "\n";
  return shown;
}

std::vector<std::string> running;  // each record's bytes at the end of start-up
void copyRecords(const char* step) {
  if (std::string(step) != "ready") return;
  running = copyAll();
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

// The members still at their defaults, with why each stays: "real" the
// default is the service itself (tests put their own in); "console" set
// while the console is open; "later: ..." the subsystem that fills it is
// still to come; "unused" nothing gives it work; "none" no effect is asked;
// "standard edition" the default is this edition's answer.
struct Left {
  const char* member;
  const char* why;
};
const Left kLeft[] = {
    // The start-up's services, real by default.
    {"appSeams.bootWindow", "real"},
    {"appSeams.bootWindowShown", "real"},
    {"appSeams.curModifiers", "real"},
    {"appSeams.feClose", "real"},
    {"appSeams.feExecReset", "real"},
    {"appSeams.feExecute", "real"},
    {"appSeams.feInit", "real"},
    {"appSeams.feInitFresh", "real"},
    {"appSeams.fePushString", "real"},
    {"appSeams.feRunStart", "real"},
    {"appSeams.feSetFresh", "real"},
    {"appSeams.fileRead", "real"},
    {"appSeams.imageCheck", "real"},
    {"appSeams.menuExecCmd", "real"},
    {"appSeams.menuExecHelp", "real"},
    {"appSeams.menuFilterMsg", "real"},
    {"appSeams.uiExit", "real"},
    {"appSeams.uiHelpMode", "real"},
    {"appSeams.uiInit", "real"},
    {"appSeams.uiRecordEvent", "real"},
    {"appSeams.uiSetCursor", "real"},
    // Other services whose default is the service itself.
    {"defDirSeams.browse", "real"},
    {"feLangSeams.prefFile", "real"},
    {"feLangSeams.userFolder", "real"},
    {"feSeams.opName", "real"},
    {"ioSeams.attach", "real"},
    {"ioSeams.close", "real"},
    {"ioSeams.create", "real"},
    {"ioSeams.fileLock", "real"},
    {"ioSeams.flush", "real"},
    {"ioSeams.rename", "real"},
    {"ioSeams.sync", "real"},
    {"lineArrowSeams.arrowGetPrefs", "real"},
    {"penViewSeams.zoomOverScale", "real"},
    {"ptSelSeams.menuSelIndex", "real"},
    {"ticketSeams.openLink", "real"},
    {"uiFileSeams.write", "real"},
    {"viewSeams.vwWorldToPixel", "real"},
    {"windFrameSeams.taskBar", "real"},
    // The standard edition's answers; the Custom edition fills them.
    {"editionSeams.drawShaded", "standard edition"},
    {"editionSeams.keepsRenderMode", "standard edition"},
    {"editionSeams.flattenKeeps", "standard edition"},
    {"editionSeams.gobjectDrawGL", "standard edition"},
    {"editionSeams.lineDrawGL", "standard edition"},
    {"editionSeams.splineDrawGL", "standard edition"},
    {"editionSeams.nurbSurfDrawGL", "standard edition"},
    {"editionSeams.lightSetupGL", "standard edition"},
    // Set only while the console window is open.
    {"feSeams.write", "console"},
    {"logSeams.consoleWrite", "console"},
    // Dimensions, GD&T and parametric constraints.
    {"parSeams.solveReset", "later: dimensions"},
    // Free-form curves and surfaces.
    // Nothing sets a held object; the line class gives the draw flag no meaning.
    {"docDataOwners.heldFree", "unused"},
    {"viewSeams.lineSetDrawFlag", "none"},
};

TEST(SeamDefaults, TheRunningProgramLeavesOnlyTheListedMembersAtTheirDefaults) {
  ShippedProgram program("kxseams");
  appSeamsReset();
  appSetReady(false);
  appSeams.trace = copyRecords;
  platform::testing::clearAnswers();
  running.clear();
  ASSERT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  ASSERT_EQ(running.size(), std::size(kRecords)) << "start-up did not reach its end";
  resetAll();

  const std::vector<std::string> atDefault = membersComparedWith(running, true);
  std::vector<std::string> listed;
  for (const Left& l : kLeft) listed.push_back(l.member);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(atDefault, listed) << linesOf(atDefault);
}

// A start after the close, in the same process, begins from the defaults:
// what start-up connected to the floors below is let go with the rest of
// the program (a test that runs the program next, or the modules alone,
// would otherwise call into a closed program's services).
TEST(SeamDefaults, TheCloseGivesEveryRecordBackItsDefaults) {
  ShippedProgram program("kxseamsclose");
  resetAll();
  appSetReady(false);
  appSeams.trace = copyRecords;
  platform::testing::clearAnswers();
  ASSERT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  ASSERT_EQ(running.size(), std::size(kRecords)) << "start-up did not reach its end";
  const std::vector<std::string> closed = copyAll();
  resetAll();
  appSeams.trace = copyRecords;  // the test's own
  const std::vector<std::string> left = membersComparedWith(closed, false);
  EXPECT_EQ(left, std::vector<std::string>{}) << linesOf(left);
  appSeamsReset();
}

}  // namespace
