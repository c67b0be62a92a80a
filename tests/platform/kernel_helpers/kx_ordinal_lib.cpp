// A library with an entry exported by ordinal, as plug-ins export theirs.
#include "platform/win/kernel.h"

namespace {
int pluginInit() { return 4711; }
}  // namespace

PLATFORM_EXPORT_ORDINAL(1, pluginInit);

extern "C" __attribute__((visibility("default"))) int kxNamedEntry() { return 17; }

// An entry named by hand, as a library written without the macro would.
extern "C" __attribute__((visibility("default"))) int Ordinal3() { return 33; }
