// Position balloons of the bill of materials: labelling tagged parts (parts
// with equal tags and quantities share one number), the two-step
// renumbering (queue as divided circles, then apply or cancel) and the
// resolution of number conflicts within the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fe/argcode.h"
#include "fe/obj.h"
#include "model/gobj.h"

struct Group;

// One attribute of a layout as the balloon and table code read it.
struct BomAttr {
  std::string name;
  int32_t type;  // kBomString, kBomReal, kBomQuantity
  bool inTable;  // element 3 of the definition
  bool massProperty;
};

// The layout's attributes in column order; 0 or the database's error.
int bomReadAttrs(const FeObj* db, const FeObj* layout, std::vector<BomAttr>* out);
// True when the name is one of the eight mass properties.
bool bomIsMassName(const std::string& name);
// The object's tag as a string; false (and empty) when missing.
bool bomTag(GObj* obj, const char* key, std::string* value);
bool bomHasTag(GObj* obj, const std::string& key);
// The item signature: per attribute its index and, when tagged, "Q" for a
// quantity, "P" for a mass property, else the value; each field ends in
// 0x1F so that no two different tag sets meet.
std::string bomSignature(GObj* obj, const std::vector<BomAttr>& attrs);
// True when the object carries a tag for a quantity attribute.
bool bomHasQuantity(GObj* obj, const std::vector<BomAttr>& attrs);
// A decimal label or tag read as an integer (leading blanks and a sign
// allowed); fallback when there are no digits.
int32_t bomNumber(const std::string& text, int32_t fallback);
// The balloon's first (1) or second (2) label.
std::string bomBallLabelText(GObj* balloon, int32_t which);
// Every BOM balloon of every model of the current document.
std::vector<GObj*> bomDocBalloons();

// Resolves number conflicts between the group's balloons and the other BOM
// balloons of the document (see bomball.cpp); 0.
int bomRenumberResolve(const Group* group);

// Built-ins.
int aBOMBallTest(void* objOrGroup, int32_t* isBalloon);
int aBOMBallLabel(void* part, int32_t nextNumber, int32_t nextId, const FeObj* attrs, int32_t arrowKind, double width,
                  double textSize, int32_t colour, const FeObj* db, const FeObj* layout, void** out,
                  int32_t* nextNumberOut, int32_t* nextIdOut);
int aBOMBallQueueRenum(void* objOrGroup, int32_t first, void** out, int32_t* next);
int aBOMBallApplyRenumber(void* group, int32_t number, int32_t apply, int32_t* numberOut);
