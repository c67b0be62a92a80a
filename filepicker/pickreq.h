// The file-dialog program's side of the link: reading the request, the
// dialogs' filter helpers and the answer's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/pickerlink.h"

struct PickRequest {
  char mode = 0;  // 'O' open; anything else save
  std::string filter;
  std::string title;
  std::string folder;
  int32_t owner = 0;  // the caller's window handle; 0 when none or not a number
  std::string file;   // save only
};

// The request's fields, each up to its NUL; nothing when a field the mode
// needs does not end within the message.
std::optional<PickRequest> pickParseRequest(std::span<const uint8_t> message);
// The default extension of a save: from the second character after the
// first '|' (".ext" of "*.ext") up to the next '|'; empty when no '|' stands
// in the first 100 characters.
std::string pickDefaultExtension(std::string_view filter);
// Every ':' and '|' made a NUL, and two NULs appended.
std::string pickConvertFilter(std::string_view filter);
// The text up to its first NUL.
std::string pickCutAtNul(std::string_view text);
// The n-th pair (from 1) of a converted filter: description NUL pattern; the
// last runs to the end when no NUL follows it; empty when there is none.
std::string pickNulField(std::string_view converted, int n);
// The answer message: the path's bytes, zero-filled; all zeros when the
// path and its NUL do not fit.
std::array<uint8_t, kPickerMessageSize> pickAnswer(std::string_view path);
