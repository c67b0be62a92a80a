// Keyed-attribute check lists: how classes and dialog controls describe the
// attributes they accept, convert incoming key/value pairs into native
// values, and convert native values back into interpreter values.
#pragma once

#include <cstdint>
#include <span>

#include "fe/obj.h"

// One row of a list; a list ends with a row whose id is 0. Several rows may
// share an id (aliases); the first is the id's main key.
struct AChklEntry {
  int16_t id;
  char type;      // the letter of the native form, see uiAChklConvert
  uint8_t count;  // 0 scalar, else the element count of an array value
  uint16_t key;   // interned name
  uint16_t cls;   // class an O or Q value must have, or 0 for any
};

// A definition row: its type text is a letter ("R"), a count and a letter ("3W"),
// "n" and a letter (count 255), or "O[class]" / "Q[class]".
struct AChklDef {
  int16_t id;
  const char* key;
  const char* spec;
};

// Count of the "n" spec form.
inline constexpr uint8_t kAChklCountN = 255;

// The result of a conversion. Texts, object copies and arrays live in one
// shared buffer that stays valid only until the next conversion.
struct AChklValue {
  int32_t number = 0;     // boolean, integer, text length or element count
  double real = 0;        // R scalars
  void* ptr = nullptr;    // text, shared buffer or object record
  int32_t error = 0;      // 0, FE_UNDEFINED, FE_TYPECHECK or FE_LENGTHCHECK
};

// Appends the rows (up to the first with id 0) to the list in the slot,
// starting one when the slot is null; keys are interned. Returns the list,
// also stored in the slot (it may have moved).
AChklEntry* uiDefAChkl(AChklEntry** slot, std::span<const AChklDef> rows);
// The same for plug-ins in C: after the slot, triples (id as int, key,
// spec) ending with an id of 0.
extern "C" AChklEntry* uiDefAChkl(AChklEntry** slot, ...);
// Frees the list in the slot and clears it.
void uiAChklFree(AChklEntry** slot);

// Converts value by the first row whose key is the name key; the row's id,
// or 0 with rec.error set (FE_UNDEFINED for a key that is not a name or not
// in the list). Wrong types are also reported in the log.
extern "C" int uiAChkl(const AChklEntry* list, const FeObj* key, const FeObj* value, AChklValue* rec);
int uiAChklConvert(const AChklEntry* entry, const FeObj* value, AChklValue* rec);
// The id of the first row whose key is the name key; 0 and FE_UNDEFINED.
extern "C" int uiAIdl(const AChklEntry* list, const FeObj* key, AChklValue* rec);
// The native value in rec as an interpreter value in out, by the first row
// with the id; the id, or 0 and FE_UNDEFINED.
extern "C" int uiASetl(const AChklEntry* list, int32_t id, FeObj* out, AChklValue* rec);
// Converts the dictionary's value under the first of the id's keys that it
// defines.
int uiADictChkl(const AChklEntry* list, const FeObj* dict, int32_t id, AChklValue* rec);
// Converts the value after the id's key in an array of key/value pairs.
int uiAArrayChkl(const AChklEntry* list, const FeObj* array, int32_t id, AChklValue* rec);
// out = the id's main key as a name; 0 or FE_UNDEFINED.
int uiAChklName(const AChklEntry* list, int32_t id, FeObj* out);

using UiDictFn = int (*)(void* data, const FeObj* key, const FeObj* value, intptr_t arg);
// Calls fn with the id's main key and the dictionary's value under it, when
// the dictionary defines it. Returns 0.
int uiAChklApply(const FeObj* dict, const AChklEntry* list, int32_t id, UiDictFn fn, void* data, intptr_t arg);
// Calls fn for every defined slot of the dictionary, in slot order.
void uiDictForAll(const FeObj* dict, UiDictFn fn, void* data, intptr_t arg);

// Services of the window layer that the conversions use before it exists.
struct AChklSeams {
  // The text of a value, pointing into it (not terminated); 0 or
  // FE_TYPECHECK.
  int (*uiValString)(const FeObj* value, const char** text, int32_t* length);
};
extern AChklSeams achklSeams;
void achklSeamsReset();
