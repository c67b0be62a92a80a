// View objects: the models, sheets and views a document holds, their lists,
// unique names, view numbers, and the current sheet, view and model. No
// transforms, drawing or windows here: those go through vwSheetSeams.
#pragma once

#include <cstdint>

#include "fe/class.h"
#include "platform/win/types.h"

struct Doc;
struct Group;
struct ModelVars;
struct Sieve;
struct View;

// Values of a sheet and a view that document files carry and the view
// module computes (transforms, page settings); kept as stored.
struct SheetFileValues {
  double origin[3];
  double matrices[2][16];
  double page[5];
  uint8_t settings[3];
};
struct ViewFileValues {
  int16_t settings[2];
  double point[2][3];
  double values[2];
  double scale;
  double scaleValues[2];
  double vectors[2][3];
  double further[3];
  double matrices[4][16];
};

struct Model {
  ObjHeader head;
  char* name;  // owned
  int32_t nameLen;
  Doc* doc;
  Model* next;
  Sieve* sieve;
  int32_t word;  // carried to the sieve
  ModelVars* vars;  // the interactive tools' working record
  Group* deferred;  // objects queued for drawing at the next sheet event
};

struct Sheet {
  ObjHeader head;
  char* title;  // owned
  int32_t titleLen;
  Doc* doc;
  Sheet* next;
  HWND window;
  bool shown;
  RECT rect;  // stored window rectangle, screen pixels
  View* views;
  int32_t viewCount;
  View* draftView;
  View* activeView;
  double scale;
  SheetFileValues file;
};

inline constexpr uint32_t kViewDraft = 0x4;
inline constexpr uint32_t kViewAlignPlane = 0x8;
inline constexpr uint32_t kViewChanged = 0x100;

struct View {
  ObjHeader head;
  char* name;  // owned
  int32_t nameLen;
  Sheet* sheet;
  Model* model;
  View* next;
  uint8_t number;  // the model number within the document
  uint32_t flags;
  double box[4];  // on the sheet
  ViewFileValues file;
};

// Window work of sheets, above this floor. Least defaults store the fields
// only.
struct VwSheetSeams {
  void (*attachWindow)(Sheet* sheet, HWND window);
  void (*fitDraftView)(Sheet* sheet);
  void (*setTitle)(Sheet* sheet);
  void (*activateView)(View* view);
  // Invalidates every view of the sheet's window.
  void (*invalidate)(Sheet* sheet);
  // Draws (on) or erases the page outline, recomputing the plot box.
  void (*pageOutline)(Sheet* sheet, bool on);
  // Printing: the pages a sheet covers, and drawing one of them (from 1)
  // into the printer's port.
  int32_t (*pageCount)(Sheet* sheet);
  int (*printPage)(Sheet* sheet, int32_t page, void* window, void* port);
  // Called after each sheet redraw through the redraw callbacks.
  void (*afterRedraw)();
};
extern VwSheetSeams vwSheetSeams;
void vwSheetSeamsReset();

// Replaces the name in the slot by format with "^0" replaced by 1, 2, ...,
// the first for which test answers 0.
using VwNameTest = int (*)(void* context, const char* text, int32_t length);
void vwUniqueName(char** slot, int32_t* length, const char* format, VwNameTest test, void* context);

int vwNewModel(Model** out);
int vwModelStore(Model* model, Doc* doc);
void vwModelFree(Model* model);
int vwDeleteModel(Model* model);
void vwDeleteModels(Doc* doc);
// Calls fn for each model of the document (a Doc) in order; a non-zero
// result stops and is returned.
int vwForEachModel(void* doc, int (*fn)(Model* model, void* data), void* data);
// The model's spatial index, or null when the argument is not a model.
Sieve* vwModelSieve(Model* model);
// A new model with the source's name; objects are not copied.
int aModelCopy(Model* model, Model** out);

Sheet* vwSheetAlloc();
int vwShStore(Sheet* sheet, Doc* doc, int32_t flag);
Sheet* vwNewSheet(Doc* doc, Model* model, HWND window);
int vwDeleteSheet(Sheet* sheet);
// Drops a reference; frees the sheet and its views at the last.
void vwSheetRelease(Sheet* sheet);

void vwStoreView(View* view, Sheet* sheet, Model* model);
View* vwGetNewView2(Model* model, Sheet* sheet, const double* box, bool draft);

Sheet* vwGetCurSheet();
View* vwGetCurView();
Model* vwGetCurModel();
void vwSetCurSheet(Sheet* sheet);
void vwSetCurView(View* view);
void vwPushView(View* view);
void vwPopView();
void vwFreeViewStack();

// Callbacks run after a sheet is redrawn; a pair is registered once.
void vwAddRedraw(void (*fn)(void* arg), void* arg);
void vwRunRedraws();
void vwRedrawsClear();

uint16_t vwViewObjClass();
uint16_t vwModelClass();
uint16_t vwSheetClass();
uint16_t vwViewClass();
// Classes "viewobj", "view", "sheet" and "model".
void vwViewObjClassesInit();
