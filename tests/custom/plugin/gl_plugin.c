/* A plug-in in plain C that takes over the Custom edition's shaded drawing
   through its interface library: its own scene (a magenta background), its
   own lights (each passed on to the light's own set-up, after a look at the
   background) and a count of every object drawn. "glpReport" prints what it
   saw; "glpGiveBack" hands the drawing back; "glpProbe" then sets a light
   callback that only looks at the background. */
#include <GL/gl.h>

#include "hostlink/hostlink.h"

enum { kMostObjects = 64, kMostLights = 16 };

static int scenes;
static int lightNumbers[kMostLights], lightCount, lightRc;
static GObj* objects[kMostObjects];
static int objectCalls, objectCount;
static unsigned char background[4];
static int probes;

/* The middle of the window: the lights come before any object is drawn.
   (An object's callback cannot look: a line's runs between glBegin and
   glEnd.) */
static void readMiddle(unsigned char* rgba) {
  GLint view[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, view);
  glReadPixels(view[0] + view[2] / 2, view[1] + view[3] / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

static int magenta(const unsigned char* rgba) { return rgba[0] == 255 && rgba[1] == 0 && rgba[2] == 255; }

static void scene(void) {
  ++scenes;
  lightCount = objectCalls = objectCount = 0;
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
}

static void light(GObj* object, int32_t number) {
  if (lightCount == 0) readMiddle(background);
  if (lightCount < kMostLights) lightNumbers[lightCount++] = number;
  lightRc |= glSendLightSetup(object, number);
}

static void object(GObj* o) {
  int k;
  ++objectCalls;
  for (k = 0; k < objectCount; ++k)
    if (objects[k] == o) return;
  if (objectCount < kMostObjects) objects[objectCount++] = o;
}

static void probe(GObj* o, int32_t number) {
  if (number == 0) {
    ++probes;
    readMiddle(background);
  }
  glSendLightSetup(o, number);
}

static int32_t report(FeArgSlot* slots) {
  int k;
  (void)slots;
  print("[glp] scenes %d probes %d background magenta %d\n", scenes, probes, magenta(background));
  print("[glp] lights");
  for (k = 0; k < lightCount; ++k) print(" %d", lightNumbers[k]);
  print(" set up rc %d\n", lightRc);
  print("[glp] objects %d calls %d\n", objectCount, objectCalls);
  return 0;
}

static int32_t giveBack(FeArgSlot* slots) {
  (void)slots;
  int s = SetInitializeOpenGLCallback(0) == scene;
  int l = SetInitializeOpenGLLightCallback(0) == light;
  int o = SetGobjectOpenGLCallback(0) == object;
  print("[glp] gave back scene %d light %d object %d\n", s, l, o);
  return 0;
}

static int32_t setProbe(FeArgSlot* slots) {
  (void)slots;
  print("[glp] probe replaces nothing %d\n", SetInitializeOpenGLLightCallback(probe) == 0);
  return 0;
}

static void glpInit(void) {
  int none = SetInitializeOpenGLCallback(scene) == 0;
  none &= SetInitializeOpenGLLightCallback(light) == 0;
  none &= SetGobjectOpenGLCallback(object) == 0;
  int32_t rc = feInstallOpDS("glpReport", report, "", 0);
  if (rc == 0) rc = feInstallOpDS("glpGiveBack", giveBack, "", 0);
  if (rc == 0) rc = feInstallOpDS("glpProbe", setProbe, "", 0);
  print("[glp] callbacks set, none before %d rc=%d\n", none, rc);
}

/* The entry the program calls by ordinal 1 when a script loads the file. */
__attribute__((visibility("default"), used)) void (*const Ordinal1)(void) = glpInit;
