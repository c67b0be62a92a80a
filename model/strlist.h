// Lists of names joined by ";" for menus and choice fields, built from any
// enumeration of items.
#pragma once

#include <cstdint>

// Receives one item of a list (the text need not be NUL-terminated).
using StrListItemFn = void (*)(void* sink, const char* text, int32_t length);
// Calls item(sink, …) once for every item, in order; it is run twice and
// must give the same items both times.
using StrListEnumFn = void (*)(void* data, StrListItemFn item, void* sink);

// Builds "item;item;…;item" in the buffer whose address is in `text` (grown
// with uAlloc as `capacity` records; at least one byte). An empty item leaves
// an empty place, so item i of the list is always the enumeration's item i.
// A list longer than the usual 10000 bytes is held whole.
void strListMake(char** text, uint32_t* capacity, StrListEnumFn enumerate, void* data);
// Runs the enumeration once, pushing every item that is not empty onto the
// operand stack as a string.
void strListCount(StrListEnumFn enumerate, void* data);
