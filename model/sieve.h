// The spatial index of a model: a fixed binary tree of compact boxes (bins)
// over the model's extent, each bin chaining the stored objects whose box
// lies inside it and in neither child. It also gives stored objects their ids.
#pragma once

#include <cstdint>
#include <span>

#include "fe/class.h"
#include "model/cbox.h"
#include "model/gobj.h"
#include "platform/win/types.h"

struct SieveBin {
  CompactBox box;
  GObj* head;  // the most recently inserted first, linked through GObj::next
};

// Sorted copies of the boxes of the long chains, made for the walks; owned by the sieve.
struct SieveIndex;

struct Sieve {
  ObjHeader head;
  uint16_t binCount;  // a power of two from 8 to 4096; bin 0 holds the extent
  uint32_t objCount;  // stays at kSieveCountCap once reached
  SieveBin* bins;
  void* doc;          // the owning drawing record, source of object ids
  int32_t word;       // the model's, carried
  SieveIndex* index;  // made on the walks' demand; null until then
};

inline constexpr int32_t kSieveMinBins = 8;
inline constexpr int32_t kSieveMaxBins = 4096;
inline constexpr uint32_t kSieveCountCap = 65535;
inline constexpr uint32_t kSieveIdMask = 0x00FFFFFF;
// A bin's chain gets a sorted copy of its boxes once it holds this many
// objects and a walk comes back to it unchanged; past kIndexMaxRecent
// insertions in front of the copy it is made again.
inline constexpr int32_t kIndexMinChain = 8;
inline constexpr int32_t kIndexMaxRecent = 64;

using SieveFn = int (*)(GObj* obj, void* data);

// Query records of the exported queries. Pre-callback: |r| = 2 adds the
// object, a negative r ends the bin and its sub-bins, a positive r skips the
// object. Post-callback: |r| = 2 adds, negative ends.
inline constexpr uint32_t kSieveQueryClasses = 1;
inline constexpr uint32_t kSieveQueryBox = 2;
inline constexpr uint32_t kSieveQueryContain = 4;
struct SieveQueryRect {
  uint32_t flags;
  int32_t classCount;
  const uint16_t* classes;
  RECT rect;  // device pixels
  SieveFn pre;
  SieveFn post;
  void* data;
  int32_t work;
};
struct SieveQuery {
  uint32_t flags;
  int32_t classCount;
  const uint16_t* classes;
  double p[3];
  double q[3];
  SieveFn pre;
  SieveFn post;
  void* data;
  int32_t work;
};

struct Model;
struct Group;

uint16_t sieveClass();
// A new sieve with the bins built over the box; ref 0, the caller takes the first.
Sieve* sieveMake(int32_t requestedBins, const int16_t* keys, void* doc, int32_t word);
// With release, every object is unlinked and its reference dropped.
void sieveFree(Sieve* sieve, int32_t release);
void sieveBinsMake(Sieve* sieve, int32_t requested, const int16_t* keys);
int32_t sieveBinIndex(const SieveBin* bins, int32_t count, const int16_t* box);
void sieveInsert(Sieve* sieve, GObj* obj);
// sieveInsert of each in turn (a document read adds its objects at once).
void sieveInsertMany(Sieve* sieve, std::span<GObj* const> objs);
int sieveRemove(Sieve* sieve, GObj* obj);
Sieve* sieveCurrent();
void sieveSetCurrent(Sieve* sieve);
// mode -2: flags & mask == value; other negative: every object; 0 overlap and
// 1 containment of the device rectangle, filtered by mask when mask != 0.
void sieveEnum(Sieve* sieve, SieveFn fn, void* data, int32_t mode, const RECT* rect, uint16_t mask, uint16_t value);
// p and q are ordered in place.
void sieveEnumBox(Sieve* sieve, SieveFn fn, void* data, int32_t mode, double* p, double* q);
int sieveEnumCur(SieveFn fn, void* data, int32_t value);
void sieveEnumDoc(SieveFn fn, void* data);
int sieveEnumIf(SieveFn fn, void* data, SieveFn filter, void* filterData);
// mode 0 the stored boxes of every shown object; 1 those of the current view's
// model, as bare geometry for fitting views; 2 bin 0's box as it stands.
int sieveExtent(Sieve* sieve, int16_t* keysOut, int32_t mode);
void sieveAutoResort(Sieve* sieve);
Sieve* sieveResort(Sieve* sieve, int32_t requested, int32_t rebox);
void sieveChk(int32_t tag);
void sieveObjBox(GObj* obj, int16_t* keys);
int32_t sieveQueryRect(Model* model, SieveQueryRect* query, Group** out);
int32_t sieveQuery(Model* model, SieveQuery* query, Group** out);
int sieveQueryFilter(GObj* obj, const SieveQueryRect* query);

// Set when an insertion enlarged a sieve's extent; the end of a command
// updates the scroll bars and clears it.
bool sieveExtentGrown();
void sieveClearExtentGrown();

void sieveInit();
// Forgets the current sieve and the warning counts; for the close chain and tests.
void sieveClose();
