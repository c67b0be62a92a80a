// The layer built-ins, the layer handle class "layer" and "layrtbl", whose
// version the class table of document files records for the layer segment.
#pragma once

#include <cstdint>

// The built-ins, the classes, the layer check list, the colour name classes
// and the stream's layer field and segment.
void layerInit();
void layerClose();
uint16_t layerHandleClass();
