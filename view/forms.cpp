/*
 * Finds the text objects that act as form fields and lets scripts read and fill them. Reading
 * walks the current model's text objects through eachText, keeps those on the forms layer that
 * fieldOf can name, and hands them out sorted as one flat array of triples. Writing checks such an
 * array first, then walks the text objects again and matches them by id alone. The text itself is
 * reached through formsSeams; with its defaults no object yields a field.
 */
#include "view/forms.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/strutil.h"
#include "base/translate.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/gobj.h"
#include "model/sieve.h"
#include "view/doc.h"
#include "view/vwobj.h"

namespace {

constexpr size_t kFieldNameMax = 31;

bool noText(GObj*, const char**, int32_t*) { return false; }
void noSetText(GObj*, const char*, int32_t) {}
constexpr FormsSeams kNoTexts = {.text = noText, .setText = noSetText};

// A failed lookup, a missing attribute and an empty value all come back as an empty view, so
// callers test only empty().
std::string_view attr(const GObj* obj, const char* key) {
  const char* value = nullptr;
  int32_t length = 0, found = 0;
  if (attrListGet(obj->attrs, key, static_cast<int32_t>(std::strlen(key)), &value, &length, &found) != 0 || !found)
    return {};
  return {value, static_cast<size_t>(length)};
}

// The field's name and text; false when the object is no field (a label).
bool fieldOf(GObj* obj, FormField* out) {
  const char* text = nullptr;
  int32_t length = 0;
  if (!formsSeams.text(obj, &text, &length)) return false;
  std::string_view body(text, static_cast<size_t>(std::max(length, 0)));
  std::string_view name = attr(obj, ".FormsInfo");
  if (name.empty()) {
    const std::string_view s = attr(obj, ".SFormInfo");
    // With "abc(Total)x" open is 3 and close is 9, so the name is the 5 characters from 4,
    // "Total". Without a closing parenthesis, or with "()", the name stays empty and the '@' rule
    // gets its turn.
    const size_t open = s.find('(');
    const size_t close = open == std::string_view::npos ? open : s.find(')', open + 1);
    if (close != std::string_view::npos) name = s.substr(open + 1, close - open - 1);
  }
  if (name.empty() && body.starts_with('@')) {
    // Text and name both become the part after '@', cut to 31 bytes: "@City" gives "City" twice. A
    // lone '@' leaves the name empty, so the object is no field.
    body = body.substr(1, kFieldNameMax);
    name = body;
  }
  if (name.empty()) return false;
  out->name.assign(name.substr(0, kFieldNameMax));
  out->text.assign(body);
  out->id = obj->id;
  return true;
}

bool onFormsLayer(const GObj* obj) {
  const char* forms = nullptr;
  if (translate(0, "Forms", &forms) != 0 || !forms) forms = "Forms";
  const char* layer = objSeams.layerIdToName(obj->layer);
  return layer && std::strcmp(layer, forms) == 0;
}

// Every text object of the current model through fn.
template <class F>
void eachText(F fn) {
  Model* m = vwGetCurModel();
  if (!m || !m->sieve) return;
  // The walk takes a plain callback, so fn travels through the data pointer.
  sieveEnum(
      m->sieve,
      [](GObj* obj, void* data) {
        if (objInClass(obj, "textEd") > 0) (*static_cast<F*>(data))(obj);
        return 0;
      },
      &fn, -1, nullptr, 0, 0);
}

int opGetForms(FeObj* out) {
  const std::vector<FormField> fields = formsFields();
  if (int rc = feMakeArray(out, nullptr, static_cast<int32_t>(3 * fields.size()))) return rc;
  for (size_t i = 0; i < fields.size(); ++i) {
    FeObj name, text, id;
    int rc = feMakeString(&name, fields[i].name.data(), static_cast<int32_t>(fields[i].name.size()));
    // The name is not in the array yet at this point, so it has to be freed separately from out.
    if (rc == 0 && (rc = feMakeString(&text, fields[i].text.data(), static_cast<int32_t>(fields[i].text.size()))))
      feFree(&name);
    if (rc) {
      feFree(out);
      return rc;
    }
    feMakeInt(&id, static_cast<int32_t>(fields[i].id));
    const auto at = static_cast<int32_t>(3 * i);
    feArrayPut(out, at, &name);
    feArrayPut(out, at + 1, &text);
    feArrayPut(out, at + 2, &id);
  }
  return 0;
}

int opSetForms(const FeObj* triples) {
  // The whole array is checked before the first object is touched, so a malformed one changes
  // nothing.
  if (int rc = formsCheck(triples)) return rc;
  const int32_t n = feArrayLength(triples);
  eachText([triples, n](GObj* obj) {
    // The loop goes on after a match: with a repeated id the last triple wins. Ids that match no
    // text object are passed over.
    for (int32_t i = 0; i < n; i += 3) {
      if (static_cast<uint32_t>(feArrayAt(triples, i + 2)->i) != obj->id) continue;
      const uint8_t* name;
      const uint8_t* text;
      int32_t nameLength, textLength;
      feValString(feArrayAt(triples, i), &name, &nameLength);
      feValString(feArrayAt(triples, i + 1), &text, &textLength);
      // Must precede both changes, so that undo has the old state to return to.
      objSeams.undoRemember(obj);
      formsSeams.setText(obj, reinterpret_cast<const char*>(text), textLength);
      attrListPut(&obj->attrs, ".FormsInfo", 10, reinterpret_cast<const char*>(name), nameLength);
      objChanged(obj, 1);
    }
  });
  vwDocSetModified();
  return 0;
}

}  // namespace

FormsSeams formsSeams = kNoTexts;
void formsSeamsReset() { formsSeams = kNoTexts; }

std::vector<FormField> formsFields() {
  std::vector<FormField> fields;
  eachText([&fields](GObj* obj) {
    FormField f;
    if (onFormsLayer(obj) && fieldOf(obj, &f)) fields.push_back(std::move(f));
  });
  // Stable, so fields whose names compare equal keep the order of the walk.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const FormField& a, const FormField& b) { return alphacmp(a.name.c_str(), b.name.c_str()) < 0; });
  return fields;
}

int formsCheck(const FeObj* triples) {
  if (!feIs(triples, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(triples);
  // An empty array passes; a length of 4 fails here, which keeps i + 1 and i + 2 inside the array
  // below.
  if (n % 3) return FE_LENGTHCHECK;
  for (int32_t i = 0; i < n; i += 3) {
    if (!feIs(feArrayAt(triples, i), FeType::String) || !feIs(feArrayAt(triples, i + 1), FeType::String) ||
        !feIs(feArrayAt(triples, i + 2), FeType::Int))
      return FE_TYPECHECK;
  }
  return 0;
}

void formsInit() {
  feInstallOpDS<opGetForms>("aGetNewFormsData", "#O");
  feInstallOpDS<opSetForms>("aSetNewFormsData", "O");
}
