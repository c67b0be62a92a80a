// Reading dialog templates (internal): the block is checked field by field,
// and nothing past its end is read.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/win/dialog.h"

namespace platform::dialogs {

struct TemplateItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::string className;  // the atom's class name when given by atom
  std::string text;
};

struct Template {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string className;  // empty: "#32770"
  std::string title;
  WORD pointSize = 0;     // with DS_SETFONT
  std::string face;
  std::vector<TemplateItem> items;
};

// False, with the reason, when the block is not a whole template.
bool readTemplate(std::span<const BYTE> block, Template* out, std::string* why);

}  // namespace platform::dialogs
