// The EPS writer: the selection as an Encapsulated PostScript 3.0 file in
// the drawing program dialect (document comments, a header template, one
// layer per drawing layer, curves as paths, fills and hatches as filled
// loops, CMYK colours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GObj;

// Result codes of epsExport.
enum : int32_t {
  kEpsWritten = 0,
  kEpsNothingToExport = 1,  // not a group, or nothing exportable in it
  kEpsNoMemory = 2,
  kEpsCannotCreate = 3,
  kEpsWriteFault = 6,  // a write did not complete, or an internal error
  kEpsObjectFailed = 7,  // an object of a layer could not be written
  kEpsCannotOpen = 14,
  kEpsNoSheet = 15,
};

// Errors of the object writers.
enum : int32_t {
  kEpsObjOk = 0,
  kEpsObjUnwritable = 1,  // a spline the writer cannot draw, a fill without loops
  kEpsObjNoChain = 4,     // a loop's curves do not form a chain
  kEpsObjLoopCurve = 5,   // a loop's curve could not be written
};

// Curve flags.
enum : int32_t {
  kEpsBackwards = 0x01,
  kEpsMoveFirst = 0x02,
  kEpsStroke = 0x04,
  kEpsColourSet = 0x10,
  kEpsCloseStroke = 0x20,
};

// The plug-in's entry: registers the writer; what xlateLoad returns.
extern "C" int32_t initEPSEXPORT();
// The translator: 0 on success, 1 on failure. The selection stays the
// caller's.
int32_t epsWriteCallback(const char* path, int32_t length, uint32_t option, void* selection);
// Writes the selection to the file at path; a result code above.
int32_t epsExport(const char* path, int32_t length, void* selection, uint32_t option);

// "%G" of the C library in the C locale, whatever the process locale.
void epsFormatG(double v, char* out, size_t size);
