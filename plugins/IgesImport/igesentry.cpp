// The plug-in's exports by ordinal: 1 registers the reader, 2 is the reader.
#include "platform/win/kernel.h"
#include "plugins/IgesImport/igesin.h"

PLATFORM_EXPORT_ORDINAL(1, igesInInit);
PLATFORM_EXPORT_ORDINAL(2, igesIn);
