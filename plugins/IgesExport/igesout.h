// The IGES writer: the objects handed to it as an IGES 4.0 file of fixed
// 80-column records (Start, Global, Directory Entry, Parameter Data and
// Terminate sections), every line ending in CR LF. This header holds the
// entry points, the writer's state for one call and the record writers the
// entity writers (igesentity.h) use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct GObj;

// The marker written before a Hollerith count inside a record: the record
// splitter keeps the string whole and drops the marker.
inline constexpr char kIgesHollerith = '\xFF';
inline constexpr int32_t kIgesCannotOpenFile = -4101;
inline constexpr int32_t kIgesNoClass = 99;
inline constexpr int32_t kIgesMethodCount = 24;

// One call's state: the two files with their buffers, the counters, the
// precision, the status mode and the method table.
struct IgesOut {
  FILE* out = nullptr;
  FILE* par = nullptr;
  std::string outPath;
  std::string parPath;
  std::string outBuf;
  std::string parBuf;
  bool fault = false;
  int32_t deSeq = 1;
  int32_t parSeq = 1;
  int32_t globSeq = 1;
  int32_t lastDE = 0;
  int32_t precision = 0;
  bool annotation = false;  // members of an annotation group, fill boundaries, group transforms
  bool paramSpace = false;  // parameter-space curves of a trimmed surface
  std::string globalLine;
  uint16_t classes[kIgesMethodCount + 1] = {};
};

// The state of the call in progress (null outside one).
extern IgesOut* igesOut;

// Export 1: registers ",IGES 4.0,*.igs,TEXT" as a writer. 0.
extern "C" int32_t igesOutInit(void);
// The writer callback: 0, or kIgesCannotOpenFile when a file cannot be
// made or written (nothing is left behind then).
int32_t igesWriteCallback(const char* path, int32_t length, uint32_t option, void* io);

// Test hooks: the n-th buffered write from now fails (0: none fails); the
// parameter file cannot be made while `on`.
void igesOutFailWriteAt(int32_t n);
void igesOutFailParameterFile(bool on);

// The method table and dispatch.
void igesMakeMethodTable();
int32_t igesFindClass(GObj* obj);
void igesWriteEntity(GObj* obj);

// Sections and records.
void igesWriteStart(std::string_view path);
void igesGlobalParam(std::string_view param);
void igesWriteTerminate();
// The record cut into 64-column lines; the count of lines used.
int32_t igesWriteParams(std::string_view record, int32_t de);
void igesWriteDE1(int32_t type, int32_t param, int32_t structure, int32_t font, int32_t level, int32_t view,
                  int32_t xform, int32_t label, const char* status, int32_t seq);
void igesWriteDE2(int32_t type, int32_t weight, int32_t colour, int32_t lines, int32_t form, int32_t r1, int32_t r2,
                  int32_t subscript, int32_t seq);

// Attribute mapping.
const char* igesStatus();
int32_t igesColorNumber(int32_t colour);
const char* igesFontName(GObj* obj);
int32_t igesFontNumber(const char* name);
int32_t igesWeight(GObj* obj);
int32_t igesColourOf(GObj* obj);
int32_t igesArrowForm(int32_t kind);

// A real with the call's precision ("%.*f"), and an integer ("%d").
std::string igesReal(double v);
std::string igesInt(int32_t v);

// The Directory Entry fields an entity writer chooses.
struct IgesDE {
  int32_t type = 0;
  int32_t font = 1;
  int32_t weight = 0;
  int32_t colour = 0;
  int32_t form = 0;
  int32_t xform = 0;
  const char* status = nullptr;  // igesStatus() when null
};
// Writes the record (the last "," becomes ";") and its two Directory Entry
// lines; the entity's pointer, also left as the last written.
int32_t igesEntity(const IgesDE& de, std::string record);
// The Directory Entry fields given.
IgesDE igesDEWith(int32_t type, int32_t font, int32_t weight, int32_t colour, const char* status = nullptr);
// The Directory Entry fields of an object: its line font, weight, colour.
IgesDE igesDEOf(GObj* obj, int32_t type);
