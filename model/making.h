// The object being made from attribute pairs: its attribute puts make it,
// they do not edit it, so nothing remembers or queues it for drawing.
#pragma once

struct GObj;

// Marks obj (null: none) as being made: no one holds or shows it yet, and it
// may be freed when an attribute is refused. Answers the object marked before.
GObj* objMaking(GObj* obj);
