// Readers of the IGES curve entities: each takes the first line of the
// current entity's Parameter Data (its type not yet read), reads its
// parameters and hands the geometry to a builder; 0, or as stated.
#pragma once

#include <cstdint>

int32_t lineEntity(char* line);      // 110
int32_t pointEntity(char* line);     // 116: a line of zero length
int32_t circularArc(char* line);     // 100
int32_t conicArc(char* line);        // 104
int32_t copiousData(char* line);     // 106, forms 11, 12, 31 and 63
int32_t compositeCurve(char* line);  // 102
// 112 and 126: 1 (after a warning) when the counts are out of bounds.
int32_t paramSpline(char* line);
int32_t ratBSplineCurve(char* line);

constexpr int32_t kIgesSlot = 80;
// The record's parameters, the type first, each cut to a slot of 80
// characters (NUL-terminated); those past the last slot are dropped. The
// number of slots filled.
int32_t readParamSlots(char* line, char (*slots)[kIgesSlot], int32_t count);

// Makes the entity of Directory Entry `seq` the current entry, its first
// Parameter Data line in pd (kIgesLineBuf bytes); false when either cannot
// be fetched.
bool igesEnterEntity(int32_t seq, char* pd);
