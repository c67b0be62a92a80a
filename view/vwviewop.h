// The view built-ins: the current view, zooming, scrolling, fitting, the
// view order on a sheet, the zoom history and the sorted names.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

int vwOpCurView(void** out);
int vwOpCurViewX(int32_t* has);
int vwOpScaleView2(void* view, double scale, int32_t relative, int32_t x, int32_t y, int32_t toX, int32_t toY);
int vwOpScrollView(void* view, int32_t dx, int32_t dy);
// back 0: to the head of the sheet's list; 1: just before the draft view.
int vwOpViewOrder(void* view, int32_t back);
int vwOpSetViewModel(void* view, void* model);
int vwOpViewAllView(int32_t margin);
int vwOpViewCorners3(const FeArgSlot* from, const FeArgSlot* to);
int vwOpRollView(int32_t n);
int vwOpSwitchViewIndices();
int vwOpViewBox(int32_t which, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
int vwOpViewCenter(int32_t which, int32_t* x, int32_t* y);
// which 2 the width, 3 the height.
int vwOpViewExtent(int32_t which, int32_t* out);
int vwOpSortNames(const FeObj* names, FeObj* out);
