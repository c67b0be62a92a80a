// The query, dialog and event built-ins: point queries, mouse strokes, the
// yes/no question, the colour picker and its custom colours, system icons,
// the value formatter and script subscriptions to program events.
#pragma once

#include <cstdint>

#include "fe/op.h"
#include "platform/win/types.h"

int aQueryOrigin(const FeArgSlot* point);
int aQuery(const FeArgSlot* screen, FeText kind, int32_t* pushed);
int aTrackStroke(const FeArgSlot* screen, FeArgSlot* start, FeArgSlot* end, int32_t* code);
int aQuestion(FeText text, int32_t* no);
int aPickColor(const FeArgSlot* point, FeText title, const FeArgSlot* start, FeArgSlot* color, int32_t* confirmed);
int aCustomColorGet(int32_t flag, int32_t index, FeArgSlot* color);
int aCustomColorSet(int32_t flag, int32_t index, const FeArgSlot* color);
int aSystemIcon(FeText name, int32_t* icon);
int aFormat(const FeObj* value, FeText text, FeTextOut* out);
int aOnEvent(const FeObj* proc, FeText what, FeText kind);

// The code of a stroke through the points (screen pixels, first to last).
int32_t queryStrokeCode(const POINT* points, int32_t count);

// Forgets the event subscriptions (their procedures released).
void queryOpsClose();
