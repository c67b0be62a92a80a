// The vertex table: shared, reference-counted 3D points interned by their
// exact coordinates, so that coincident points of different objects are one
// vertex. Objects hold vertices in slots (Vertex* fields).
#pragma once

#include <cstdint>

struct Vertex {
  // A chain walk reads these first: they lead, so that they share a cache line.
  Vertex* next;   // bucket chain, or the free list
  uint32_t hash;  // vertexHash(p), kept so that walks and growth need not redo it
  uint8_t ref;    // slots holding it; 255 is permanent
  uint8_t mark;   // bit 0: the constraint solver's mark
  uint8_t state;  // the table's own bookkeeping
  double p[3];
  Vertex* forward;  // a counted slot: what replaces this vertex during a solve
};

inline constexpr uint8_t kVertexPermanent = 255;
inline constexpr int32_t kVertexFirstBuckets = 8;
// Buckets keep doubling with the vertices (a document of 10^5 objects holds
// several 10^5): a fixed cap made every lookup walk a long chain.
inline constexpr int32_t kVertexMaxBuckets = 1 << 22;
inline constexpr int32_t kVertexLoad = 8;   // vertices per bucket before growth
inline constexpr int32_t kVertexDenseBuckets = 4096;  // from here on, one per bucket
inline constexpr int32_t kVertexPool = 226; // records added at a time

// 31-bit hash of the coordinates' bit patterns.
uint32_t vertexHash(const double p[3]);
// The vertex with exactly these coordinates, with one more reference; null
// for a null point. Zero (also -0.0) and NaN components of the caller's point
// are first set to +0.0.
Vertex* vertexIntern(double* p);
// Interns the point into the slot, which then holds the new reference.
Vertex* vertexSet(double* p, Vertex** slot);
// The slot takes v (one more reference) and drops what it held.
Vertex* vertexAssign(Vertex* v, Vertex** slot);
void vertexRelease(Vertex** slot);
void vertexSetZero(Vertex** slot);
// vertexSet of p through the 4x4 matrix, with or without its translation.
Vertex* vertexSetXform(const double* p, const double* m, Vertex** slot);
Vertex* vertexSetXform0(const double* v, const double* m, Vertex** slot);
// 1 after the slot took its vertex's forward vertex; else 0.
int vertexForward(Vertex** slot);
void vertexClearForward();
uint8_t vertexMark(Vertex* v, int on);
// Sets v's forward vertex to v moved within the current work plane to the
// plane point (x, y), or to the given height; null releases the forward.
void vertexMoveInPlane(Vertex* v, const double* xy);
void vertexSetPlaneZ(Vertex* v, const double* height);

// The stored form of a slot: its coordinates, (0, 0, 0) for an empty one.
void vertexPoint(const Vertex* v, double out[3]);
// Sets the slot from a stored point; a failed read (result below 0) is
// reported and the slot gets (0, 0, 0) rather than a half-read point.
Vertex* vertexLoad(int readResult, double* p, Vertex** slot);
// vertexLoad of n stored points in order. The table's buckets and records
// lie far apart in a large table: what each lookup will touch is fetched for
// all of them first, so that the waits overlap.
void vertexLoadMany(int32_t n, const int32_t* readResults, double (*points)[3], Vertex** slots);

// Interns the shared zero vertex, which stays referenced.
void vertexTableInit();
// Frees every vertex record and the buckets (tests; shutdown).
void vertexTableClose();

// Counts for the statistics and for tests.
struct VertexStats {
  int32_t buckets;
  int32_t inUse;       // in buckets, referenced or not
  int32_t referenced;  // of those, with a count above 0
  int32_t pooled;      // records allocated in all
};
VertexStats vertexStats();
// Chain length of bucket b.
int32_t vertexChainLength(int32_t b);
// The shared zero vertex.
Vertex* vertexZero();
// Logs "bucket:length, " for each non-empty bucket, ten to a line, then the
// totals.
void vertexLogStats();
