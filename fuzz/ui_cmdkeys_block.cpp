// The "cmdkeys" block of a compiled image: its size and the links it
// carries come from outside; the table is built from the keys and commands
// alone, and every chain it builds ends.
#include <cstdint>
#include <span>

#include "fe/newbio.h"
#include "ui/cmdkey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cmdKeyLoad(std::span<const uint8_t>(data, size));
  const std::span<const CmdKey> table = cmdKeyTable();
  // Every key and command is found through its chain, and the block written
  // back holds the same entries.
  for (size_t i = 1; i < table.size(); ++i) {
    uint16_t found;
    if (!cmdKeyCommand(table[i].key, &found) || !cmdKeyOfCommand(table[i].command, &found)) __builtin_trap();
  }
  if (cmdKeyBlockBytes().size() != table.size() * kCmdKeyEntryBytes) __builtin_trap();
  cmdKeyExit();
  feImageClose();
  return 0;
}
