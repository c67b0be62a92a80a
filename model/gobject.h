// The root class of graphic objects, "gobject", and "curve" under it: the
// shared keyed and named attributes, storing and removing with undo, the
// header part of the file record, style before drawing, the box test, and
// the class's built-ins and preference variables.
#pragma once

#include <cstdint>

#include "model/gobj.h"
#include "model/stream.h"

struct Sieve;

// Unknown attribute key.
inline constexpr int32_t kGobjUnknownKey = FE_UNKNOWNKEY;

// The record flag byte's bits, in the order of the header flags they carry.
inline constexpr struct {
  uint8_t bit;
  uint16_t flag;
} kGobjRecordFlags[] = {{0x01, kGobjLocked},     {0x02, kGobjPtsSelected}, {0x04, kGobjCtlPtsShown},
                        {0x08, kGobjSelected},   {0x10, kGobjHidden},      {0x20, kGobjStored4}};

uint16_t gobjectClass();
uint16_t curveClass();
int32_t gobjectMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
int32_t curveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

int gobjStore(GObj* obj, Sieve* sieve);
int gobjRemove(GObj* obj, int32_t damage);
int objApplyStyle(GObj* obj);
// The current document's default object style (colour, line font, pen) as
// the drawing state; nothing without a document. Plug-ins call it.
extern "C" void defaultStyle(void);
int gobjBoxTest(GObj* obj, const int16_t* box, const RECT* rect);
int32_t gobjIO(GObj* obj, IOStream* s, void** slot);

// The preference variables' callback: reads or writes the variable of that
// name in the stream; nothing without a document.
int gobjPrefVar(const char* name, void* doc, IOStream* s);

// Registers "gobject", its check list, the subclass inits, the built-ins and
// the preference variables (the objInit step after the base check list).
void gobjectInit();
void gobjectClose();

// Services of later modules the class reaches by name.
struct GobjectSeams {
  // Defines a document variable stored by the callback (the document
  // variable engine); nothing until it exists.
  void (*docVarDefine)(const char* name, int (*fn)(const char* name, void* doc, IOStream* s));
  // Repaints the current view's background.
  void (*eraseCurView)();
  // The curve subclasses' inits, each at its place in the order (no class
  // until the class module is there).
  void (*lineInit)();
  void (*pointInit)();
  void (*arcInit)();
  void (*ellipseInit)();
  void (*chainInit)();
  // The free-form curves' base class, given its parent ("curve").
  void (*myCurveInit)(uint16_t curveCls);
  // The text module's init (fonts first), at its place after the curves.
  void (*textInit)();
  // The dimension base class's init, given its parent ("gobject").
  void (*dimInit)(uint16_t parent);
  // Its close: the default dimension record and the check list.
  void (*dimClose)();
  // The compound classes' init (clumps, symbols, instances), at its place.
  void (*containerInit)();
  // The surface base class's init, last, given its parent ("gobject").
  void (*surfaceInit)(uint16_t parent);
};
extern GobjectSeams gobjectSeams;
void gobjectSeamsReset();
