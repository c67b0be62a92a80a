#include "custom/custom.h"

#include "custom/glclass.h"
#include "custom/glview.h"
#include "model/edition.h"

CustomCallbacks customCallbacks = {};

void customInit() {
  editionSeams.drawShaded = glShadedDrawView;
  editionSeams.keepsRenderMode = glKeepsRenderMode;
  editionSeams.flattenKeeps = shadedFlattenKeeps;
  editionSeams.gobjectDrawGL = gobjGLDraw;
  editionSeams.lineDrawGL = lineGLDraw;
  editionSeams.splineDrawGL = splineGLDraw;
  editionSeams.nurbSurfDrawGL = nurbSurfGLDraw;
  editionSeams.lightSetupGL = lightGLSetup;
}

void customClose() {
  editionSeamsReset();
  customCallbacks = {};
}
