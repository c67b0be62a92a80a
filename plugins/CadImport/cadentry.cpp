// The plug-in's export by ordinal: 1 registers the reader.
#include "platform/win/kernel.h"
#include "plugins/CadImport/cadimport.h"

PLATFORM_EXPORT_ORDINAL(1, cadimport_init);
