// Claris CAD reader, the file model.
//
// Everything is read in file order into buffers the reader owns and decoded
// field by field, big-endian. A length read from the file (a table, a
// section, a layer's object list) that is larger than the bytes left in the
// file fails the parse, so no buffer is ever larger than the file. What the
// walk later reads inside those buffers is checked against their lengths.
#include "plugins/CadImport/cadfile.h"

#include <cstring>

#include "plugins/CadImport/cadhost.h"

namespace {

// A list grows by a fixed step, so 25 appended elements take three allocations, for 10, 20 and 30
// slots.
constexpr int32_t kGrowBy = 10;
constexpr uint32_t kFileHeaderSize = 256;
constexpr uint32_t kPrefixSize = 128;
constexpr uint32_t kDocHeaderSize = 244;
constexpr uint32_t kLayerSize = 128;

bool isMagic(const uint8_t* m) { return std::memcmp(m, "CAD2", 4) == 0 || std::memcmp(m, "MDCA", 4) == 0; }

// Compares before subtracting, so the unsigned difference cannot wrap. A position that can't be
// told, or one past the measured size, counts as nothing left, and readBuffer then refuses any
// length but zero.
uint64_t bytesLeft(CadReader* r) {
  const long at = std::ftell(r->file);
  if (at < 0 || static_cast<uint64_t>(at) > r->fileSize) return 0;
  return r->fileSize - static_cast<uint64_t>(at);
}

// Reads n bytes; true only when all of them were there.
bool readExactly(CadReader* r, uint8_t* out, size_t n) {
  if (std::fread(out, 1, n, r->file) == n) return true;
  r->failure = kCadTruncated;
  return false;
}

// A zero-filled buffer of `length` bytes filled from the file as far as it
// goes; false when the length is more than the file has left.
bool readBuffer(CadReader* r, uint32_t length, uint8_t** out) {
  *out = nullptr;
  // An empty buffer succeeds and stays null, so whoever reads it must check its length first.
  if (length == 0) return true;
  if (length > bytesLeft(r)) {
    r->failure = kCadBadData;
    return false;
  }
  *out = static_cast<uint8_t*>(cadAlloc(r, static_cast<int32_t>(length), 1));
  (void)std::fread(*out, 1, length, r->file);
  return true;
}

// Accepts the magic either at the starting position or 128 bytes further on, behind a prefix. All
// offsets count from where the stream stood, not from the start of the file.
bool readFileHeader(CadReader* r) {
  uint8_t h[kFileHeaderSize] = {};
  const long start = std::ftell(r->file);
  if (start < 0 || !readExactly(r, h, 4)) return false;
  CadFileHeader& fh = r->header;
  fh.prefixed = false;
  if (!isMagic(h)) {
    if (std::fseek(r->file, start + kPrefixSize, SEEK_SET) != 0) return false;
    if (!readExactly(r, h, 4)) return false;  // too short: no message
    if (!isMagic(h)) {
      print("Error: Unknown file type: <%02x %02x %02x %02x>\n", h[0], h[1], h[2], h[3]);
      r->failure = kCadBadMagic;
      return false;
    }
    fh.prefixed = true;
  }
  // The magic is already in the first four bytes, so the remaining 252 go in behind it and the
  // indexes below equal offsets in the header.
  if (!readExactly(r, h + 4, kFileHeaderSize - 4)) return false;
  std::memcpy(fh.magic, h, 4);
  fh.v4 = cadU16(h + 4);
  fh.v6 = cadU16(h + 6);
  std::memcpy(fh.bytes8, h + 8, sizeof fh.bytes8);
  fh.v128 = cadU16(h + 128);
  fh.v130 = cadU16(h + 130);
  fh.v132 = cadU32(h + 132);
  fh.v136 = cadU32(h + 136);
  fh.v140 = cadU16(h + 140);
  fh.v142 = cadU32(h + 142);
  fh.v146 = h[146];
  fh.v147 = h[147];
  std::memcpy(fh.bytes148, h + 148, sizeof fh.bytes148);
  // From a start of 0 the position must now be 256, or 384 with the prefix.
  return std::ftell(r->file) == start + static_cast<long>(kFileHeaderSize + (fh.prefixed ? kPrefixSize : 0));
}

// A count of the header, taken as signed 16 bits; below 1 is an empty table.
int32_t countOf(const CadDocument& d, int word) {
  // The word 0xFFFF becomes -1 here and so gives an empty table, not 65535 records.
  const int32_t n = static_cast<int16_t>(d.words[word]);
  return n < 1 ? 0 : n;
}

// Reads `count` records of `size` bytes through `decode`; false when the
// table is larger than the rest of the file.
template <class T>
bool readTable(CadReader* r, int32_t count, uint32_t size, T** out, void (*decode)(const uint8_t*, T*)) {
  *out = nullptr;
  if (count == 0) return true;
  uint8_t* raw = nullptr;
  // A count is at most 32767 and a record at most 28 bytes, so the product fits easily in 32 bits.
  if (!readBuffer(r, static_cast<uint32_t>(count) * size, &raw)) return false;
  *out = static_cast<T*>(cadAlloc(r, count, static_cast<int32_t>(sizeof(T))));
  // The step through the raw bytes is the record size in the file, which need not equal sizeof(T).
  for (int32_t i = 0; i < count; ++i) decode(raw + static_cast<size_t>(i) * size, *out + i);
  uFree(&raw);
  return true;
}

void decode24(const uint8_t* p, CadTable24* t) {
  t->v0 = cadU32(p);
  // Each eight-byte value is joined from two big-endian halves, high half first, and its bits are
  // then copied unconverted: halves 1 and 2 give 0x0000000100000002.
  const uint64_t a = static_cast<uint64_t>(cadU32(p + 4)) << 32 | cadU32(p + 8);
  const uint64_t b = static_cast<uint64_t>(cadU32(p + 12)) << 32 | cadU32(p + 16);
  std::memcpy(&t->r1, &a, 8);
  std::memcpy(&t->r2, &b, 8);
  t->v20 = cadU16(p + 20);
  t->b22 = p[22];
  t->b23 = p[23];
}
void decodePen(const uint8_t* p, CadPen* t) {
  t->v0 = cadU32(p);
  t->width = cadS32(p + 4);
  t->v8 = cadU16(p + 8);
  t->v10 = cadU16(p + 10);
}
void decode28(const uint8_t* p, CadTable28* t) {
  for (int i = 0; i < 7; ++i) t->v[i] = cadU32(p + 4 * i);
}
// The record is packed: the four-byte value at offset 6 is not aligned, which is why fields are
// decoded from bytes and not by overlaying a struct.
void decode14(const uint8_t* p, CadTable14* t) {
  t->v0 = cadU32(p);
  t->v4 = cadU16(p + 4);
  t->v6 = cadU32(p + 6);
  t->v10 = cadU32(p + 10);
}
void decodeStyle(const uint8_t* p, CadTextStyle* t) {
  for (int i = 0; i < 9; ++i) t->w[i] = cadU16(p + 2 * i);
}

void decodeLayer(const uint8_t* p, CadLayer* l) {
  l->v0 = cadU32(p);
  l->nameOffset = cadU32(p + 4);
  l->objectCount = cadU32(p + 8);
  for (int i = 0; i < 4; ++i) l->kept12[i] = cadU32(p + 12 + 4 * i);
  // Two runs of eleven values lie one after the other, at 28 to 71 and 72 to 115, and meet the
  // field at 116.
  for (int i = 0; i < 11; ++i) {
    l->kept28[i] = cadU32(p + 28 + 4 * i);
    l->kept72[i] = cadU32(p + 72 + 4 * i);
  }
  l->v116 = cadU32(p + 116);
  l->listLength = cadU32(p + 120);
  l->v124 = cadU32(p + 124);
}

// The destroy callback of the layer list. The object bytes go first, since the pointer to them is
// in the record freed next.
void freeLayer(void* element) {
  CadLayer* layer = static_cast<CadLayer*>(element);
  uFree(&layer->objects);
  uFree(&layer);
}

bool readDocument(CadReader* r) {
  CadDocument& d = r->doc;
  uint8_t h[kDocHeaderSize];
  if (!readExactly(r, h, kDocHeaderSize)) return false;
  for (int i = 0; i < 16; ++i) d.words[i] = cadU16(h + 2 * i);
  // 53 values of four bytes after the 32 bytes of words end exactly at 244, the header's size.
  for (int i = 0; i < 53; ++i) d.values[i] = cadU32(h + 32 + 4 * i);
  for (int i = 0; i < kCadSections; ++i) d.sectionLength[i] = d.values[42 + i];
  const int16_t layerCount = static_cast<int16_t>(d.words[1]);
  const int16_t currentLayer = static_cast<int16_t>(d.words[15]);
  // A current layer outside 1 to the layer count is replaced by word 14: with 3 layers, a stored 5
  // or 0 is replaced and a 3 is kept.
  if (currentLayer < 1 || currentLayer > layerCount) d.words[15] = d.words[14];

  // The counts are indexed in the order the tables lie in the file, which is not the order of the
  // header words. cadPenHalfWidth and cadTextStyleWords rely on 1 being the pens and 4 the styles.
  d.tableCount[0] = countOf(d, 2);
  d.tableCount[1] = countOf(d, 3);
  d.tableCount[2] = countOf(d, 6);
  d.tableCount[3] = countOf(d, 5);
  d.tableCount[4] = countOf(d, 4);
  // The calls must stay in this order, as each table starts where the one before ended. Tables
  // read before a failure stay in the document until cadReaderClose frees them.
  if (!readTable(r, d.tableCount[0], 24, &d.table24, decode24) ||
      !readTable(r, d.tableCount[1], 12, &d.pens, decodePen) ||
      !readTable(r, d.tableCount[2], 28, &d.table28, decode28) ||
      !readTable(r, d.tableCount[3], 14, &d.table14, decode14) ||
      !readTable(r, d.tableCount[4], 18, &d.styles, decodeStyle))
    return false;

  // Only the first eight sections lie here; the ninth follows the layers' object lists and is read
  // last.
  for (int i = 0; i < 8; ++i)
    if (!readBuffer(r, d.sectionLength[i], &d.sections[i])) return false;

  // Layer records come from S1 as far as it holds them.
  d.hasLayers = true;
  const int32_t layers = countOf(d, 1);
  for (int32_t i = 0; i < layers; ++i) {
    const uint64_t at = static_cast<uint64_t>(i) * kLayerSize;
    // Only whole records count: a section of 300 bytes yields two layers, even if the header
    // announces three.
    if (at + kLayerSize > d.sectionLength[0]) break;
    CadLayer* layer = static_cast<CadLayer*>(cadAlloc(r, 1, sizeof(CadLayer)));
    decodeLayer(d.sections[0] + at, layer);
    // Appended before its object list is read, so that the list already owns the layer if that
    // read fails.
    cadListAppend(&d.layers, layer);
    if (!readBuffer(r, layer->listLength, &layer->objects)) return false;
  }
  return readBuffer(r, d.sectionLength[8], &d.sections[8]);
}

CadReader* newReader() {
  CadReader* r = nullptr;
  uAlloc(&r, nullptr, 1, sizeof(CadReader));
  cadListInit(&r->doc.layers, freeLayer);
  // No destroy callback: freeing this list releases its array of pointers but not the elements.
  cadListInit(&r->doc.objects, nullptr);
  return r;
}

// Finds the size by seeking to the end, then restores the position, because parsing starts
// wherever the stream stood.
void measure(CadReader* r) {
  if (!r->file) return;
  const long at = std::ftell(r->file);
  if (at >= 0 && std::fseek(r->file, 0, SEEK_END) == 0) {
    const long end = std::ftell(r->file);
    if (end >= 0) r->fileSize = static_cast<uint64_t>(end);
    std::fseek(r->file, at, SEEK_SET);
  }
}

}  // namespace

// ---- Lists ---------------------------------------------------------------------

void cadListInit(CadList* list, void (*destroy)(void*)) {
  list->items = nullptr;
  list->capacity = 0;
  list->count = 0;
  list->destroy = destroy;
}

void cadListAppend(CadList* list, void* element) {
  // A fresh list has count and capacity both 0, so the first append allocates too.
  if (static_cast<uint32_t>(list->count) == list->capacity)
    uAlloc(&list->items, &list->capacity, static_cast<int32_t>(list->capacity) + kGrowBy,
           static_cast<int32_t>(sizeof(void*)));
  list->items[list->count++] = element;
}

void* cadListGet(const CadList* list, int32_t index) {
  if (index < 0 || index >= list->count) return nullptr;
  return list->items[index];
}

// Closes the gap and keeps the order of the rest. The destroy callback is not called, so the
// removed element is left to the caller.
void cadListRemove(CadList* list, int32_t index) {
  if (index < 0 || index >= list->count) return;
  for (int32_t i = index; i + 1 < list->count; ++i) list->items[i] = list->items[i + 1];
  --list->count;
}

int32_t cadListCount(const CadList* list) { return list->count; }

void cadListFree(CadList* list) {
  if (list->destroy)
    for (int32_t i = 0; i < list->count; ++i) list->destroy(list->items[i]);
  uFree(&list->items);
  list->capacity = 0;
  list->count = 0;
}

// ---- The reader ------------------------------------------------------------------

void* cadAlloc(CadReader* reader, int32_t count, int32_t size) {
  void* p = nullptr;
  // Multiplied in 64 bits so that the totals cannot overflow. They record what was requested, and
  // freeing does not lower them.
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(size);
  reader->allocated += bytes;
  if (bytes > reader->largest) reader->largest = bytes;
  uAlloc(&p, nullptr, count, size);
  return p;
}

// Returns a reader even when the file can't be opened; cadReaderParse then reports kCadCannotOpen.
// The reader must be closed in either case.
CadReader* cadReaderOpen(const char* path) {
  CadReader* r = newReader();
  r->file = std::fopen(path, "rb");
  r->ownsFile = r->file != nullptr;
  measure(r);
  return r;
}

// ownsFile is not set here, so cadReaderClose leaves the stream open for the caller.
CadReader* cadReaderOpenStream(FILE* stream) {
  CadReader* r = newReader();
  r->file = stream;
  measure(r);
  return r;
}

bool cadReaderParse(CadReader* reader, const char* path) {
  reader->failure = kCadCannotOpen;
  if (!reader->file) return false;
  // Some failures, such as a failed seek or a wrong position after the header, return false
  // without setting a code, and this one then stands.
  reader->failure = kCadTruncated;  // what a failure below does not name
  print("Reading ClarisCAD file: %s\n", path);
  if (!readFileHeader(reader) || !readDocument(reader)) return false;
  reader->failure = 0;
  return true;
}

void cadReaderClose(CadReader* reader) {
  if (!reader) return;
  if (reader->ownsFile) std::fclose(reader->file);
  CadDocument& d = reader->doc;
  uFree(&d.table24);
  uFree(&d.pens);
  uFree(&d.table28);
  uFree(&d.table14);
  uFree(&d.styles);
  for (uint8_t*& s : d.sections) uFree(&s);
  // Runs freeLayer on each layer, which releases its object bytes as well.
  cadListFree(&d.layers);
  cadListFree(&d.objects);
  uFree(&reader);
}

// ---- Lookups ---------------------------------------------------------------------

int32_t cadPenHalfWidth(const CadDocument* doc, int32_t pen) {
  // Pens are numbered from 1, so pen 1 is the first entry; 0 or a number past the table gives a
  // width of 0.
  if (pen < 1 || pen > doc->tableCount[1]) return 0;
  // The shift drops the odd unit: a width of 5 gives 2.
  return doc->pens[pen - 1].width >> 1;
}

bool cadTextStyleWords(const CadDocument* doc, int32_t index, uint16_t out[3]) {
  out[0] = out[1] = out[2] = 0;
  // Unlike pens, styles are indexed from 0. An index out of range leaves the three words zero.
  if (index < 0 || index >= doc->tableCount[4]) return false;
  const CadTextStyle& s = doc->styles[index];
  // The words are handed out in the order 3, 5, 4, not as they are stored.
  out[0] = s.w[3];
  out[1] = s.w[5];
  out[2] = s.w[4];
  return true;
}

bool cadLayerName(const CadDocument* doc, const CadLayer* layer, char out[256]) {
  out[0] = '\0';
  const uint32_t length2 = doc->sectionLength[1];
  const uint32_t at = layer->nameOffset;
  if (at >= length2) return false;
  const uint8_t n = doc->sections[1][at];
  // The name is a length byte followed by its characters. At offset 10 with length 5 the section
  // must hold at least 16 bytes. The sum is made in 64 bits so that a large offset cannot wrap
  // past the check.
  if (static_cast<uint64_t>(at) + 1 + n > length2) return false;
  // The length byte is at most 255, so the name and its terminator fit in 256. A length of 0
  // succeeds with an empty name, which cadApplyLayer tests for.
  std::memcpy(out, doc->sections[1] + at + 1, n);
  out[n] = '\0';
  return true;
}
