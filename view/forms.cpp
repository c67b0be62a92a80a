#include "view/forms.h"

#include "fe/array.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "view/doc.h"

namespace {

// Text objects are not built yet, so a model holds no form fields.
int opGetForms(FeObj* out) { return feMakeArray(out, nullptr, 0); }

int opSetForms(const FeObj* triples) {
  if (int rc = formsCheck(triples)) return rc;
  vwDocSetModified();
  return 0;
}

}  // namespace

int formsCheck(const FeObj* triples) {
  if (!feIs(triples, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(triples);
  if (n % 3) return FE_LENGTHCHECK;
  for (int32_t i = 0; i < n; i += 3) {
    if (!feIs(feGetPtr(triples, i), FeType::String) || !feIs(feGetPtr(triples, i + 1), FeType::String) ||
        !feIs(feGetPtr(triples, i + 2), FeType::Int))
      return FE_TYPECHECK;
  }
  return 0;
}

void formsInit() {
  feInstallOpDS<opGetForms>("aGetNewFormsData", "#O");
  feInstallOpDS<opSetForms>("aSetNewFormsData", "O");
}
