// Form fields: the named text objects of the current model, read and filled
// in by scripts ("aGetNewFormsData", "aSetNewFormsData").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FeObj;
struct GObj;

// The text of a text object, owned by its class. Least defaults: no text
// (so no object is a field) and nothing set.
struct FormsSeams {
  bool (*text)(GObj* obj, const char** text, int32_t* length);
  void (*setText)(GObj* obj, const char* text, int32_t length);
};
extern FormsSeams formsSeams;
void formsSeamsReset();

struct FormField {
  std::string name;
  std::string text;
  uint32_t id;
};

// The form fields of the current model in name order: text objects on the
// "Forms" layer named by ".FormsInfo", by the parenthesised part of
// ".SFormInfo", or by a text beginning with '@' (then also their text).
std::vector<FormField> formsFields();

// Checks a triples array (name string, text string, object id): 0,
// FE_TYPECHECK or FE_LENGTHCHECK.
int formsCheck(const FeObj* triples);

void formsInit();
