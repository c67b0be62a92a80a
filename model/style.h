// Styles: the shared, reference-counted text, paragraph, character and hatch
// records of class "style", their program-wide table, the query contracts,
// and their writing once per stream.
#pragma once

#include <cstdint>

#include "fe/class.h"
#include "fe/obj.h"
#include "model/stylec.h"

struct IOStream;

enum StyleKind : uint16_t {
  kStyleText = 256,
  kStylePara = 512,
  kStyleChar = 768,
  kStyleHatch = 1024,
};
inline constexpr uint16_t kStyleNoFont = 0xFFFF;
inline constexpr int32_t kStyleMaxLineSets = 256;  // index 255 is the last a put may name
inline constexpr int32_t kStyleNameMax = 255;      // longest name or font name a record keeps

struct StyleText {
  double topMargin, bottomMargin, leftMargin, rightMargin;
  float xScale;
};
struct StylePara {
  int16_t align;
  double beforeLead, lineLead, firstLineIndent, leftIndent, rightIndent;
};
struct StyleChar {
  float size, slant;
  uint16_t flag, color;
  uint16_t font;  // the font module's id, kStyleNoFont for none
  uint8_t width;
  char* fontName;  // owned
  uint16_t fontNameLen;
};
struct StyleHatch {
  uint16_t count;  // line sets
  float rotation, scale, tolerance, offset;
  float extra[2];
  HatchLineSet* sets;  // owned, count entries
};

struct Style {
  ObjHeader h;
  uint8_t flags;
  uint16_t kind;
  char* name;  // owned, may be null
  uint16_t nameLen;
  // Holders beyond the header's byte count (see styleRef).
  uint32_t moreRefs;
  int32_t tableSlot;  // 1 + its slot in the style table, 0 when not there
  union {
    StyleText text;
    StylePara para;
    StyleChar chr;
    StyleHatch hatch;
  };
};

// Line-set fields, native byte order at their fixed offsets.
float hlsFloat(const HatchLineSet& s, int32_t offset);
void hlsSetFloat(HatchLineSet& s, int32_t offset, float value);
uint16_t hlsShort(const HatchLineSet& s, int32_t offset);
void hlsSetShort(HatchLineSet& s, int32_t offset, uint16_t value);

// The font module's table (text/), which start-up connects.
struct StyleFontSeams {
  // The number of the font of that name, loaded when it is not: every name
  // has one; -1 for an empty name ("no font").
  int32_t (*load)(const char* name, int32_t length);
  void (*addRef)(uint16_t font);
  void (*release)(uint16_t font);
};
extern StyleFontSeams styleFontSeams;
void styleFontSeamsReset();

uint16_t styleClass();
bool styleIs(const void* rec);
// A new style of the kind, count 0, not in the table.
Style* styleNew(uint16_t kind);

// Sharing.
int32_t styleRef(Style* s);
void styleUnref(Style* s);
Style* styleIntern(Style* s);
Style* styleRegister(Style* s);
int styleEqual(const Style* a, const Style* b);
// Slots of the table in use and in all (tests, statistics).
int32_t styleTableUsed();
int32_t styleTableSize();

// Copies (count 0); a null style gives null.
int styleCopyText(const Style* s, Style** out);
int styleCopyPara(const Style* s, Style** out);
int styleCopyChar(const Style* s, Style** out);
int styleCopyHatch(const Style* s, Style** out);
// By kind; another kind reports the panic "unknown case" and gives null.
int styleCopy(const Style* s, Style** out);

Style* styleDefText();
Style* styleDefPara();
Style* styleDefChar();
// The defaults take a referenced copy and release the previous default.
int styleSetDefText(const Style* s);
int styleSetDefPara(const Style* s);
int styleSetDefChar(const Style* s);

// What the document record needs: its own character style, made from the
// current default (referenced by the record), made the default whenever its
// document becomes current, and released with the record.
Style* styleDocCharMake();
void styleDocCharCurrent(Style* own);
void styleDocCharRelease(Style** slot);
// The document stream's style bracket: begin (1) or end (0).
int32_t styleDocBracket(IOStream* s, int32_t begin);

// Setting by code: 0, -1 (another kind) or -2 (a code the kind lacks).
int32_t stSetReal(Style* s, int32_t code, double value);
int32_t stSetLong(Style* s, int32_t code, int32_t value);

// For the font module: the character fields in this order.
struct StyleFontSpec {
  float size, slant;
  uint16_t flag, color, font;
  uint8_t width;
  const char* fontName;
  uint16_t fontNameLen;
};
void styleFontSpec(const Style* s, StyleFontSpec* out);

// Attributes (messages 107 to 110).
int styleAttrPut(Style* s, const FeObj* key, const FeObj* value);
int styleAttrGet(const Style* s, const FeObj* key, FeObj* out);
int styleAttrPutIndexed(Style* s, const FeObj* index, const FeObj* value);
int styleAttrGetIndexed(const Style* s, const FeObj* index, FeObj* out);
// Each pair of the array (null for none): 0, 269, 280 or a put's error.
int stylePutPairs(Style* s, const FeObj* pairs);

// Per-stream sharing.
void styleIOBegin(IOStream* s);
int32_t styleIOEnd(IOStream* s);
void styleIOClose(IOStream* s);
int32_t styleWrite(Style* style, IOStream* s);
int32_t styleRead(Style** out, IOStream* s);

// Registers the class and the attribute lists (styleInit, model/styleop.h,
// adds the built-ins).
void styleClassInit();
// Frees the defaults, the table and the lists (the close chain; tests).
void styleClose();
