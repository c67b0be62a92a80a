// The compiled script image: the name table, the modules' named data blocks
// and systemdict with everything reachable from it, saved to a ".feb" file
// and read back at the next start.
//
// Entry points for start-up:
//   feBRead(path)              read an image into the fresh interpreter
//                              (before the module inits register anything);
//                              0, FE_INVALIDFILEACCESS (cannot open) or FE_IOERROR (unreadable: the
//                              message is shown and the file deleted).
//   feImageCheckRegistration(path)
//                              after the module inits, with or without an
//                              image (it marks where the registration list
//                              the image carries ends): compares the image's
//                              registration hash with the running operator
//                              list; 0, or FE_IOERROR with the message shown and the
//                              image at path deleted. Start-up then ends.
//   feBReadPath(path, length)  the same as feBRead for feInit's seam: start-up
//                              sets `feExecSeams.imageRead = feBReadPath` before feInit.
//   feBWrite(path)             what "aBOut" does: 0, FE_INVALIDFILEACCESS or FE_IOERROR.
//   feImageInit / feImageClose module init and close ("aBOut" and
//                              "aChangeLang" are in the core list).
//
// Modules keep data in the image with feBSetBlock before a write and take it
// back with feBGetBlock after a read. A class writes its instances for
// message 122 (objmFeBWrite): rec is the record (null when reading), a the
// direction (1 write, 0 read), b the FILE*, c (read) a void** for the new
// record; the class writes its fields with feBWriteRec and reads them with
// feBReadRec, answering 0 on success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "fe/obj.h"

constexpr int32_t FE_CANNOT_WRITE_FILE = -4104;
constexpr int32_t FE_CANNOT_READ_FILE = -4102;

inline constexpr char kFeBMarker[] = "Pelmor \"Kestrune\" binary FE file.";
constexpr int32_t FE_B_MARKER_LENGTH = 33;
constexpr uint32_t FE_B_VERSION = 0x04010000;
// The block holding the operator count and hash of the registration list.
inline constexpr char kFeBRegistrationBlock[] = "fe-registration";

// Record tags.
enum FeBTag : uint16_t {
  feBTagInstClass = 10,  // class name of an instance (8 bytes)
  feBTagInstSize = 11,
  feBTagInstBytes = 12,
  feBTagStrHead = 13,
  feBTagStrBytes = 14,
  feBTagDictAgain = 16,
  feBTagDictHead = 17,
  feBTagArrHead = 18,
  feBTagDictSlots = 19,
  feBTagArrElems = 20,
  feBTagArrAgain = 21,
  feBTagStrAgain = 22,
};

// Blocks: the name is copied; the data are read at write time, so the owner
// keeps them valid and current until it registers again.
void feBSetBlock(const char* name, const void* data, int32_t size);
// After a read: the block's data (uAlloc'd, now the caller's) and size; the
// entry is emptied. 0, or -1 with null and 0.
int feBGetBlock(const char* name, void** data, int32_t* size);
void feBAddPreBuild(void (*callback)(intptr_t), intptr_t data);

int feBWriteRec(std::FILE* file, uint16_t tag, const void* data, uint32_t count, uint32_t elementSize);
// With allocate, *(void**)destination gets a new uAlloc'd buffer; else the
// data go to destination, which holds maxCount elements. A count above
// maxCount, or more bytes than the file has left, is -4102.
int feBReadRec(std::FILE* file, uint16_t tag, void* destination, uint32_t* count, uint32_t elementSize,
               bool allocate, uint32_t maxCount = UINT32_MAX);
// The next record's tag (and first n bytes into buffer), or -4102.
int feBPeekRec(std::FILE* file, void* buffer, uint32_t n);
// Writes (direction 1) or reads (0) the object records of one value whose
// 10-byte form is already written / decoded into v.
int feBWriteObj(FeObj* v, int direction, std::FILE* file);

int feBWrite(const char* path);
int feBRead(const char* path);
int feBReadPath(const char* path, int32_t length);
int feImageCheckRegistration(const char* path);

// The 10-byte form of a value (bodies by unique id).
void feBEncodeObj(const FeObj* v, uint8_t out[10]);
// Hash of the first n operators (name and signature, in order).
uint64_t feImageRegistrationHash(uint32_t n);

// Services "aChangeLang" needs from modules that arrive later; each default
// works alone. Folders are returned with a trailing "/".
struct FeLangSeams {
  // The program file's folder (default: from GetModuleFileNameA).
  std::string (*programFolder)();
  // The per-user folder (default: $XDG_DATA_HOME/Kestrune/ or
  // ~/.local/share/Kestrune/).
  std::string (*userFolder)();
  // Runs the script procedure "aPrefFile" and gives its text (at most 255
  // characters); false when it fails or yields none, and the preferences
  // are then left alone.
  bool (*prefFile)(std::string* path);
  // The handle value of the window that gets WM_CLOSE (default: 0, none).
  uint32_t (*mainWindow)();
};
extern FeLangSeams feLangSeams;
// Puts every seam back to its default.
void feLangSeamsReset();
// "aChangeLang": 0 (declined, or switched and closing), or FE_INVALIDFILEACCESS when a
// language file cannot be copied; nothing is replaced then.
int feChangeLang(const char* language);

struct FeBStats {
  long numfeobj, numop, numname, numint, numreal, numstr, numdict, numarray;
  long lenarray, lendict, maxlendict, lenstr;
};
extern FeBStats feBStats;

void feImageInit();
void feImageClose();
