/*
 * Keeps a record of drawing settings for each document and swaps the program-wide state when the
 * current document changes. Document events drive it: one makes a record, others put it in force
 * or take it out, and one lets it go. While a document is current, the interpreter holds the
 * working values of its saved variables; leaving copies them into the record and entering stores
 * them back. The variable section of a file is written from the current record and read into it,
 * so both need a current document. The list of saved variables must stay in step with each
 * record's saved values, which are matched by position.
 */
#include "view/docdata.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/class.h"
#include "fe/newbio.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/docdict.h"
#include "model/docvar.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/pen.h"
#include "model/stream.h"
#include "model/style.h"
#include "view/doc.h"

namespace {

// ---- Owners' least defaults ----------------------------------------------

void* noTableCopy(const void*) { return nullptr; }
void noFree(void*) {}
void* noNew() { return nullptr; }
void noIO(IOStream*, void**) {}
void zeroWeights(double w[kDocPenWeights]) { std::fill_n(w, kDocPenWeights, 0.0); }
void noWeights(const double*) {}
void noSlice(int32_t, uint8_t*) {}
void noCopy(void*, const void*) {}
int32_t noBracket(IOStream*, int32_t) { return 0; }

// Calls go through this table without a null test, so an unconnected owner needs a function that
// does nothing rather than a null pointer.
constexpr DocDataOwners kOwnerDefaults = {
    .layerTableCopy = noTableCopy,
    .layerTableFree = noFree,
    .colorTableNew = noNew,
    .colorTableFree = noFree,
    .colorTableSetCurrent = noFree,
    .colorTableCopy = noCopy,
    .colorTableIO = noIO,
    .charStyleCurrent = noNew,
    .charStyleRelease = noFree,
    .charStyleSetCurrent = noFree,
    .charStyleIO = noIO,
    .styleBracket = noBracket,
    .penWeightsDefault = zeroWeights,
    .penWeightsApply = noWeights,
    .symbolsFree = noFree,
    .heldFree = noFree,
    .gridSlice = noSlice,
    .snapSlice = noSlice,
};

// ---- State -------------------------------------------------------------------

struct VarSave {
  // Tells whether the value belongs to each document and is swapped with it, or is one global
  // value that stays in the interpreter across switches.
  uint8_t flag;
  std::string name;
  FeObj key;  // the name as an interpreter name
};

// An entry's position is also its index in every record's saved list, so new entries go at the end
// and the order must not change while records exist.
std::vector<VarSave> varSaves;
constexpr char kVarSaveBlock[] = "varsave";
std::vector<uint8_t> varSaveOut;  // kept until the image is written
// Holds its own reference to the record, besides the document's; null when no document is in
// force.
DocData* cur = nullptr;
// Sizes the tool list of records made later; existing records keep the length they were made with.
int32_t toolTypeCount = kDocToolTypesDefault;
constexpr uint8_t kDefaultPen = 2;  // new objects' pen, the style byte's top three bits

FeObj emptyValue() {
  FeObj v;
  feMakeScalar(&v, FeType::Empty);
  return v;
}

// Tells whether the interpreter knows a name, by loading it. The loaded value must be released
// again, and a name that cannot be made counts as unknown.
bool canRun(const char* name) {
  FeObj key, v;
  if (feMakeName(&key, name, static_cast<int32_t>(std::strlen(name)))) return false;
  if (feDictLoad(&key, &v)) return false;
  feFree(&v);
  return true;
}

// A copy whose strings, arrays and dictionaries are new bodies; below the
// nesting limit bodies are shared, so a value that holds itself ends.
void deepCopy(const FeObj* from, FeObj* to, int32_t depth = 1) {
  switch (feTypeOf(from)) {
    case FeType::String: {
      const uint8_t* bytes;
      int32_t n;
      feValString(from, &bytes, &n);
      if (feMakeString(to, bytes, n) == 0) {
        // The new body starts with flags of its own, so the source's are put over them to keep the
        // copy's behaviour the same.
        to->flags = from->flags;
        return;
      }
      break;
    }
    case FeType::Array:
      if (depth < kFeValDepthMax && feMakeArray(to, nullptr, feArrayLength(from)) == 0) {
        to->flags = from->flags;
        for (int32_t i = 0; i < feArrayLength(from); ++i) {
          FeObj* at = feGetPtr(to, i);
          // deepCopy overwrites its target without releasing it, so the new array's element has to
          // be freed first.
          feFree(at);
          deepCopy(feArrayAt(from, i), at, depth + 1);
        }
        return;
      }
      break;
    case FeType::Dict:
      // The source's capacity, not its entry count, sizes the copy, so every occupied slot finds
      // room.
      if (depth < kFeValDepthMax && feMakeDict(to, from->dict->cap) == 0) {
        for (int32_t i = 0; i < from->dict->cap; ++i) {
          const FeSlot& slot = from->dict->slots[i];
          if (feTypeOf(&slot.key) == FeType::Empty) continue;
          FeObj key, value;
          deepCopy(&slot.key, &key, depth + 1);
          deepCopy(&slot.value, &value, depth + 1);
          feDictPut(to, &key, &value);
          feFree(&key);
          feFree(&value);
        }
        return;
      }
      break;
    default:
      break;
  }
  // Plain values end here, and so do containers nested too deeply or whose new body could not be
  // made; those share the source's body.
  feDup(from, to);
}

void freeSaved(DocData* dd) {
  for (FeObj& v : dd->saved) feFree(&v);
  dd->saved.clear();
}

// The interpreter's values of the document variables into the record.
void capture(DocData* dd) {
  // Variables registered since the last capture get Empty entries at the end, which restore takes
  // to mean that nothing has been saved yet.
  dd->saved.resize(varSaves.size(), emptyValue());
  for (size_t i = 0; i < varSaves.size(); ++i) {
    // Global variables stay in the interpreter when documents change, so they are not captured.
    if (varSaves[i].flag != kVarSaveDocument) continue;
    FeObj v;
    // A name the interpreter does not hold keeps the value captured earlier.
    if (feDictLoad(&varSaves[i].key, &v)) continue;
    // restore may have put this very body into the interpreter. The reference held by v keeps it
    // alive while the old entry is freed and then copied.
    feFree(&dd->saved[i]);
    deepCopy(&v, &dd->saved[i]);
    feFree(&v);
  }
}

// Both sizes bound the loop because the saved list can be shorter than the variable list. Empty
// entries are passed over, leaving the interpreter's present value alone.
void restore(DocData* dd) {
  for (size_t i = 0; i < varSaves.size() && i < dd->saved.size(); ++i)
    if (varSaves[i].flag == kVarSaveDocument && feTypeOf(&dd->saved[i]) != FeType::Empty)
      feDictStore(&varSaves[i].key, &dd->saved[i]);
}

// Every record made and not yet freed, so that shutdown frees them all.
std::vector<DocData*> live;

// Frees the record whatever its count says. It does not touch the document's pointer, so the
// caller clears that first.
void destroy(DocData* dd) {
  freeSaved(dd);
  docDataOwners.charStyleRelease(dd->charStyle);
  docDataOwners.symbolsFree(dd->symbols);
  docDataOwners.layerTableFree(dd->layerTable);
  docDataOwners.heldFree(dd->held);
  attrListFree(&dd->params);
  docDataOwners.colorTableFree(dd->colorTable);
  unitDocRelease(&dd->unitSlice);
  delete dd->defaultObj;
  std::erase(live, dd);
  delete dd;
}

// A count of 255 is stuck: entering a document stops counting there, so the true number is unknown
// and the record lives until docClose. Below that, the last reference destroys it.
void release(DocData* dd) {
  if (dd->ref != 255 && --dd->ref == 0) destroy(dd);
}

// The new record starts with one reference, the document's. Settings come from the record in
// force, so a new document looks like the one being worked on; without one, the built-in defaults
// apply.
DocData* create(Doc* doc) {
  auto* dd = new DocData{};
  live.push_back(dd);
  dd->ref = 1;
  dd->doc = doc;
  // With tag 5 the document id is 0x05000005 and the object tag starts at 0x05000000, leaving the
  // low 24 bits for counting objects.
  dd->docId = uint32_t{doc->tag} | uint32_t{doc->tag} << 24;
  dd->objTag = uint32_t{doc->tag} << 24;
  dd->unitSlice = unitDocNew();
  dd->defaultObj = new GObj{};
  if (cur) {
    dd->hitRadius = cur->hitRadius;
    dd->selColor = cur->selColor;
    dd->layerTable = docDataOwners.layerTableCopy(cur->layerTable);
    dd->workLayer = cur->workLayer;
    *dd->defaultObj = *cur->defaultObj;
    dd->units = cur->units;
    // Made anew instead of copying the pointer, because each record releases its own style in
    // destroy. A current record without a style passes that on.
    dd->charStyle = cur->charStyle ? docDataOwners.charStyleCurrent() : nullptr;
    std::copy_n(cur->penWeights, kDocPenWeights, dd->penWeights);
    std::copy_n(cur->viewControls, kDocViewControlBytes, dd->viewControls);
    std::copy_n(cur->lights, kDocLightBytes, dd->lights);
  } else {
    dd->hitRadius = 12;
    dd->selColor = 1;
    dd->layerTable = docDataOwners.layerTableCopy(nullptr);
    dd->defaultObj->head.cls = gobjectClass();
    dd->defaultObj->head.ref = kRefPermanent;
    // Pen 2 shifted by five gives 64, so the remaining style bits start at zero.
    dd->defaultObj->style = kDefaultPen << 5;
    dd->charStyle = docDataOwners.charStyleCurrent();
    docDataOwners.penWeightsDefault(dd->penWeights);
    std::copy_n(vcGetDefaults(kDocViewControlBytes), kDocViewControlBytes, dd->viewControls);
    std::copy_n(vcGetDefLights(kDocLightBytes), kDocLightBytes, dd->lights);
  }
  // Tool types are not inherited from the current record; each document starts with the default
  // for every tool.
  dd->toolTypes.assign(static_cast<size_t>(toolTypeCount), kDocToolTypeDefault);
  dd->colorTable = docDataOwners.colorTableNew();
  return dd;
}

// Ends the current record's time in force. The style is withdrawn and the variables are captured
// before the release, since that may free the record together with its style.
void leave() {
  if (!cur) return;
  DocData* dd = cur;
  cur = nullptr;
  docDataOwners.charStyleSetCurrent(nullptr);
  capture(dd);
  release(dd);
}

// Hands the event's verb on unchanged, so the grid, units and snap modules follow the record as it
// is made, entered and freed. They get no call when a record is merely left.
void slices(int32_t op, DocData* dd) {
  docDataOwners.gridSlice(op, dd->grid);
  unitsDocHook(op, dd->unitSlice);
  docDataOwners.snapSlice(op, dd->snap);
}

void onDocEvent(int32_t code, void* arg) {
  auto* doc = static_cast<Doc*>(arg);
  const int32_t op = code & static_cast<int32_t>(kEvVerbMask);
  switch (op) {
    case 1: {
      // Runs while the former document may still be current, which is where create takes its
      // settings from.
      DocData* dd = create(doc);
      slices(op, dd);
      doc->data = dd;
      // Gives the document starting values, so that entering it for the first time has something
      // to restore.
      capture(dd);
      break;
    }
    case 2: {
      DocData* dd = doc ? doc->data : nullptr;
      if (!dd) break;
      // leave gives back the reference held for being current. The document's own one keeps the
      // record alive for the slices until the release below.
      if (dd == cur) leave();
      slices(op, dd);
      doc->data = nullptr;
      release(dd);
      break;
    }
    case 3:
    case 10:
      leave();
      break;
    case 4:
    case 11: {
      DocData* dd = doc ? doc->data : nullptr;
      // Entering the record already in force must do nothing, or restore would put old captured
      // values over the ones now being worked with.
      if (!dd || dd == cur) break;
      leave();
      cur = dd;
      // The reference for being current, given back by leave.
      if (dd->ref < 255) ++dd->ref;
      docDataOwners.colorTableSetCurrent(dd->colorTable);
      unitSetMetric(dd->units);
      docDataOwners.charStyleSetCurrent(dd->charStyle);
      docDataOwners.penWeightsApply(dd->penWeights);
      slices(op, dd);
      // The list is emptied before the document's variables return. The test keeps the command
      // from running where adict is not defined.
      if (canRun("adict")) feExecute("/aLStyles [] adict store");
      restore(dd);
      eventBroadcast(kEvLayersInForce, nullptr);
      // Runs last, when the record, its variables and the layers are already in force for the
      // procedure to use.
      if (canRun("aDocToolType")) feExecute("aDocToolType");
      break;
    }
    case 8: {
      // Puts the metric setting and pen weights of the given document in force again without
      // changing which record is current.
      DocData* dd = doc ? doc->data : nullptr;
      if (!dd) break;
      unitSetMetric(dd->units);
      docDataOwners.penWeightsApply(dd->penWeights);
      break;
    }
    default:
      break;
  }
}

// ---- This module's preference variables --------------------------------------

// A counted run of bytes or doubles: what is stored beyond `room` is skipped
// by the record length.
template <class T>
void countedIO(IOStream* s, T* values, int32_t room, const char* format) {
  // With room for 8, a stored count of 12 reads 8 values and leaves the rest to the section
  // reader's skip. A count of 3 leaves the last five values as they were, and a negative one reads
  // none.
  int32_t n = room;
  ioFormat(s, "i", &n);
  if (ioReading(s)) n = std::clamp(n, 0, room);
  for (int32_t i = 0; i < n; ++i) ioFormat(s, format, &values[i]);
}

// A light block from the other byte order: light 0's use, a double whose
// low bytes are zero, then has its high byte first. A light 0 switched off
// is a setting, not damage: the block reads as stored.
void repairLights(uint8_t* b) {
  // The double 1.0 is 00 up to F0 3F with its low byte first, but begins with 3F the other way
  // round. A nonzero byte 8 therefore means each group of eight bytes must be reversed.
  if (b[8] != 0)
    for (int32_t at = 0; at < kDocLightBytes; at += 8) std::reverse(b + at, b + at + 8);
}

// Reads or writes one named setting of the current record, the stream deciding the direction.
// Without a record it transfers nothing, and the section reader then skips the stored bytes by
// length.
int32_t ownVars(const char* name, void*, IOStream* s) {
  DocData* dd = cur;
  if (!dd) return 0;
  if (std::strcmp(name, "$PARAMS") == 0) {
    attrListIO(&dd->params, s);
  } else if (std::strcmp(name, "$CHSTYLE") == 0) {
    docDataOwners.styleBracket(s, 1);
    docDataOwners.charStyleIO(s, &dd->charStyle);
    docDataOwners.styleBracket(s, 0);
  } else if (std::strcmp(name, "$PENWEIGHTS") == 0) {
    countedIO(s, dd->penWeights, kDocPenWeights, "d");
    // The record is already current, so no event follows to put the weights just read in force.
    if (ioReading(s)) docDataOwners.penWeightsApply(dd->penWeights);
  } else if (std::strcmp(name, "$VISUALCON") == 0) {
    countedIO(s, dd->viewControls, kDocViewControlBytes, "b");
  } else if (std::strcmp(name, "$DEFAULTLIGHT") == 0) {
    countedIO(s, dd->lights, kDocLightBytes, "b");
    if (ioReading(s)) repairLights(dd->lights);
  }
  return 0;
}

// The units module's variables: "$UNITS" as counted text, the flags as bits,
// the precision as a double, the internal unit system as a short kept in the
// document record.
int32_t unitVars(const char* name, void*, IOStream* s) {
  // One value passes through all branches: fetched from the units module before writing, or filled
  // by the stream and applied at the end when reading.
  UnitPrefValue value;
  const bool reading = ioReading(s);
  if (!reading) unitPrefGet(name, &value);
  if (std::strcmp(name, "$UNITS") == 0) {
    // The extra byte keeps a terminator after 256 characters; longer text is cut when written.
    char text[257] = {};
    uint16_t n = 256;
    if (!reading) {
      n = static_cast<uint16_t>(std::min<size_t>(value.text.size(), 256));
      std::memcpy(text, value.text.data(), n);
    }
    ioFormat(s, "C", &n, text);
    value.text.assign(text, n);
  } else if (std::strcmp(name, "$UPREC") == 0) {
    ioFormat(s, "d", &value.number);
  } else if (std::strcmp(name, "$INTUNITS") == 0) {
    uint16_t metric = static_cast<uint16_t>(value.number != 0);
    // Brings the record into line with the units module, so that the file and the document agree.
    if (cur && !reading) cur->units = metric;
    ioFormat(s, "s", &metric);
    if (cur && reading) cur->units = metric;
    value.number = metric;
  } else {
    uint16_t on = value.number != 0;
    ioFormat(s, ".s", 1, &on);
    value.number = on;
  }
  // A stream that failed leaves the units module's setting alone.
  if (reading && !s->failed) unitPrefApply(name, value);
  return 0;
}

// ---- The variable section -----------------------------------------------------

bool globalsTravel(const IOStream* s) { return docVarGlobalsApply(s); }

void writeName(IOStream* s, const char* name) {
  uint16_t n = static_cast<uint16_t>(std::strlen(name));
  ioFormat(s, "C", &n, name);
}

// Writes the handlers' variables, then the saved ones, then the end mark. Each lies in a record of
// its own, whose length lets a reader skip names it does not know.
void writeSection(IOStream* s) {
  docVarEach(
      [](const char* name, DocVarFn handler, void* user) {
        auto* st = static_cast<IOStream*>(user);
        ioRecordBegin(st, 0);
        writeName(st, name);
        handler(name, vwGetCurDoc(), st);
        ioRecordEnd(st, 1);
      },
      s);
  if (DocData* dd = cur) {
    // Refreshes the saved values first, so the file gets those in force now and not those from the
    // last document switch.
    capture(dd);
    for (size_t i = 0; i < varSaves.size(); ++i) {
      const VarSave& v = varSaves[i];
      FeObj value;
      feMakeScalar(&value, FeType::Empty);
      if (v.flag == kVarSaveGlobal) {
        // Globals are not in the record, so they come straight from the interpreter. They are left
        // out when the stream does not carry them or the name is undefined.
        if (!globalsTravel(s) || feDictLoad(&v.key, &value)) continue;
      } else {
        feDup(&dd->saved[i], &value);
      }
      // A trial without a stream finds a value that cannot be written before its record is begun,
      // so no half-written record reaches the file.
      if (feWrite(&value, nullptr)) {
        uError(0, "TfeWrite failed [^0]", v.name.c_str());
      } else {
        ioRecordBegin(s, 0);
        writeName(s, v.name.c_str());
        feWrite(&value, s);
        ioRecordEnd(s, 1);
      }
      feFree(&value);
    }
  }
  ioRecordBegin(s, 0);
  writeName(s, "$END");
  ioRecordEnd(s, 1);
}

const VarSave* findSaved(const char* name, size_t* index) {
  for (size_t i = 0; i < varSaves.size(); ++i)
    if (varSaves[i].name == name) {
      *index = i;
      return &varSaves[i];
    }
  return nullptr;
}

// Takes one saved variable into the current record. Returning early is harmless to the reading
// position, because readSection moves on to the record's end by its length.
void readSaved(IOStream* s, const char* name) {
  DocData* dd = cur;
  size_t i = 0;
  const VarSave* v = dd ? findSaved(name, &i) : nullptr;
  if (!v) {
    print("var '%s': cannot find\n", name);
    return;
  }
  if (v->flag == kVarSaveGlobal && !docVarGlobalsApply(s)) return;
  dd->saved.resize(varSaves.size(), emptyValue());
  FeObj value;
  // The old entry is freed after a successful read, so a failed one leaves the earlier value in
  // place.
  if (feRead(&value, s)) return;
  feFree(&dd->saved[i]);
  // The entry takes over the reference, which is why the local value is not freed.
  dd->saved[i] = value;
  // A global is put in force at once, since restore passes over globals; document variables wait
  // for the end of the section.
  if (v->flag == kVarSaveGlobal) feDictStore(&v->key, &value);
}

// Names beginning with a dollar sign go to their handlers, the others to the saved variables,
// until the end mark.
void readSection(IOStream* s) {
  for (;;) {
    char name[256];
    int64_t start;
    int32_t length;
    if (docVarRecordHead(s, name, &start, &length)) return;
    if (std::strcmp(name, "$END") == 0) break;
    if (name[0] == '$') {
      if (DocVarFn handler = docVarFind(name)) handler(name, vwGetCurDoc(), s);
      else print("var '%s': cannot find\n", name);
    } else {
      readSaved(s, name);
    }
    if (s->failed) return;
    // A record starting at 1000 with length 40 ends at 1040. If its handler stopped at 1024, an
    // adjustment of 16 is reported and reading goes on from 1040.
    const int64_t want = start + length;
    if (s->pos != want) {
      print("[ERR docVarIO] %s: io: adjust %ld bytes at off:%ld nbytes:%ld\n", name, static_cast<long>(want - s->pos),
            static_cast<long>(start), static_cast<long>(length));
      if (!docVarRecordSkip(s, want)) return;
      print("[docVarIO] reset to offset:%ld\n\n", static_cast<long>(want));
    }
  }
  // Reached through the end mark alone: a section that breaks off earlier does not store its
  // document variables in the interpreter.
  if (cur) restore(cur);
}

void storeVarSaveBlock(intptr_t) {
  varSaveOut = docVarSaveBlock();
  feBSetBlock(kVarSaveBlock, varSaveOut.data(), static_cast<int32_t>(varSaveOut.size()));
}

// ---- Connected owners -------------------------------------------------------------

// "$CHSTYLE": a fresh copy of the program's current style goes out; the one
// read in is shared through the style table and becomes the default (the
// program's own when the file holds none).
void charStyleIO(IOStream* s, void** slot) {
  auto* own = static_cast<Style*>(*slot);
  Style* taken = nullptr;
  if (!ioReading(s)) {
    taken = styleDocCharMake();
    styleWrite(taken, s);
  } else {
    Style* got = nullptr;
    if (styleRead(&got, s) >= 0 && got) {
      styleRef(got);
      taken = styleIntern(got);
    } else {
      taken = styleDocCharMake();
    }
  }
  // Writing replaces the record's style too, so the former one is released on both paths.
  styleDocCharRelease(&own);
  *slot = taken;
  styleDocCharCurrent(taken);
}

void* charStyleMake() { return styleDocCharMake(); }
void charStyleRelease(void* style) {
  auto* s = static_cast<Style*>(style);
  styleDocCharRelease(&s);
}
void charStyleCurrent(void* style) { styleDocCharCurrent(static_cast<Style*>(style)); }
// A null argument leaves out that half of the swap: here the present widths are handed out and
// none are set, while penApply does the reverse.
void penDefault(double w[kDocPenWeights]) { penWidthsSwap(kDocPenWeights, nullptr, w); }
void penApply(const double w[kDocPenWeights]) { penWidthsSwap(kDocPenWeights, w, nullptr); }
static_assert(kDocPenWeights == 8, "the object model takes eight pen weights");
double* curPenWeights() { return cur ? cur->penWeights : nullptr; }
bool recordPenWeights(double weights[kDocPenWeights]) {
  // A window losing the activation (to a palette or a dialog) leaves its
  // record, but its document is still the one commands work on.
  const DocData* dd = cur ? cur : docDataOf(vwGetCurDoc());
  if (!dd) return false;
  std::copy_n(dd->penWeights, kDocPenWeights, weights);
  return true;
}

// The object model's view of the records: id tags, the template of new
// objects and the selection bytes (the work layer is the layer module's).
bool docIds(void* doc, uint8_t* tag, uint32_t** counter) {
  // The caller gets a pointer to the record's own counter, so numbers it uses up stay counted
  // there. The pointer is good while the record lives.
  DocData* dd = docDataOf(static_cast<Doc*>(doc));
  if (!dd) return false;
  *tag = static_cast<uint8_t>(dd->objTag >> 24);
  *counter = &dd->objTag;
  return true;
}
// Colour, pen weight, line font of the current record (0) or the
// preferences document's (1).
uint8_t* selectionBytes(int32_t doc, int32_t which) {
  // Any value but 0 means the preferences document, which is made and read on first use.
  DocData* dd = doc == 0 ? cur : docDataOf(vwGetDefaultDoc());
  if (!dd) return nullptr;
  switch (which) {
    case 0: return &dd->selColor;
    case 1: return &dd->selWeight;
    case 2: return &dd->selPattern;
    default: return nullptr;
  }
}

// ---- Built-ins ------------------------------------------------------------------

int opDocAttr(void** out) {
  if (!cur) return -1;
  FeObj v;
  if (int rc = docdictMake(cur->docId, &v)) return rc;
  // The output takes the one reference.
  auto* head = static_cast<ObjHeader*>(v.inst);
  // Lowered by hand because feFree could destroy the object on reaching zero, before the output
  // has it.
  --head->ref;
  *out = head;
  return 0;
}
int opSetToolType(int32_t tool, int32_t value) {
  docSetToolType(tool, value);
  return 0;
}
int opGetToolType(int32_t tool, int32_t* out) {
  docGetToolType(tool, out);
  return 0;
}
int opSetToolCount(int32_t count) {
  docSetToolTypeCount(count);
  return 0;
}
int opGetToolCount(int32_t* out) {
  *out = docToolTypeCount();
  return 0;
}

}  // namespace

DocDataOwners docDataOwners = kOwnerDefaults;
void docDataOwnersReset() { docDataOwners = kOwnerDefaults; }

// Connects both directions: records get styles and pen widths from the object model, which in turn
// gets ids, the template object and selection settings from the records. It belongs before the
// first document, because a record made under the defaults has no character style.
void docDataConnectOwners() {
  docDataOwners.charStyleCurrent = charStyleMake;
  docDataOwners.charStyleRelease = charStyleRelease;
  docDataOwners.charStyleSetCurrent = charStyleCurrent;
  docDataOwners.charStyleIO = charStyleIO;
  docDataOwners.styleBracket = styleDocBracket;
  docDataOwners.penWeightsDefault = penDefault;
  docDataOwners.penWeightsApply = penApply;
  penViewSeams.curDocPenWeights = curPenWeights;
  objSeams.penWeights = recordPenWeights;
  objSeams.docIds = docIds;
  objSeams.defaultObject = docDefaultObj;
  objSeams.selectionBytes = selectionBytes;
}

DocData* docDataCur() { return cur; }

GObj* docDefaultObj() { return cur ? cur->defaultObj : nullptr; }

// Kept in a byte, so layers must lie between 0 and 255.
void docSetWorkLayer(int32_t layer) {
  if (cur) cur->workLayer = static_cast<uint8_t>(layer);
}

// Changes the record without applying the weights to drawing. Weights beyond the eighth are
// ignored, and a shorter list leaves the rest unchanged.
void vwDocSetPenWeights(int32_t count, const double* weights) {
  if (cur && weights) std::copy_n(weights, std::clamp(count, 0, kDocPenWeights), cur->penWeights);
}

DocData* docDataOf(const Doc* doc) { return doc ? doc->data : nullptr; }

// Both documents need a colour table; with the default owner there is none and nothing is copied.
void docDataCopyColors(const Doc* from, Doc* to) {
  DocData* src = docDataOf(from);
  DocData* dst = docDataOf(to);
  if (src && dst && src->colorTable && dst->colorTable) docDataOwners.colorTableCopy(dst->colorTable, src->colorTable);
}

// An empty result means there is no record. docDataSetGrid ignores a block of any other size, so
// passing that result on leaves the target's grid alone.
std::vector<uint8_t> docDataGrid(const Doc* doc) {
  const DocData* dd = docDataOf(doc);
  return dd ? std::vector<uint8_t>(dd->grid, dd->grid + kDocGridBytes) : std::vector<uint8_t>{};
}

void docDataSetGrid(Doc* doc, const std::vector<uint8_t>& grid) {
  DocData* dd = docDataOf(doc);
  if (dd && grid.size() == kDocGridBytes) std::copy(grid.begin(), grid.end(), dd->grid);
}

// The name need not be terminated, as its length is given; one beyond FE_NAME_MAX is cut. If no
// interpreter name can be made, nothing is added.
void docVarSave(const char* name, int32_t length, uint8_t flag) {
  length = std::clamp(length, 0, FE_NAME_MAX);
  VarSave v{flag, std::string(name, static_cast<size_t>(length)), {}};
  if (feMakeName(&v.key, name, length)) return;
  varSaves.push_back(std::move(v));
}

int32_t docVarSaveCount() { return static_cast<int32_t>(varSaves.size()); }

// Lays out the count with its low byte first, then all name lengths, all flags, the names run
// together and a closing zero. One variable "ab" with flag f gives 01 00 02 f 61 62 00.
std::vector<uint8_t> docVarSaveBlock() {
  size_t n = varSaves.size();
  if (n > kVarSaveImageMax) {
    panic("too many varsave variables");
    n = kVarSaveImageMax;
  }
  std::vector<uint8_t> out = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(varSaves[i].name.size()));
  for (size_t i = 0; i < n; ++i) out.push_back(varSaves[i].flag);
  for (size_t i = 0; i < n; ++i) out.insert(out.end(), varSaves[i].name.begin(), varSaves[i].name.end());
  out.push_back(0);
  return out;
}

// Replaces the list of saved variables. The sizes are checked before the first entry is added, so
// a refused block leaves the list empty and not half filled.
bool docReadVarSaveBlock(std::span<const uint8_t> block) {
  varSaves.clear();
  if (block.size() < 2) return false;
  const size_t n = block[0] | size_t{block[1]} << 8;
  // The names start after the count, the lengths and the flags: at byte 4 for one variable, at
  // byte 8 for three.
  size_t at = 2 + 2 * n;
  if (n > kVarSaveImageMax || at > block.size()) return false;
  size_t names = 0;
  for (size_t i = 0; i < n; ++i) names += block[2 + i];
  if (at + names > block.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    const size_t length = block[2 + i];
    docVarSave(reinterpret_cast<const char*>(block.data() + at), static_cast<int32_t>(length), block[2 + n + i]);
    at += length;
  }
  return true;
}

// Segment handler for the variable section; raw and import streams have none. Trouble inside the
// section is left in the stream's own failed mark, and the result is still 0.
int32_t docVarIO(IOStream* s, int32_t op) {
  if (s->flags & (kIoRaw | kIoImport)) return 0;
  if (op != kIoSegRead && op != kIoSegWrite) return 0;
  if (!vwGetCurDoc()) return errNoDoc;
  if (op == kIoSegWrite) writeSection(s);
  else readSection(s);
  return 0;
}

void docSetToolType(int32_t tool, int32_t value) {
  const int32_t i = tool - kDocFirstTool;
  if (cur && i >= 0 && i < static_cast<int32_t>(cur->toolTypes.size()))
    cur->toolTypes[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
}

// Leaves the output untouched when no document is current or the tool is outside the record's
// list, so the caller should set it beforehand.
void docGetToolType(int32_t tool, int32_t* out) {
  const int32_t i = tool - kDocFirstTool;
  if (cur && i >= 0 && i < static_cast<int32_t>(cur->toolTypes.size())) *out = cur->toolTypes[static_cast<size_t>(i)];
}

void docSetToolTypeCount(int32_t count) { toolTypeCount = std::max(count, 0); }
int32_t docToolTypeCount() { return toolTypeCount; }

void docDefineUnitVars(std::span<const char* const> names) {
  // One handler serves all the names and tells them apart by the name it is given.
  for (const char* name : names) docVarDef(unitVars, {name});
}

// Notes the setting in the record without telling the units module; any nonzero value becomes 1.
void docSetMetric(int32_t metric) {
  if (cur) cur->units = static_cast<uint16_t>(metric != 0);
}

// Gives the address of the record's list pointer, so the caller can replace the list itself; it
// must not be kept beyond the record's life.
AttrList** docParamsOf(uint32_t docId) {
  DocData* dd = docDataById(docId);
  return dd ? &dd->params : nullptr;
}

// Searches all records, not just the current one. The id of a freed record finds null unless a
// newer record carries the same tag.
DocData* docDataById(uint32_t docId) {
  for (DocData* dd : live)
    if (dd->docId == docId) return dd;
  return nullptr;
}

int docUnitsSlice(Doc* doc, FeObj* out) {
  if (!doc || !doc->data) return kVwBadObject;
  feFobMake(out, unitDocObject(doc->data->unitSlice));
  return 0;
}

void docInit() {
  void* data = nullptr;
  int32_t size = 0;
  // An image without the block is normal and simply starts with no saved variables.
  if (feBGetBlock(kVarSaveBlock, &data, &size) == 0) {
    if (!docReadVarSaveBlock({static_cast<const uint8_t*>(data), static_cast<size_t>(size)}))
      print("[doc] the image's varsave block does not fit its size; no saved variables\n");
    // The names were copied into the list, so the block handed out can go.
    uFree(&data);
  }
  // Registered as a step before the image is built, so the block holds the variables known at that
  // time.
  feBAddPreBuild(storeVarSaveBlock, 0);
  feInstallOpDS<opDocAttr>("aDocAttr", "#Q");
  feInstallOpDS<opSetToolType>("aSetToolType", "!LL");
  feInstallOpDS<opGetToolType>("aGetToolType", "!L#L");
  feInstallOpDS<opSetToolCount>("aSetIconArrayLength", "!L");
  feInstallOpDS<opGetToolCount>("aGetIconArrayLength", "!#L");
  eventInstall(kEvKindMask, kEvKindDocument, onDocEvent);
  // These names must match the ones ownVars compares with, or the setting would be neither written
  // nor read.
  docVarDef(ownVars, {"$PARAMS", "$CHSTYLE", "$PENWEIGHTS", "$VISUALCON", "$DEFAULTLIGHT"});
  ioDefSegment(4, docVarIO);
}

// Frees the records regardless of their counts, including those stuck at 255. destroy takes each
// one off the list, which ends the loop. Nothing is captured from the interpreter.
void docClose() {
  while (!live.empty()) {
    DocData* dd = live.back();
    // Cleared so that a later removal event for this document finds no record to free again.
    if (dd->doc) dd->doc->data = nullptr;
    slices(2, dd);  // the units module lets go of the record's settings
    destroy(dd);
  }
  varSaves.clear();
  varSaveOut.clear();
  docVarClose();
  cur = nullptr;
  toolTypeCount = kDocToolTypesDefault;
}
