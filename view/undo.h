// Undo: every change to a drawing is recorded before it is made, in one level
// per user step; undo and redo replay levels from the two undo files of the
// current document, and each document keeps its own history.
#pragma once

#include <cstdint>

struct Doc;
struct GObj;
struct Group;
struct IOStream;

// What a recorded call runs on replay: (object, value, second object).
using UndoFn = void (*)(void* obj, int32_t value, void* second);

struct UndoEntry {
  UndoEntry* next;  // the next older record of the level
  UndoFn fn;
  void* obj;     // counted reference
  int32_t value;  // saved states: where the state lies in the undo file
  void* second;  // counted reference or null
};

// Level flags.
inline constexpr uint32_t kUndoLevelFile = 0x1;   // which file of the pair holds the states
inline constexpr uint32_t kUndoLevelFirst = 0x2;  // made first in this state: its reuse switches files

struct UndoLevel {
  UndoLevel* prev;
  UndoLevel* next;
  UndoEntry* records;  // newest first
  uint32_t flags;
  uint32_t serial;    // written at the level's start in the file
  int32_t position;   // where that serial lies
};

inline constexpr int32_t kUndoNameSize = 260;
inline constexpr uint32_t kUndoFirstSerial = 17;
inline constexpr int32_t kUndoNewDepth = 128;

// One document's undo state; while the document is current its fields live
// in the program-wide state (undoState()).
struct UndoState {
  int32_t suspend;     // nothing is recorded while above 0
  UndoEntry** list;    // where new records go, or null
  UndoLevel* redo;     // newest first, linked through next
  UndoLevel* cur;
  UndoLevel* head;     // the oldest level of the ring
  IOStream* write;
  IOStream* read;      // open only during a replay
  uint16_t depth;      // 0: undo off
  uint16_t levelCount;
  uint16_t curFile;
  char name[2][kUndoNameSize];
  char* path[2];       // owned by the document's record
  uint16_t available;
  uint32_t serial;
};

// Services above this floor. Least defaults: no input points, nothing to
// clear, no busy cursor, files deleted with unlink (a missing one is no error).
struct UndoSeams {
  int32_t (*inputPoints)();
  void (*ieClear)();
  void (*showBusy)(bool on);
  int (*deleteFile)(const char* path);
};
extern UndoSeams undoSeams;
void undoSeamsReset();

// The program-wide state (tests and tools look at it).
UndoState& undoState();
// The identity written with a saved state; 0 when none was given.
uint32_t undoIdentity(const void* obj);

// Recording.
extern "C" void undoRemember(GObj* obj, int32_t damage);
void undoRememberGroup(Group* group, int32_t damage);
void undoRememberFn(UndoFn fn, void* obj, int32_t value, void* second);
// The function of saved-state records; only the replay calls it.
void undoRestore(void* obj, int32_t position, void* second);
void undoSuspend(int32_t delta);
void undoSetEditFlags();

// Levels.
int undoStep(int32_t direction);
void aUndoStart(int32_t flags);
int aUndo();
int aRedo();
int undoDoList(UndoLevel* level);
void aUndoSetup(int32_t depth);
void aUndoClear();
void undoShutdown();

// Document switching.
UndoState* undoMake(const char* file1, const char* file2);
void undoSaveDoc(Doc* doc);
void undoLoadDoc(Doc* doc, int32_t isNew);
void undoFreeDoc(Doc* doc);
// Takes the documents' undo seams and the object model's recording seams.
void undoConnectSeams();

// "$UNDOS" of document files.
int32_t undoVarIO(const char* name, void* doc, IOStream* s);

// Registers the built-ins and "$UNDOS".
void undoInit();
// Frees the program-wide state's levels and files' streams and returns to
// the initial state (tests and shutdown).
void undoClose();
