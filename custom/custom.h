// The Custom edition: its init fills the edition seams with the shaded view
// and the classes' OpenGL answers, and holds the plug-ins' callbacks.
#pragma once

#include <cstdint>

struct GObj;

// Called for every object drawn into a shaded view, after its colour.
using CustomObjectGLFn = void (*)(GObj* obj);
// Replaces the default scene set-up of a shaded view.
using CustomSceneGLFn = void (*)();
// Replaces message objmGlLight for each light object.
using CustomLightGLFn = void (*)(GObj* light, int32_t number);

struct CustomCallbacks {
  CustomObjectGLFn objectGL;
  CustomSceneGLFn sceneGL;
  CustomLightGLFn lightGL;
};
// All null at start.
extern CustomCallbacks customCallbacks;

// The callbacks as plug-ins set them: each returns the one it replaces;
// null puts back the program's own behaviour.
extern "C" CustomObjectGLFn SetGobjectOpenGLCallback(CustomObjectGLFn callback);
extern "C" CustomSceneGLFn SetInitializeOpenGLCallback(CustomSceneGLFn callback);
extern "C" CustomLightGLFn SetInitializeOpenGLLightCallback(CustomLightGLFn callback);

// Before start-up: the edition seams take the Custom answers.
void customInit();
// The seams back to the standard edition, the callbacks null.
void customClose();
