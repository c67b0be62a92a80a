// Claris CAD reader, the file model: the whole drawing (big-endian, 16.16
// fixed values in points, y downward) read into a CadDocument, with the
// growable lists and the lookups the object walk uses.
#pragma once

#include <cstdint>
#include <cstdio>

// A list of pointers that grows by 10; an owning list destroys its elements
// with `destroy` when it is freed.
struct CadList {
  void** items;
  uint32_t capacity;
  int32_t count;
  void (*destroy)(void* element);  // null: the list does not own its elements
};

void cadListInit(CadList* list, void (*destroy)(void*));
void cadListAppend(CadList* list, void* element);
// Null when the index is out of range.
void* cadListGet(const CadList* list, int32_t index);
// Removes the element at index (later ones move down) without destroying it.
void cadListRemove(CadList* list, int32_t index);
int32_t cadListCount(const CadList* list);
void cadListFree(CadList* list);

struct CadFileHeader {
  uint8_t magic[4];
  bool prefixed;  // the magic was behind a 128-byte prefix
  uint16_t v4, v6;
  uint8_t bytes8[120];
  uint16_t v128, v130;
  uint32_t v132, v136;
  uint16_t v140;
  uint32_t v142;
  uint8_t v146, v147;
  uint8_t bytes148[108];
};

struct CadTable24 {
  uint32_t v0;
  double r1, r2;
  uint16_t v20;
  uint8_t b22, b23;
};
struct CadPen {
  uint32_t v0;
  int32_t width;  // fixed, points
  uint16_t v8, v10;
};
struct CadTable28 {
  uint32_t v[7];
};
struct CadTable14 {
  uint32_t v0;
  uint16_t v4;
  uint32_t v6, v10;
};
struct CadTextStyle {
  uint16_t w[9];  // w[5] the size in points
};

struct CadLayer {
  uint32_t v0;
  uint32_t nameOffset;   // into S2
  uint32_t objectCount;
  uint32_t kept12[4];
  uint32_t kept28[11];
  uint32_t kept72[11];
  uint32_t v116;
  uint32_t listLength;   // bytes of the object list
  uint32_t v124;
  uint8_t* objects;      // the object list, 32-byte headers
};

constexpr int kCadSections = 9;

struct CadDocument {
  uint16_t words[16];      // W1 layers, W2..W6 table counts, W14 and W15 the current layer
  uint32_t values[53];     // the rest of the document header; values[42..50] the section lengths
  CadTable24* table24;
  CadPen* pens;
  CadTable28* table28;
  CadTable14* table14;
  CadTextStyle* styles;
  int32_t tableCount[5];   // in reading order: W2, W3, W6, W5, W4 (0 for a count below 1)
  uint8_t* sections[kCadSections];
  uint32_t sectionLength[kCadSections];
  CadList layers;          // owns its CadLayer records
  CadList objects;         // the top-level objects, owned
  bool hasLayers;
};

struct CadReader {
  FILE* file;
  uint64_t fileSize;
  bool ownsFile;
  CadFileHeader header;
  CadDocument doc;
  uint64_t allocated;      // bytes the reader asked for in all, and the largest
  uint64_t largest;        // single request: for the corrupt-input checks
  int32_t failure;         // why the parse failed: one of the codes below, 0 after success
};

// The program's error codes for a drawing that cannot be read.
constexpr int32_t kCadCannotOpen = -4101;   // the file does not open
constexpr int32_t kCadBadMagic = -4103;     // neither magic
constexpr int32_t kCadBadData = -4139;      // a length past the bytes the file has left
constexpr int32_t kCadTruncated = -4140;    // a header cut short

// Creates a reader and opens the file ("rb"); a file that does not open
// leaves the reader without one.
CadReader* cadReaderOpen(const char* path);
// The same over a stream the caller keeps (closed by the caller).
CadReader* cadReaderOpenStream(FILE* stream);
// True when the file header and the document were read; otherwise
// `failure` says why.
bool cadReaderParse(CadReader* reader, const char* path);
// Closes the file and frees everything the reader holds.
void cadReaderClose(CadReader* reader);

// Zero-filled memory counted against the reader; freed with uFree.
void* cadAlloc(CadReader* reader, int32_t count, int32_t size);

// The pen's width halved (fixed points), 0 for an index outside 1..W3.
int32_t cadPenHalfWidth(const CadDocument* doc, int32_t pen);
// Words 3, 5 and 4 of text style `index` (from 0); false (zeros) outside the table.
bool cadTextStyleWords(const CadDocument* doc, int32_t index, uint16_t out[3]);
// The layer's name from S2 into 256 bytes; false (empty) when it lies outside S2.
bool cadLayerName(const CadDocument* doc, const CadLayer* layer, char out[256]);

// Big-endian fields of a buffer; the caller has checked the bounds.
inline uint16_t cadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t cadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
inline int32_t cadS32(const uint8_t* p) { return static_cast<int32_t>(cadU32(p)); }
