// The text built-ins: editing the text selection from scripts, the style
// getters and putters, plain-text import and export, texts made from
// attribute lists or by dragging a box, and the test for a text under the
// mouse.
#pragma once

#include <cstdint>

// The error code the built-ins answer when no text is in text editing.
inline constexpr int32_t kTxNoText = 1;

// Registers the built-ins in their fixed order and the error name "NoText".
void txOpsInit();
