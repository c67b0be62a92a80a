// A document file is outside input: each input is read as a whole document
// into a fresh one, then imported into it, with the test classes (a segment
// and a class whose records hold groups) and the drawing classes (lines,
// arcs, ellipses, chains, points, origins, fills, crosshatches, clumps, placed
// symbols, lights, volumes, poly-curves, NURBS surfaces, walls, pictures,
// texts, balloons, splines, dimensions, feature-control frames and their
// labels) so that objects are read too, the symbol section, the models' work
// planes and the grid's variables.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "classes/arc.h"
#include "classes/chain.h"
#include "classes/contain.h"
#include "classes/ellipse.h"
#include "classes/fill.h"
#include "classes/grid.h"
#include "classes/hatch.h"
#include "classes/instanc.h"
#include "classes/light.h"
#include "classes/line.h"
#include "classes/point.h"
#include "classes/pcurve.h"
#include "classes/surface.h"
#include "classes/volume.h"
#include "classes/wall.h"
#include "dimension/dimen.h"
#include "dimension/gdt.h"
#include "exchange/picture.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/splclass.h"
#include "fuzz/file_input.h"
#include "model/ctm.h"
#include "model/style.h"
#include "platform/testing.h"
#include "dimension/adimen.h"
#include "dimension/ldimen.h"
#include "dimension/arclendi.h"
#include "text/balloon.h"
#include "text/txobj.h"
#include "tests/view/vwio_classes.h"
#include "view/docdata.h"
#include "view/vdef.h"
#include "view/vwimport.h"
#include "view/wplane.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("viewdoc");
  gobjectSeams.lineInit = lineInit;
  gobjectSeams.pointInit = pointInit;
  gobjectSeams.arcInit = arcInit;
  gobjectSeams.containerInit = containerInit;
  containSeams.wallInit = wallInit;
  gobjectSeams.ellipseInit = ellipseInit;
  gobjectSeams.chainInit = chainInit;
  gobjectSeams.surfaceInit = surfaceInit;
  surfaceSeams.pcurveInit = pcurveInit;
  // NURBS surfaces: orders, counts, iso-curve counts and regions are checked as read.
  surfaceSeams.nurbsurfInit = nurbsurfInit;
  surfaceSeams.nurbsurfExit = nurbsurfExit;
  // Texts: their paragraph, run and character counts are checked as read.
  gobjectSeams.textInit = txClassInit;
  // Splines: their orders, counts, spans, knots and linked form are checked as read.
  gobjectSeams.myCurveInit = myCurveInit;
  objSeams.splineClose = splineExit;
  // Dimensions: their nested texts, planes and offsets are checked as read;
  // the angular and arc-length ones keep their layout finite whatever their
  // points and fields.
  gobjectSeams.dimInit = dimInit;
  gobjectSeams.dimClose = dimClose;
  dimSubclassSeams.ldimenInit = ldimenInit;
  dimSubclassSeams.adimenInit = adimenInit;
  dimSubclassSeams.arclendiInit = arclendiInit;
  if (!vwio_classes::start()) std::abort();
  if (feExecute("/aRadialDimUpdateNameArray { } def /aAngularDimUpdateNameArray { } def") != 0) std::abort();
  if (feExecute("/aLinearDimUpdateNameArray { } def") != 0) std::abort();
  if (feExecute("/aGroupsUpdateNameArray { } def /aSymbolsUpdateNameArray { } def") != 0) std::abort();
  objSeams.instEnumMembers = instSeamMembers;
  objSeams.instPlacement = instSeamPlacement;
  ioSeams.dropsQuietly = instDropsQuietly;
  docDataOwners.symbolsFree = symbFreeAll;
  if (feExecute("/aLineUpdateNameArray { } def /aAcrUpdateNameArray { } def") != 0) std::abort();
  if (feExecute("/aEllipseUpdateNameArray { } def") != 0) std::abort();
  ioDefSegment(6, vwVdefSegment);
  vwWPlaneConnectSeams();
  vdefClassInit();
  vdefConnectSeams();
  // Fills: their records bracket the style calls, and their boundaries are
  // decomposed when read.
  ctmInit();
  ioSeams.styleRelease = styleIOClose;
  fillInit();
  if (feExecute("/aFillUpdateNameArray { } def") != 0) std::abort();
  // Crosshatches: their styles pass the checks of any style, and their
  // lines are generated when read.
  styleClassInit();
  hatchInit();
  if (feExecute("/aCrosshatchUpdateNameArray { } def") != 0) std::abort();
  // The grid's preference variables are read with each document.
  gridInit();
  docDataOwners.gridSlice = gridDocEvent;
  // Lights: their type and scale are checked as they are read.
  if (feExecute("/aLightsUpdateNameArray { } def") != 0) std::abort();
  lightClassInit();
  // Volumes: their member counts are checked against the record.
  if (feExecute("/aVolumeUpdateNameArray { } def") != 0) std::abort();
  volumeInit();
  // Walls: their outline counts are checked and their sides repaired.
  if (feExecute("/aWallsUpdateNameArray { } def") != 0) std::abort();
  // Pictures: their byte counts are checked against the record.
  if (feExecute("/aBitMapUpdateNameArray { } def") != 0) std::abort();
  winClassInit();
  if (feExecute("/aTextUpdateNameArray { } def") != 0) std::abort();
  docDataOwners.styleBracket = styleDocBracket;  // texts share styles across the models
  // Feature-control frames and labels: row counts, byte counts and row kinds are checked as read.
  if (feExecute("/aGDTUpdateNameArray { } def") != 0) std::abort();
  gdtInit();
  // Balloons: their texts are replaced when dropped and their frames rebuilt.
  ballInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(data, size)) return 0;
  const std::string& p = fuzz_input::path();
  const auto n = static_cast<int32_t>(p.size());
  Doc* doc = vwDocNew();
  vwDocLink(doc);
  vwReadDoc(doc, p.c_str(), n, 0);
  vwSetCurDoc(doc);
  Group* imported = nullptr;
  vwImportFile(p.c_str(), n, false, &imported);
  grpFree(imported);
  // And its views imported onto the document's first sheet.
  if (doc->sheets) {
    vwSetCurSheet(doc->sheets);
    aImportViews(FeText{p.c_str(), n}, nullptr, 1.0);
  }
  vwDocRemove(doc);
  platform::testing::clearAnswers();
  return 0;
}
