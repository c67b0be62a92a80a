// The IGES reader plug-in: its registration, the translator callback, the
// main pass over the Directory Entries, the dispatch by entity type, level
// names, the colour and line-font maps and the clean-up.
#pragma once

#include <cstdint>

extern "C" {
// Export 1: registers ",IGES 4.0,*.IGS,TEXT" as a reader; 0.
int32_t igesInInit(void);
// Export 2 and the translator callback: reads the file at the counted path
// into a group left in *(group slot) io (an empty group on failure); 0.
int32_t igesIn(const char* path, int32_t length, uint32_t option, void* io);
}

// The whole import after the path is set: scan, Global section, views,
// main pass, level names; false on failure or interrupt (the clean-up has
// run either way).
bool igesReadDirectory();
// The same after the scan (its IgesScanResult), on the stream it read.
bool igesReadScanned(int32_t scan);

// The reader of the current entity (igesState.entry) on its first
// Parameter Data line, after pushing its transformation; its result code
// (100 for a type not read).
int32_t igesDispatch(char* line);
// The dispatch of an entity reached through another; 1 for a type not read.
int32_t IGESentity(int32_t type, char* line);
void igesQueueLevelName(int32_t seq);
// Renames the layers of the queued level-name properties.
void igesApplyLevelNames();
int32_t igesColorMap(int32_t number);
int32_t igesFontMap(int32_t number);
// Closes and deletes what the import opened and frees what it holds.
void igesCleanup();
