// Command keys: key codes bound to menu commands (item help ids), the key
// names they are written with, and the key texts menus show beside items.
// The table is kept in the compiled script image as the block "cmdkeys".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "fe/obj.h"

struct ActDesc;

// Key codes are virtual-key codes with these bits for the modifiers.
constexpr uint16_t kCmdKeyAlt = 0x100;
constexpr uint16_t kCmdKeyShift = 0x200;
constexpr uint16_t kCmdKeyCtrl = 0x400;
inline constexpr char kCmdKeyBlock[] = "cmdkeys";
constexpr int32_t kCmdKeyEntryBytes = 8;
// The first string resource of key names; one "code, separator, name" a line.
constexpr uint32_t kCmdKeyNamesId = 48;

// One entry: 0 in a link ends its chain, so entry 0 is never a key.
struct CmdKey {
  uint16_t key;
  uint16_t command;
  uint16_t nextKey;      // next entry with the same key hash
  uint16_t nextCommand;  // next entry with the same command hash
};

// The code of a key name ("cmd+shift+F5"), or -1 after the panic report
// "unknown keycode string".
int32_t cmdKeyParse(const char* text, int32_t length);
// The text shown for a key code ("Shift+Ctrl+F5").
std::string cmdKeyFormat(uint16_t code);
// The command bound to a key code; false when none.
bool cmdKeyCommand(uint16_t code, uint16_t* command);
// The first key code bound to a command; false when none.
bool cmdKeyOfCommand(uint16_t command, uint16_t* code);
// Appends a backspace and the key text to an item whose help id has a
// command key, unless its text already carries one.
void menuAddKeyText(ActDesc* item);

// The table from a block: size / 8 little-endian entries; the links it
// carries are never used, the chains are built afresh and bytes beyond the
// last whole entry are ignored. The block is registered for the next image.
void cmdKeyLoad(std::span<const uint8_t> block);
// Every entry, the reserved entry 0 included.
std::span<const CmdKey> cmdKeyTable();
// The bytes registered as the block "cmdkeys".
std::span<const uint8_t> cmdKeyBlockBytes();

// "aCmdKeys": appends (key, command) pairs.
int cmdKeyOpCmdKeys(const FeObj* pairs);

// Reads the image's block (none: an empty table).
void cmdKeyInit();
// Frees the table and the key names.
void cmdKeyExit();
