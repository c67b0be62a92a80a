// The bill-of-materials database (a script value of layouts, each an ordered
// list of typed attributes with defaults), the built-ins that query and edit
// it, and the tags parts carry: named attributes on drawing objects.
#pragma once

#include <cstdint>

#include "fe/argcode.h"
#include "fe/obj.h"
#include "model/gobj.h"

// Reserved tag keys.
inline constexpr char kBomTagId[] = ".ID";
inline constexpr char kBomTagBalloon[] = ".balloon";
inline constexpr char kBomTagObject[] = ".object";
inline constexpr char kBomTagPosNo[] = ".posno";
inline constexpr char kBomTagAttributeTable[] = ".AttributeTable";

// Value types of an attribute (element 2 of its definition).
inline constexpr int32_t kBomString = 0;
inline constexpr int32_t kBomReal = 1;
inline constexpr int32_t kBomQuantity = 2;

// bomTagRead's buffer: 15 characters and the NUL.
inline constexpr int32_t kBomTagReadSize = 16;

// Database built-ins. Names are strings; each failure (269, 280, 265 for a
// layout or attribute that is not there) leaves the database as it was.
int aBOMLayoutGetList(const FeObj* db, FeObj* names);
int aBOMLayoutGetDef(const FeObj* db, const FeObj* layout, FeObj* names);
int aBOMLayoutNew(const FeObj* db, FeObj* dbOut, FeObj* name);
int aBOMLayoutDelete(const FeObj* db, const FeObj* layout, FeObj* dbOut);
int aBOMLayoutRedefine(const FeObj* db, const FeObj* oldName, const FeObj* newName, FeObj* dbOut, FeObj* inForce);
int aBOMAttributeGetList(const FeObj* db, const FeObj* layout, FeObj* names);
int aBOMAttributeGetDef(const FeObj* db, const FeObj* layout, const FeObj* attribute, FeObj* def);
int aBOMAttributeNew(const FeObj* db, const FeObj* layout, FeObj* dbOut, FeObj* name);
int aBOMAttributeDelete(const FeObj* db, const FeObj* layout, const FeObj* attribute, FeObj* dbOut, int32_t* done);
int aBOMAttributeRedefine(const FeObj* db, const FeObj* layout, const FeObj* oldName, const FeObj* newName,
                          const FeObj* def, FeObj* dbOut, FeObj* inForce, int32_t* done);
int aBOMLayoutMakeDefaultDB(FeObj* db);

// The layout's attribute dictionary (a counted copy of the value).
int bomLayoutAttrDict(const FeObj* db, const FeObj* layout, FeObj* dict);
// kBomReal for "realtype", kBomQuantity for "qttytype", else kBomString.
int32_t bomAttrType(const FeObj* def);
// A new dictionary of the same capacity with every entry but the key's; a
// string key is compared as a name.
int bomDictRemove(const FeObj* dict, const FeObj* key, FeObj* out);

// Tags. An "object or group" is a drawing object or a group of them.
bool bomIsGroup(const void* rec);
// The object itself, a group's first member, or null.
GObj* bomFirstObject(void* objOrGroup);
// The first object's tag cut to 15 characters into the caller's buffer of
// kBomTagReadSize (empty when missing); true when present.
bool bomTagRead(void* objOrGroup, const char* key, char* text);
// The same into a new string (strMake; empty when missing), freed by the caller.
bool bomTagCopy(void* objOrGroup, const char* key, char** text);
// True when any name of the array (strings or names) is a tag of the object.
bool bomHasAnyTag(GObj* obj, const FeObj* names);
// True for a balloon with a ".posno" tag.
bool bomIsBomBalloon(GObj* obj);
// The text of the balloon's first or second label (the second only for the
// divided frames) into a new string; empty for anything else.
void bomBallText(GObj* balloon, int32_t which, char** text, int32_t* length);

// Tag built-ins (bomop.cpp).
int aBOMTagTest(void* objOrGroup, const FeObj* names, int32_t* any);
int aBOMTagGet(void* objOrGroup, FeText key, FeObj* value, int32_t* found);
int aBOMTagSet(void* objOrGroup, FeText key, FeText value);
int aBOMTagDelete(void* objOrGroup, FeText key);

// Registers the eleven database built-ins alone (what needs no drawing).
void bomDatabaseInit();
// Registers the twenty-two built-ins in order.
void bomInit();
