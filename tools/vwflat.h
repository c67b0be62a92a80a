// Flattening a view: its model's objects copied as plain geometry onto its
// sheet's draft view, exactly where they showed, and the view removed. The
// view floor's "aViewFlattenEx" and "aViewToSheet" reach it through
// vwToolOps.
#pragma once

#include <cstdint>

struct Group;
struct Sheet;
struct View;

// The classes flattening corrects by their exact class (not subclasses):
// entry 0 is the line's. 256 entries, the rest 0.
inline constexpr int32_t kVwFlatClasses = 256;
void vwFlatInitClasses();
// The position of the class index in the table, or -1.
int32_t vwFlatClassIndex(uint16_t cls);

// Copies of the view's objects (all but those bound to another view) in a
// new group in *out, the view removed. Null view: the current view; null
// sheet: the current sheet. -1 for the sheet's draft view itself;
// kVwNoViewNow or kVwNoCurSheet when there is none.
int vwViewFlatten(View* view, Sheet* sheet, Group** out);
