// The grid built-ins: "aGridToggle", "aGridSetParm", "aGridGetParm". Each
// works on the current grid and the current view.
#include "classes/grid.h"
#include "view/vwobj.h"

int aGridToggle() {
  View* view = vwGetCurView();
  if (!gridCurrent() || !view) return 0;
  gridToggle(view, gridCurrent());
  gridTxUpdate(view);
  return 0;
}

// The ticks are set even when the spacing is refused, and both are stored when there is no current
// view; only the flag and the drawing need one.
int aGridSetParm(int32_t shown, double spacing, int32_t ticks) {
  uint8_t* grid = gridCurrent();
  if (!grid) return 0;
  View* view = vwGetCurView();
  // The refresh comes first, while the flag and the old spacing still stand.
  if (view && (view->flags & kViewGrid)) gridDraw(view, grid, 1);
  gridSetSpacing(grid, spacing);
  gridSetTicks(grid, ticks);
  if (!view) return 0;
  if (shown) view->flags |= kViewGrid;
  else view->flags &= static_cast<uint16_t>(~kViewGrid);
  if (shown) gridDraw(view, grid, 0);
  gridTxUpdate(view);
  return 0;
}

int aGridGetParm(int32_t* shown, double* spacing, int32_t* ticks) {
  uint8_t* grid = gridCurrent();
  View* view = vwGetCurView();
  // The three outputs are left untouched here, and the result is still 0.
  if (!grid || !view) return 0;
  const GridRec g = gridLoad(grid);
  *shown = (view->flags & kViewGrid) != 0;
  *spacing = g.spacing;
  *ticks = g.ticks;
  return 0;
}
