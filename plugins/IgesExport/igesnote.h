// The IGES writer's notes (212): a text's laid-out lines, a dimension's
// text cleaned of its layout codes, and the gathered note of an annotation
// group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GObj;

// A note's string longer than this is cut.
inline constexpr size_t kIgesNoteMax = 511;

// One string of a note with its fields.
struct IgesNoteString {
  std::string text;
  double width = 0;   // WT
  double height = 0;  // HT
  double angle = 0;
  int32_t mirror = 0;
  double x = 0, y = 0, z = 0;
};

// Writes one or two strings as a 212 (font code 1, the upright slant); the
// note's pointer. A null status is the writer's status mode.
int32_t igesNoteOut(const std::vector<IgesNoteString>& strings, int32_t colour, int32_t xform, const char* status);
// Each laid-out line of a text as a note.
void igesTextOut(GObj* text);
// A dimension's text as its note (its strings in the dimension's frame when
// `frame`, the 124's twelve values, is given); the note's pointer, or 0.
int32_t igesDimTextOut(GObj* dim, const double* frame);

// The laid-out lines of a text, each with its start point in the space of
// the text's placement, for a gathered note.
void igesGatherText(GObj* text, std::vector<IgesNoteString>* lines);
// The gathered note of an annotation group ("%5d" count for balloons,
// "%-5d" otherwise); its pointer.
int32_t igesGatheredNoteOut(const std::vector<IgesNoteString>& lines, bool balloon, int32_t colour);
