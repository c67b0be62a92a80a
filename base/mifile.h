// Small file functions offered to plug-ins: open by counted path and mode
// letters, and a line reader that accepts every line-end convention.
#pragma once

#include <cstdint>
#include <cstdio>

// Longest path mi_fopen takes, in bytes.
constexpr int32_t kMiPathMax = 1024;

// Opens the counted path with the mode letters r, w, b and + (others are
// ignored); null for an over-long path or a combination outside the table.
extern "C" std::FILE* mi_fopen(const char* path, int32_t length, const char* mode);
// Reads one line into buffer (at most size - 1 characters). CR, LF, CR LF and
// LF CR each end a line and are stored as one "\n". Null once the file was
// already at its end.
char* mi_fgets(char* buffer, int32_t size, std::FILE* file);
void mi_fclose(std::FILE* file);
