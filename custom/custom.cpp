/*
 * Connects the shaded view and the classes' OpenGL drawing to the edition seams, and stores three
 * plug-in callbacks. The drawing code tests a callback for null at each use, so a setter works
 * from the next object, light or scene set-up.
 */
#include "custom/custom.h"

#include <utility>

#include "custom/glclass.h"
#include "custom/glview.h"
#include "model/edition.h"

CustomCallbacks customCallbacks = {};

CustomObjectGLFn SetGobjectOpenGLCallback(CustomObjectGLFn callback) {
  return std::exchange(customCallbacks.objectGL, callback);
}
CustomSceneGLFn SetInitializeOpenGLCallback(CustomSceneGLFn callback) {
  return std::exchange(customCallbacks.sceneGL, callback);
}
CustomLightGLFn SetInitializeOpenGLLightCallback(CustomLightGLFn callback) {
  return std::exchange(customCallbacks.lightGL, callback);
}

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
  // The callbacks are cleared too, so no later drawing calls into a plug-in.
  editionSeamsReset();
  customCallbacks = {};
}
