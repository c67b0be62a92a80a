// The file and path built-ins. The system built-ins table registers them at
// their fixed places with the signatures noted; copyFileInit registers
// "aCopyFile" at its own step of the interface's start-up.
#pragma once

#include <cstdint>

#include "fe/argcode.h"
#include "fe/obj.h"

int uiOpGetFileStat(FeText path);                                                        // "!S"
int uiOpSetFileStat(FeText path, FeText type, FeText creator, int32_t, int32_t, int32_t readOnly, int32_t,
                    int32_t* error);                                                     // "!3S2IBB#I"
int uiOpSeek(int32_t offset, int32_t origin, const FeObj* file);                         // "2IO"
int uiOpDeleteFile(FeText path, int32_t* error);                                         // "!S#I"
int uiOpRenameFile(FeText from, FeText to, int32_t* error);                              // "!SS#I"
int uiOpCreateDir(FeText path, int32_t* error);                                          // "!S#I"
int uiOpCreateFile(FeText path, FeText type, FeText creator, int32_t* error);            // "SSS#I"
int uiOpParsePath(FeText path, FeObj* parts);                                            // "!S#O"
int uiOpMakePath(const FeObj* parts, FeObj* path);                                       // "O#O"
int uiOpFilterFiles(FeText folder, FeText type, FeText creator, FeText pattern, int32_t recurse,
                    const FeObj* procedure);                                             // "4SBO"
int uiOpFilterFiles2(FeText folder, FeText type, FeText creator, FeText pattern, int32_t recurse,
                     const FeObj* procedure);                                            // "4SBO"
int uiOpRemoveRepeat(const FeObj* paths, FeObj* kept);                                   // "O#O"

// Registers "aCopyFile" ("!SS#I").
void copyFileInit();
