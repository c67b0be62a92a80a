// The plug-in's export by ordinal: 1 registers the writer.
#include "platform/win/kernel.h"
#include "plugins/EpsExport/epswrite.h"

PLATFORM_EXPORT_ORDINAL(1, initEPSEXPORT);
