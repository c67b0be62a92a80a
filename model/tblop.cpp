/*
 * Fits the table functions to the interpreter's calling form: the table arrives as an integer
 * holding its pointer, and non-zero results go back as errors.
 */
#include "model/tblop.h"

#include <cstring>

#include "base/alloc.h"
#include "fe/api.h"
#include "model/tbl.h"

namespace {

NamedTbl* tableOf(intptr_t p) { return reinterpret_cast<NamedTbl*>(p); }

}  // namespace

int tblOpNumber(intptr_t tbl, FeText name, int32_t create, int32_t* out) {
  return tblName2Num(tableOf(tbl), name.text, name.length, create, out);
}

int tblOpGenName(intptr_t tbl, FeText templ, FeTextOut* out) {
  return tblGenName(tableOf(tbl), templ.text, templ.length, &out->text, &out->length);
}

int tblOpNumToName(intptr_t tbl, int32_t number, FeTextOut* out) {
  const char* text;
  int32_t length;
  if (int rc = tblNum2Name(tableOf(tbl), number, &text, &length)) return rc;
  // The interpreter gets a copy because the entry's string belongs to the table and changes with a
  // rename.
  out->text = strMake(text, length, nullptr);
  out->length = length;
  return 0;
}

int tblOpListNames(intptr_t tbl) {
  NamedTbl* t = tableOf(tbl);
  // tblEntry returns null at count, which ends the loop.
  for (int32_t n = 0; tblEntry(t, n); ++n) {
    const char* name = static_cast<TblEntryHead*>(tblEntry(t, n))->name;
    if (!name) name = "";
    if (*name == '.') continue;
    if (int rc = feStrPush(name, static_cast<int32_t>(std::strlen(name)))) return rc;
  }
  return 0;
}
