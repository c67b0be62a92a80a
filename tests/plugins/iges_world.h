// What the IGES reader's in-process tests (and its fuzz target) start
// around it: the classes of the curves it makes, and a scratch per-user
// folder for its index files and error log.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "classes/arcgeom.h"
#include "classes/clstool.h"
#include "classes/ellipse.h"
#include "classes/surface.h"
#include "fe/exec.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "model/ctm.h"
#include "model/vertex.h"
#include "tests/classes/classes_start.h"
#include "tests/classes/curves_testing.h"

namespace iges_world {

// What the reader prints, kept while the console seam points at keepPrint.
inline std::string& printed() {
  static std::string text;
  return text;
}
inline bool keepPrint(const char* text, int32_t length) {
  printed().append(text, static_cast<size_t>(length));
  return true;
}

// Over a started interpreter; false when a script procedure could not be
// defined. The surface classes come with the curves.
inline bool startCurveClasses() {
  curves_testing::wire();
  gobjectSeams.myCurveInit = myCurveInit;
  if (!classes_start::start()) return false;
  splineSeams.MakeSpline = splMakeSplineObj;
  splineSeams.splMakeSegment = splMakeSegmentObj;
  surfaceSeams.nurbsurfInit = nurbsurfInit;
  surfaceSeams.nurbsurfExit = nurbsurfExit;
  surfaceInit(gobjectClass());
  ctmInit();  // trimming linearises the loops in world coordinates
  // A circle in a parameter square of unequal sides becomes an ellipse.
  arcGeomSeams.ellipseArc = elMakeEllipseArc1;
  return feExecute("/aEllipseUpdateNameArray { } def") == 0;
}

inline void stopCurveClasses() {
  ctmClose();
  arcGeomSeamsReset();
  surfaceExit();
  surfaceSeamsReset();
  curves_testing::close();
  classes_start::stop();
  vertexTableClose();
  splineExit();
  splSetClass(0);
}

// The folder, emptied, as XDG_DATA_HOME until leave() puts the old value
// back.
struct ScratchHome {
  std::string path, saved;
  bool had = false;

  void enter(const std::string& folder) {
    path = folder;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    const char* was = std::getenv("XDG_DATA_HOME");
    saved = was ? was : "";
    had = was != nullptr;
    setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  // The folder is removed unless kept (for a failed test).
  void leave(bool keep) {
    if (had)
      setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    if (!keep) std::filesystem::remove_all(path);
  }
};

}  // namespace iges_world
