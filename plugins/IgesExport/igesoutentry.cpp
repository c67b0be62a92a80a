// The plug-in's export by ordinal: 1 registers the writer.
#include "platform/win/kernel.h"
#include "plugins/IgesExport/igesout.h"

PLATFORM_EXPORT_ORDINAL(1, igesOutInit);
