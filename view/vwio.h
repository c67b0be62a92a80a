// The document reader and writer: the order of a document's records after
// the file header, the revisions that have each, the models' objects, the
// sheets and views with their numbers, importing between unit systems and
// fitting the first sheet's window to the screen.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

struct Doc;
struct GObj;
struct Group;
struct IOStream;
struct Model;
struct Sheet;

// The document records' own revision (the class revision of "file").
inline constexpr uint16_t kVwDocRevision = 15;
inline constexpr uint16_t kVwOldRevisionMax = 12;  // open flag 0x400

// Read flags.
inline constexpr int32_t kVwReadImport = 0x1;
inline constexpr int32_t kVwReadCurvesOnly = 0x2;
inline constexpr int32_t kVwReadViews = 0x10;
inline constexpr int32_t kVwReadPrefs = 0x100;

// True while a document read's progress script runs: the read's windows
// must not act on their events meanwhile.
bool vwIoInProgressScript();

// Messages the reader sends every object it read.
inline constexpr int32_t kVwStyleUpdate = 403;

// Services above this floor, or of modules still to come. Least defaults:
// no busy cursor, never interrupted, no document window, every printer
// block kept, no view definitions, no work planes.
struct VwIoSeams {
  // Advances the busy cursor; true when the user asked to stop.
  bool (*spin)(int32_t units);
  void (*busy)(bool on);
  // The interrupt flag, checked while reading.
  bool (*interrupted)();
  // The program-wide translation mode (1 while imported objects are scaled).
  void (*translating)(int32_t mode);
  // Opens the document window of the sheet at the rectangle.
  HWND (*newDocWindow)(Doc* doc, Sheet* sheet, const RECT* rect);
  // The second printer block: false drops it.
  bool (*printerBlockOk)(const uint8_t* block, int32_t size);
  // The view definitions of revision 8 files and of segment 6: writes the
  // document's, or reads them into it; the bytes.
  int32_t (*vdefIO)(Doc* doc, IOStream* s, bool write);
  // A model's work planes.
  int32_t (*planesIO)(Model* model, IOStream* s);
};
extern VwIoSeams vwIoSeams;
void vwIoSeamsReset();

// The least forms: planes written as none ("ii" 0, -1) and stored ones
// skipped record by record; view definitions written as none, stored ones
// read and dropped.
int32_t vwWPlanesIONone(Model* model, IOStream* s);
int32_t vwVdefIONone(Doc* doc, IOStream* s, bool write);
// The segment 6 handler over vwIoSeams.vdefIO.
int32_t vwVdefSegment(IOStream* s, int32_t op);

// 0 or an error code. Unless open flag 0x100 is set, a success clears the
// modified and untitled flags.
int32_t vwWriteDoc(Doc* doc, const char* path, int32_t length, uint32_t openFlags, int32_t version);
// 0 or an error code; read flags above.
int32_t vwReadDoc(Doc* doc, const char* path, int32_t length, int32_t readFlags);
int32_t vwReadModel(Model* model, IOStream* s, int32_t* end);
// Keeps a reference to the object until the read under way ends.
void vwReadHoldObj(GObj* obj);
// The screen rectangle of the document's first sheet window, else the screen.
void vwDocScreenRect(const Doc* doc, RECT* out);
// A rectangle too small for a window becomes the screen; then it is moved
// onto the screen and cut at its right and bottom.
void vwFitToScreen(RECT* rect);
// The document name, sheet, view and model names: a counted string from
// revision 10, a 64-byte field before. Bytes transferred.
int32_t vwIOStr(char** slot, int32_t* length, IOStream* s);

// The group the picture and PDF exports write alone (selection export);
// forgotten after the next write.
void vwSetExportGroup(Group* group);

// Reads the file into the current document with read flags 1 (and 2 for
// curves only); the objects read are collected into a new group in *out.
// Without a current document nothing happens and the answer is 0.
int32_t vwImportFile(const char* path, int32_t length, bool curvesOnly, Group** out);
// A short document of the group's objects in format version `version`
// (revision at most 6), or the whole current document with open flag 0x400.
int32_t vwExportOld(const char* path, int32_t length, Group* group, bool whole, uint32_t openFlags,
                    int32_t version);

// The forms docFileSeams takes: NUL-terminated paths; writing is a save
// (open flags 0, format version 6).
int vwDocFileRead(Doc* doc, const char* path, int32_t readFlags);
int vwDocFileWrite(Doc* doc, const char* path);
