// The info palette: the field list merged across the selected objects, the
// field functions the classes' info handlers call, the apply functions, the
// edit-object tool protocol ("aGetInfo") and "aDump".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "fe/obj.h"

struct GObj;
struct InfoToolField;

// Type letters of a field.
inline constexpr int32_t kInfoPlain = 'S';
inline constexpr int32_t kInfoChoice = 'E';
inline constexpr int32_t kInfoChoiceMore = 'T';
// Objects listed before the busy cursor shows.
inline constexpr int32_t kInfoBusyAfter = 25;

// Writes the typed text back to every selected object; 0, or an error after
// a beep.
using InfoApplyFn = int (*)(const InfoToolField* field, const char* text);
// Converts typed text into a number; 0 when it parses.
using InfoParseFn = int (*)(const char* text, int32_t length, double* out);

// One entry of the process-wide field list.
struct InfoField {
  std::string name;  // choice fields: the name, ";" and the choices
  std::string text;
  bool hasText;      // false when the objects disagree: shown empty
  int32_t type;      // 'S', 'E' or 'T'
  int32_t editable;
  InfoApplyFn apply;
  InfoParseFn parse;  // number fields
  std::string list;   // choice fields: the choices, or the extended choice text
  bool valid;
  char kind;          // choice fields: 'B', 'I', 'S' or other
};

// What objmInfoAddField hands the tool; valid during the message only.
struct InfoToolField {
  int32_t kind;  // 1 'S', 2 'E', 3 'T'
  int32_t editable;
  const char* name;
  const char* text;  // "" for an empty field
  InfoApplyFn apply;
  InfoParseFn parse;
  const char* list;
  char valueKind;
};

// The extended choice of infoAddChoiceMore.
struct InfoChoiceMore {
  const char* name;
  int32_t index;
  char kind;
  int32_t edit;
  const char* list;
  int32_t extraIndex;  // outside the list: a plain choice
  const char* extraText;  // null: "More..."
  const char* extraList;
};

// Field functions. edit: 0 read-only, 1 editable unless the object being
// listed is locked, anything else editable.
void infoAddText(const char* name, const char* text, int32_t length, int32_t edit);
void infoAddLength(const char* name, double length, int32_t edit);
void infoAddTextSize(const char* name, double size, int32_t edit);
void infoAddAngle(const char* name, double turns, int32_t edit);
void infoAddReal(const char* name, double value, int32_t edit);
void infoAddPoint(const char* name, const double point[3], int32_t edit);
void infoAddChoice(const char* name, int32_t index, char kind, int32_t edit, const char* list);
void infoAddChoiceMore(const InfoChoiceMore* more);
// The object model's form: no extra text or list.
void infoAddChoiceMoreSeam(const char* name, int32_t index, char kind, int32_t edit, const char* list, int32_t more);

// Sorts the entries of a ";"-joined list in place by unsigned byte order.
void strListSort(char* list);

// Listing: the next object's fields are compared with the list from its
// first entry (the first object appends). infoListReset empties the list.
void infoListBegin(GObj* obj);
void infoListEnd();
void infoListReset();
int32_t infoFieldCount();
const InfoField* infoFieldAt(int32_t i);

// "aGetInfo": refreshes the palette; show forces the tool open, arg goes to
// objmInfoNew.
void infoRefresh(bool show, const FeObj* arg);
// The selection upkeep's call.
void infoIdle(int32_t mode);
// Writes each heading line of a record: breaks at the last ";" before
// column 80.
int infoDumpWrite(std::FILE* out, const char* text, int32_t length);
// "aDump" for one object or every member of a group.
int infoDump(std::FILE* out, void* objOrGroup);

// Built-ins: "aGetInfo" ("O") and "aDump" ("OQ<group>").
int aGetInfo(const FeObj* arg);
int aDump(const FeObj* file, void* objOrGroup);

// Forgets the list, the group, the tool and the announced states.
void infoClose();
// Fills the object model's field functions and the selection upkeep's refresh.
void infoConnect();
