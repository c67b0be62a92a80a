// Structure entities of the IGES reader: annotations gathered into clumps
// (ordinate dimensions, labels, symbols), sectioned areas as fills, and the
// entities that only lead to others (drawings, subfigure instances and
// their definitions).
#pragma once

#include <cstdint>

// 218, 210 and 228: a clump added to the group; 1 (nothing added) when a
// part cannot be fetched or a count is out of bounds.
int32_t ordinateDim(char* line);
int32_t generalLabel(char* line);
int32_t symbolGen(char* line);
int32_t sectionedArea(char* line);      // 230: pattern 19 without islands
int32_t drawingEntity(char* line);      // 404: its annotations
int32_t subfigureInstance(char* line);  // 408: its definition's entities
