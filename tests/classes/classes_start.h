// The drawing classes started over modules a test or benchmark has started
// (the interpreter, the object drawing): the vertex table, the model's init
// table reaching the classes, the object model, the arrowhead kinds, and the
// script procedures a new line and a new arc run. Nothing here asserts, so that the
// benchmarks can share it.
#pragma once

#include "classes/arc.h"
#include "classes/arrow.h"
#include "classes/contain.h"
#include "classes/line.h"
#include "classes/point.h"
#include "classes/ptmark.h"
#include "fe/exec.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/lnfont.h"
#include "model/penop.h"
#include "model/vertex.h"

namespace classes_start {

// False when the script procedure could not be defined.
inline bool start() {
  vertexTableInit();
  gobjectSeams.lineInit = lineInit;
  gobjectSeams.pointInit = pointInit;
  gobjectSeams.arcInit = arcInit;
  gobjectSeams.containerInit = containerInit;
  objSeams.arrowAllowance = arcArrowAllowance;
  objSeams.ptDraw = ptDraw;
  objSeams.pointClose = pointExit;
  objSeams.linefontSelect = linefontSelect;
  lineArrowSeams.styleWord = arcOrLineStyleWord;
  objInit();
  arrowReset();
  arrowInit();
  return feExecute("/aLineUpdateNameArray { } def /aAcrUpdateNameArray { } def") == 0 &&
         feExecute("/aGroupsUpdateNameArray { } def /aSymbolsUpdateNameArray { } def") == 0;
}

// The classes' tables; the caller closes the modules under them, then the
// vertex table.
inline void stop() {
  lineExit();
  arcExit();
  pointExit();
  containerExit();
  gobjectClose();
  gobjectSeamsReset();
  lineArrowSeamsReset();
  ptMarkersForget();
}

}  // namespace classes_start
