/* Colours as plug-ins and the window layer see them: the 30-byte colour
   entry and the lookups by colour ID. Plain C, so that plug-ins built by
   any C compiler agree with the program on every offset. */
#ifndef KX_MODEL_CTABC_H
#define KX_MODEL_CTABC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One colour: 30 bytes, native byte order, entries packed one after another
   (so the flags of every other entry sit on a 2-byte boundary only). */
#pragma pack(push, 2)
typedef struct ColorEntry {
  uint32_t flags; /* bit 0: defined (in menus and the palette); others carried */
  int32_t id;     /* the colour ID objects store */
  uint16_t rgb[3];
  char name[16]; /* NUL-terminated, at most 15 characters */
} ColorEntry;
#pragma pack(pop)

enum { kColorDefined = 1, kColorNameMax = 15 };

/* Red, green, blue (0..65535) of a colour ID in the current table. IDs 0
   and 7 (and -7) are black and white, swapped while the background is
   inverted; without a current table black; an ID the table does not map
   gives the selection colour; an ID beyond the entries gives null; an entry
   that is not defined gives the undefined colour. Valid until the table
   changes. */
const uint16_t* GetIDColor(int32_t id);
/* 1 with the entry's colour when the ID maps to a defined entry of the
   current table; else 0 with the undefined colour. rgb may be null. */
int32_t aGetIDColorInCurCTab(int32_t id, uint16_t* rgb);
/* Selects the current table's entry by index (nothing without a table). */
void aCTab_E_Select(int32_t index);
/* The current table's selected entry; null without a table or selection. */
ColorEntry* aCTabGetEntryPtr(void);
/* The ID of the standard colour nearest rgb[0..2], or -1. */
int32_t FindColor(const uint8_t* rgb);

#ifdef __cplusplus
}
#define KX_CTAB_STATIC_ASSERT static_assert
#else
#define KX_CTAB_STATIC_ASSERT _Static_assert
#endif

KX_CTAB_STATIC_ASSERT(sizeof(ColorEntry) == 30, "colour entries are 30 bytes");
KX_CTAB_STATIC_ASSERT(offsetof(ColorEntry, id) == 4, "id at 4");
KX_CTAB_STATIC_ASSERT(offsetof(ColorEntry, rgb) == 8, "rgb at 8");
KX_CTAB_STATIC_ASSERT(offsetof(ColorEntry, name) == 14, "name at 14");
#undef KX_CTAB_STATIC_ASSERT

#endif
