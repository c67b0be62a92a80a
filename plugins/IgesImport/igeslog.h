// The reader's messages: warnings in a box, and the error log "igesin.log"
// in the per-user folder, which lists the entities that were not read.
#pragma once

#include <cstdint>

// A warning box (the text's first letter is its kind).
void igesWarn(const char* text);

void igesLogOpen();
void igesLogHeader(const char* path);
// Counts the entity and writes what its reader's code means.
void igesLogResult(int32_t code, int32_t type);
void igesLogEnd();
void igesLogClose();
