/* Text objects as plug-ins and other modules make them: the attribute codes
   of textMake, textSetAttr and textGetAttr, and the functions, callable
   from C. Plain C, so that plug-ins built by any C compiler pass their
   arguments as the program reads them.

   The attribute lists are variable argument lists of (code, arguments)
   ending with the code 0. Each argument has exactly the type given here;
   on 64 bits nothing else is read in its place:
   - characters: a const char* then an int32_t count (no NUL needed);
   - a size: a double (write 0.25, not an integer);
   - a flag or a word: an int32_t;
   - a point, the two axes and the matrix: a pointer to 3, 6 and 16 doubles
     (the axes x then y; the matrix row by row, its columns the x, y and z
     axes and the origin).
   textGetAttr takes a pointer to each slot instead; a null slot is left
   alone. */
#ifndef KX_TEXT_TXAPIC_H
#define KX_TEXT_TXAPIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum TextAttrCode {
  kTxAttrEnd = 0,
  kTxAttrText = 275,     /* set: chars, count (the text becomes one paragraph); get: const char**, int32_t* */
  kTxAttrSize = 292,     /* set: double (world units); get: double* */
  kTxAttrFontName = 307, /* set: chars, count */
  kTxAttrJustify = 321,  /* set: int32_t (bit 0x8000 kept); get: int32_t* (the low byte) */
  kTxAttrAnchor = 341,   /* set: const double[3]; get: double[3] */
  kTxAttrAxes = 437,     /* set: const double[6] (directions, lengths kept); get: double[6] */
  kTxAttrBox = 449,      /* set: int32_t boolean; get: int32_t* (the flag word & 0x100) */
  kTxAttrMeasure = 465,  /* set: int32_t boolean: bit 0x8000 of the justification */
  kTxAttrMatrix = 486,   /* set: const double[16]; get: double[16] */
  kTxAttrOneLine = 497   /* set: int32_t boolean */
} TextAttrCode;

/* Justification word: vertical placement in the low nibble, horizontal in
   bits 4 to 7. */
enum {
  kTxJustTop = 0x0,
  kTxJustBottom = 0x1,
  kTxJustBaseline = 0x2,
  kTxJustMiddle = 0x3,
  kTxJustLeft = 0x00,
  kTxJustCentre = 0x20,
  kTxJustRight = 0x30,
  kTxJustMeasureGeneral = 0x8000
};

struct GObj;
struct Group;
struct TextPara;

/* A new text of one empty paragraph with zero margins and indents, on the
   current work plane's axes, the list applied, fitted and placed. */
struct GObj* textMake(int32_t code, ...);
/* Applies the list, then fits and places the box; the text's matrix (16
   doubles), null for what is not a text. The list stops at the first code
   it does not know (which is logged). */
double* textSetAttr(struct GObj* text, int32_t code, ...);
/* Fills the slots; the first code it does not know (0 included) minus 275:
   -275 after a whole list. */
int32_t textGetAttr(struct GObj* text, ...);
/* 12 doubles: the first paragraph's one-line extent widened by margin[0]
   to the sides and margin[1] above and below (null: none), corners top
   left, top right, bottom right, bottom left in world coordinates. */
void textCorners(struct GObj* text, double* corners, const double* margin);
/* 12 doubles: the box's corners in the same order. */
void txCorners(struct GObj* text, double* corners);
/* A box text of the characters, a paragraph per line, width and height in
   text units, its top-left at origin (3 doubles, null: the plane's origin);
   a group holding it in *group when group is not null. */
struct GObj* txMakeTextBox(const char* chars, int32_t length, double width, double height, const double* origin,
                           struct Group** group);
/* 0; *para the paragraph with the most characters. */
int32_t txGetMaxParaWidth(struct GObj* text, struct TextPara** para);
/* 0 with the unwrapped width, -1 for a text without paragraphs. */
int32_t txNaturalWidth(struct GObj* text, double* width);
void txFitWidth(struct GObj* text);
void txCentreLine(struct GObj* text);
/* The length of the text's y axis. */
double getTextScale(struct GObj* text);
/* The first run's bold, italic, underline, size and font name (a buffer of
   at least 32 bytes); *changed the bits of what differs from the previous
   call (0x1 bold, 0x2 italic, 0x4 underline, 0x8 size, 0x10 font name), 0
   when first is not 0. Any slot may be null. */
void GetPropPara(struct TextPara* para, int32_t* bold, int32_t* italic, int32_t* underline, double* size,
                 char* fontName, int32_t* changed, int32_t* notSystem, int32_t first);
/* The previous paragraph of the ring (names plug-ins know). */
struct TextPara* getNext(struct TextPara* para);
struct TextPara* nextObj(struct TextPara* para);

#ifdef __cplusplus
}
#endif

#endif
