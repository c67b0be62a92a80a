/* Layers as plug-ins see them: the current document's layers by number and
   name. Plain C. Layer numbers are entry numbers of the document's layer
   table (0..255); names belong to the table. */
#ifndef KX_MODEL_LAYERC_H
#define KX_MODEL_LAYERC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 with the entry's flags, colour, pen and line font; -1 without it. */
int32_t LayerDataGet(int32_t layer, int32_t* flags, int32_t* color, int32_t* pen, int32_t* font);
/* Entries of the current table, freed ones included. */
int32_t LayersCount(void);
/* The layer number (never created), or a negative lookup error. */
int32_t LayerNameToId(const char* name, int32_t length);
/* 0 with the table's own text, or a negative error. */
int32_t LayerIdToName(int32_t layer, const char** text, int32_t* length);
/* 0 without the entry; else 1 with the name and visible (1 = shown), or
   with a null name (visible untouched) for an empty or internal layer. */
int32_t aLayerGet(int32_t layer, const char** name, int32_t* visible);
/* The work layer of the current document. */
int32_t getCurLayerNo(void);
/* Puts an object (or every member of a group) on the layer. */
int32_t layerNoSet(void* object, int32_t layer, int32_t redraw);
/* Flags: 1 creates a missing layer, 2 translates the name first. */
int32_t layerLookup(const char* name, int32_t flags);
/* Mode 0 shows, 1 hides, any other toggles. */
int32_t aLayerHide(const char* name, int32_t length, int32_t mode);
int32_t aLayerDefine(const char* name, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
