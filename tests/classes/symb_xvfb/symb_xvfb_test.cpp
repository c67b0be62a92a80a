// Placed symbols in a sheet window on a real X server: three instances of
// one symbol at three placements and turns stored in the document's model
// and drawn; the server shows exactly what the window store holds.
#include <cmath>
#include <cstring>

#include "classes/instanc.h"
#include "classes/line.h"
#include "classes/symb.h"
#include "model/event.h"
#include "model/group.h"
#include "view/docdata.h"
#include "tests/classes/sheet_scene.h"

namespace {

using SymbolXvfb = sheet_scene::SheetScene;

TEST_F(SymbolXvfb, ASheetWindowShowsPlacedSymbolsAsTheStoreHoldsThem) {
  openSheet();
  if (HasFatalFailure()) return;
  docDataOwners.symbolsFree = symbFreeAll;
  objSeams.instEnumMembers = instSeamMembers;
  objSeams.instPlacement = instSeamPlacement;
  // The document's record keeps its masters: the record's module starts
  // here, after the document, which it is told of as start-up would.
  docInit();
  eventBroadcast(kEvDocCreated, vwGetCurDoc());
  eventBroadcast(kEvDocActivate, vwGetCurDoc());
  ASSERT_NE(docDataCur(), nullptr);
  // An arrow-like mark half an inch long, its base point at its tail.
  const double pts[][4] = {{0, 0, 0.5, 0}, {0.5, 0, 0.4, 0.08}, {0.5, 0, 0.4, -0.08}, {0, -0.1, 0, 0.1}};
  grpBegin();
  for (const auto& p : pts) {
    const double a[3] = {p[0], p[1], 0}, b[3] = {p[2], p[3], 0};
    GObj* l = lineMake(a, b);
    l->color = 4;
    grpAdd(l);
  }
  Group* contents = grpEnd();
  const double base[3] = {0, 0, 0};
  SymbolMaster* master = nullptr;
  ASSERT_EQ(symbDefine(contents, "Arrow", 5, base, &master), 0);
  grpFree(contents);
  const double places[][3] = {{-1.2, 0.3, 0}, {0, -0.4, 0.25}, {1.1, 0.2, 0.6}};  // x, y, turns
  for (const auto& p : places) {
    const double c = std::cos(2 * M_PI * p[2]), s = std::sin(2 * M_PI * p[2]);
    const double m[16] = {c, -s, 0, cx + p[0], s, c, 0, cy + p[1], 0, 0, 1, 0, 0, 0, 0, 1};
    GObj* inst = instMake(master, 0, nullptr, m);
    inst->color = 1;  // locked for its members
    store(inst);
  }
  expectShown(0xFF0000u);  // the instances' red, not the members' own
  closeSheet();
  docClose();
  docDataOwnersReset();
  objSeamsReset();
}

}  // namespace
