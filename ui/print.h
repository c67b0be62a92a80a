// Printing: "aPrint", "aPageSetup" and "aPageInfo", the "Printing" abort
// dialog, and the printer set-up a document keeps as its second printer
// block:
//   flag (1), DEVNAMES size, DEVMODE size, DEVMODE offset, DEVNAMES offset
//   (32-bit little-endian each), then the DEVMODE and DEVNAMES bytes.
// The offset fields are written as 20 and 20 + the DEVMODE size; readers
// take the parts from the sizes, so a block loaded from a file needs no
// rewriting.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win/gdi.h"
#include "platform/win/user.h"

// What the print hook draws on: the printer, its resolution and its page.
struct PrintPort {
  HDC dc;
  int32_t resX, resY;   // pixels per inch
  int32_t page[4];      // 0, 0, width, height in pixels
};

// hook(window record, page number, data object, port record); the port is a
// PrintPort.
using PrintHook = int (*)(void* window, int32_t page, void* data, void* port);
void uiSetPrintHook(PrintHook hook);

// The document reader's check of a loaded printer block: false when the
// block is to be dropped (sizes that do not add up in 64 bits, a DEVMODE
// whose own sizes differ from its part, DEVNAMES offsets or texts outside).
bool uiPrintSetupCheck(const uint8_t* block, int32_t size);

// Stores the chosen set-up as the current document's printer block; nothing
// without a current document.
void printSetupStore(std::span<const uint8_t> devMode, std::span<const uint8_t> devNames);

// Services of the frame. Least defaults: the interrupt flag is not set and
// the abort dialog is not registered with the message loop.
struct PrintSeams {
  void (*setAttn)(int32_t value);
  // Registers a modeless dialog with the message loop; the previous one.
  HWND (*setModeless)(HWND dialog);
  // The current document's printer set-up block; false without a document
  // (least: none).
  bool (*docSetup)(const uint8_t** block, int32_t* size);
  // Gives the current document a new set-up block (uAlloc), which it takes
  // over; false without a document, the block left to the caller (least:
  // none).
  bool (*storeDocSetup)(uint8_t* block, int32_t size);
};
extern PrintSeams printSeams;
void printSeamsReset();

void printInit();
void printExit();
