// Models: class "model", the three-dimensional spaces of a document, each
// with its object store, deferred-draw list, working record and work planes;
// the current model, model titles and order.
#pragma once

#include <cstdint>
#include <span>

#include "fe/class.h"

struct Doc;
struct Group;
struct ListLink;
struct ModelVars;
struct Sieve;
struct VwKeyValue;
struct WPlane;

struct Model {
  ObjHeader head;
  const ListLink* link;  // kVwModelLink
  Doc* doc;  // null until stored
  char* name;  // owned; the title
  int32_t nameLen;
  Sieve* sieve;  // made when stored
  Group* deferred;  // objects queued for drawing at the next sheet event
  Model* next;
  ModelVars* vars;  // the interactive tools' working record
  WPlane* curPlane;
  WPlane* planes;  // in list order
  Group* unstored;  // objects read into the model without being stored
  int32_t number;  // never reused while the program runs; names the store
  // The views showing it. Counted apart from the header's byte, which sticks
  // at 255: a drawing set can show one model in more views than that, and
  // the model must still go when the last of them does.
  uint32_t viewHolds;
};

uint16_t vwModelClass();
// Class "model" and "aChangeModelOrder".
void vwModelClassInit();

// A model with the next number, an empty title, the four standard planes and
// its working record; no document, no store yet.
extern "C" int vwNewModel(Model** out);
extern "C" int vwModelStore(Model* model, Doc* doc);
void vwModelFree(Model* model);
// kVwNoCurModel for what is not a model, or while a sheet's draft view shows
// it.
int vwDeleteModel(Model* model);
void vwDeleteModels(Doc* doc);
bool vwModelInDraftView(const Model* model);
// Calls fn for each model of the document (a Doc) in order; a non-zero
// result stops and is returned.
int vwForEachModel(void* doc, int (*fn)(Model* model, void* data), void* data);
// The model's spatial index, or null when the argument is not a model.
Sieve* vwModelSieve(Model* model);
Model* vwFindModel(Doc* doc, const char* name, int32_t length);
// A new model with the source's title and copies of its planes; objects are
// not copied. kVwBadArg (after making it) for a null source.
int aModelCopy(Model* model, Model** out);
// A new model with the current model's planes, then the attribute list.
int modelCreate(const FeObj* list, Model** out);
int vwModelSetKeys(Model* model, std::span<const VwKeyValue> keys);
// Moves the model n places towards the end (n > 0) or the head of its
// document's list, stopping at either end.
int aChangeModelOrder(Model* model, int32_t n);

extern "C" Model* vwGetCurModel();
// Makes the model, its working record, its store and its current plane
// current.
extern "C" void vwSetCurModel(Model* model);
// Forgets the current model without touching planes or stores (shutdown).
void vwForgetCurModel();

// Also called by plug-ins (main/exports.list).
extern "C" {
// Appends "_" while another model of the document has the title; a clashing
// title longer than 255 characters leaves the old one.
void vwSetModelTitle(Model* model, const char* title);
}
